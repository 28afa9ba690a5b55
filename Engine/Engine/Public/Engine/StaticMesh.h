// UStaticMesh: a static mesh asset. Opaque in the stand-in.
//
// The engine's basic shapes ("/Engine/BasicShapes/Cube", "Sphere", "Cylinder", "Cone", "Plane")
// can be loaded with LoadObject<UStaticMesh> as in the engine, whose content always holds them.
#pragma once

#include "Engine/EngineBaseTypes.h"
#include "UObject/Object.h"

class UStaticMesh : public UObject
{
	DECLARE_CLASS(UStaticMesh, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UStaticMesh();
};
