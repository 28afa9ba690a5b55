// AStaticMeshActor: an actor whose root is a static mesh component ("StaticMeshComponent0"),
// static by default.
#pragma once

#include "Components/StaticMeshComponent.h"
#include "GameFramework/Actor.h"

class AStaticMeshActor : public AActor
{
	DECLARE_CLASS(AStaticMeshActor, AActor, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	AStaticMeshActor();

	UStaticMeshComponent* GetStaticMeshComponent() const { return StaticMeshComponent; }

	/** Sets the mobility of the static mesh component. */
	void SetMobility(EComponentMobility::Type InMobility);

private:
	UStaticMeshComponent* StaticMeshComponent = nullptr;
};
