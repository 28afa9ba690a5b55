// UGameplayStatics: static gameplay helpers.
#pragma once

#include "Containers/Array.h"
#include "Engine/EngineBaseTypes.h"
#include "GameFramework/Actor.h"
#include "Templates/SubclassOf.h"
#include "UObject/Object.h"

class UGameplayStatics : public UObject
{
	DECLARE_CLASS(UGameplayStatics, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UGameplayStatics();

	/** Every live actor of the class in the context object's world, in the world's order. */
	static void GetAllActorsOfClass(const UObject* WorldContextObject, TSubclassOf<AActor> ActorClass, TArray<AActor*>& OutActors);
};
