#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "Utilities/ISingleton.h"
#include "SingletonProbes.generated.h"

/** A singleton class whose objects the tests create and destroy. */
UCLASS()
class USingletonProbe : public UObject, public ISingleton<USingletonProbe>
{
	GENERATED_BODY()
};

/** A singleton class of which only the class default object ever exists. */
UCLASS()
class USingletonDefaultProbe : public UObject, public ISingleton<USingletonDefaultProbe>
{
	GENERATED_BODY()
};
