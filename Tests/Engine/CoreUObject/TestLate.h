// A class that TestObjects.h only forward-declares: its records name it before it registers.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

#include "TestLate.generated.h"

UCLASS()
class UTestLate : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY(EditAnywhere, Category = "Late")
	int32 Value = 5;
};
