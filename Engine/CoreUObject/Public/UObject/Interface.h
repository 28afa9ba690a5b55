// UInterface: base of the U-class of every interface; IInterface: base spelling of the native side.
//
// An interface is a pair: UFoo (derives UInterface, reflected) and IFoo (the native side objects
// inherit). The header tool gives IFoo "typedef UFoo UClassType", the Execute_<Event> dispatchers
// and a virtual _getUObject() that implementing classes override to return themselves.
#pragma once

#include "UObject/Object.h"

class COREUOBJECT_API UInterface : public UObject
{
	DECLARE_CLASS(UInterface, UObject, CLASS_Interface | CLASS_Abstract, CASTCLASS_None, TEXT("/Script/CoreUObject"), COREUOBJECT_API)

public:
	UInterface() = default;
};

class COREUOBJECT_API IInterface
{
protected:
	virtual ~IInterface() = default;

public:
	typedef UInterface UClassType;
};
