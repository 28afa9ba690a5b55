// Bodies of the reflected test classes.
#include "TestObjects.h"
#include "TestLate.h"

UTestBase::UTestBase()
	: bBitFlag(1)
{
	// Read from the object's own flags while it is being constructed, so a test can tell the class
	// default object from ordinary instances.
	bConstructedAsDefault = HasAnyFlags(RF_ClassDefaultObject);
	// Counts every construction, the default object included; nothing shown here resets it.
	++FTestConstructionLog::Count();
	if (bConstructedAsDefault)
	{
		FTestConstructionLog::SawClassDefaultObject() = true;
	}
}

int32 UTestBase::Add(int32 A, int32 B) const
{
	return A + B;
}

void UTestBase::Accumulate(float Amount, float& Total, FString& Report, int32 Times)
{
	// Times defaults to 2, so Amount 1.5 adds 3.0 to Total and sets Report to "2 x 1.5".
	Total += Amount * float(Times);
	Report = FString::Printf(TEXT("%d x %.1f"), Times, Amount);
}

FString UTestBase::Describe(const FTestSettings& InSettings)
{
	return FString::Printf(TEXT("%s:%d"), *InSettings.Label, InSettings.Count);
}

UTestLate* UTestBase::SwapLate(UTestLate* NewLate)
{
	UTestLate* Old = Late;
	Late = NewLate;
	return Old;
}

int32 UTestBase::React_Implementation(int32 Stimulus)
{
	return Stimulus + 1;
}

UTestDerived::UTestDerived()
{
	Speed = 500.0f;
}

int32 UTestDerived::React_Implementation(int32 Stimulus)
{
	// Replaces the base's Stimulus + 1, so React(4) on a UTestDerived gives 40 rather than 5.
	return Stimulus * 10;
}
