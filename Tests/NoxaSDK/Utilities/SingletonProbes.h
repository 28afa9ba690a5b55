#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "Utilities/ISingleton.h"

#include <functional>

#include "SingletonProbes.generated.h"

/** A singleton class whose objects the tests create and destroy. */
UCLASS()
class USingletonProbe : public UObject, public ISingleton<USingletonProbe>
{
	GENERATED_BODY()

public:
	USingletonProbe() : ISingleton(this) {}
};

/** A singleton class of which only the class default object ever exists. */
UCLASS()
class USingletonDefaultProbe : public UObject, public ISingleton<USingletonDefaultProbe>
{
	GENERATED_BODY()

public:
	USingletonDefaultProbe() : ISingleton(this) {}
};

/** A base built after the singleton base: while it is built, the object is not yet its class. */
struct FSingletonProbeLaterBase
{
	static inline std::function<void()> WhileBuilt;

	FSingletonProbeLaterBase()
	{
		if (WhileBuilt)
		{
			WhileBuilt();
		}
	}
};

/** A singleton class whose slot is filled before the object's construction ends. */
UCLASS()
class USingletonLateProbe : public UObject, public ISingleton<USingletonLateProbe>, public FSingletonProbeLaterBase
{
	GENERATED_BODY()

public:
	USingletonLateProbe() : ISingleton(this) {}
};
