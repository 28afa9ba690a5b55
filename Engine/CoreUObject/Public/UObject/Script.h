// The call frame a reflected function's thunk receives.
//
// Stand-in: there is no script VM. A thunk finds its parameters in Locals, laid out as the function's
// parameter block (the UFunction's properties give the offsets), and writes its return value there too.
#pragma once

#include "UObject/ObjectMacros.h"

struct FFrame
{
	UObject* Object = nullptr;
	UFunction* Node = nullptr;
	uint8* Locals = nullptr;

	FFrame(UObject* InObject, UFunction* InNode, void* InLocals)
		: Object(InObject), Node(InNode), Locals(static_cast<uint8*>(InLocals))
	{
	}
};

#define P_FINISH
#define P_THIS_OBJECT (Context)
#define P_THIS_CAST(ClassType) (static_cast<ClassType*>(P_THIS_OBJECT))
#define P_THIS P_THIS_CAST(ThisClass)
#define P_NATIVE_BEGIN
#define P_NATIVE_END
