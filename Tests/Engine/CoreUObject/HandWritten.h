// Classes that do not go through the header tool: the hand-written DECLARE_CLASS / IMPLEMENT_CLASS glue.
#pragma once

#include "UObject/Object.h"

class UHandWrittenPart : public UObject
{
	DECLARE_CLASS_SIMPLE(UHandWrittenPart, UObject, TEXT("/Script/HandWrittenTests"))

public:
	UHandWrittenPart() = default;
};

class UHandWritten : public UObject
{
	DECLARE_CLASS_SIMPLE(UHandWritten, UObject, TEXT("/Script/HandWrittenTests"))

protected:
	explicit UHandWritten(const FObjectInitializer& ObjectInitializer);

public:
	int32 Value = 0;
	bool bSawInitializer = false;
	UHandWrittenPart* Part = nullptr;
};
