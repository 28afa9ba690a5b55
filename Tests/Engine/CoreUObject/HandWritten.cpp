/*
 * Registers UHandWrittenPart and UHandWritten through the hand-written class macros;
 * UHandWritten's constructor sets Value, records whether the initializer is building this object,
 * and creates its Part subobject.
 */
#include "HandWritten.h"

IMPLEMENT_CLASS(UHandWrittenPart, 0)
IMPLEMENT_CLASS(UHandWritten, 0)

UHandWritten::UHandWritten(const FObjectInitializer& ObjectInitializer)
	: UObject(ObjectInitializer)
{
	Value = 11;
	bSawInitializer = ObjectInitializer.GetObj() == this;
	Part = CreateDefaultSubobject<UHandWrittenPart>(TEXT("Part"));
}
