// Dynamic multicast delegate declarations and their binding macros.
//
//     DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FOnPersonDetected, FString, PersonId);
//     UPROPERTY(BlueprintAssignable) FOnPersonDetected OnPersonDetected;
//     OnPersonDetected.AddDynamic(this, &UListener::HandlePersonDetected);   // a UFUNCTION of UListener
//     OnPersonDetected.Broadcast(Id);
//
// The macro declares the delegate type (see UObject/ScriptDelegates.h for its behaviour); the header
// tool registers its signature ("OnPersonDetected__DelegateSignature") with the package.
#pragma once

#include "UObject/ScriptDelegates.h"

// The declaration ends with the semicolon written after the macro, as in engine code.
#define UE_DECLARE_DYNAMIC_MULTICAST_DELEGATE_TYPE(DelegateName, ...)                   \
	class DelegateName : public TDynamicMulticastDelegate<void(__VA_ARGS__)>             \
	{                                                                                    \
	public:                                                                              \
		static const TCHAR* StaticDelegateName() { return TEXT(#DelegateName); }        \
	}

// Passing no types makes the base TDynamicMulticastDelegate<void()>. StaticDelegateName returns
// the name as written, so the example above gives "FOnPersonDetected".
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE(DelegateName) UE_DECLARE_DYNAMIC_MULTICAST_DELEGATE_TYPE(DelegateName)
// Only the parameter types reach the signature; the parameter names are accepted and dropped by
// the expansion. The example above becomes TDynamicMulticastDelegate<void(FString)>.
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(DelegateName, Param1Type, Param1Name) \
	UE_DECLARE_DYNAMIC_MULTICAST_DELEGATE_TYPE(DelegateName, Param1Type)
// Types are forwarded in the order written, so Param1Type is the first argument Broadcast takes.
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(DelegateName, Param1Type, Param1Name, Param2Type, Param2Name) \
	UE_DECLARE_DYNAMIC_MULTICAST_DELEGATE_TYPE(DelegateName, Param1Type, Param2Type)
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_ThreeParams(DelegateName, Param1Type, Param1Name, Param2Type, Param2Name, Param3Type, Param3Name) \
	UE_DECLARE_DYNAMIC_MULTICAST_DELEGATE_TYPE(DelegateName, Param1Type, Param2Type, Param3Type)
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_FourParams(DelegateName, Param1Type, Param1Name, Param2Type, Param2Name, Param3Type, Param3Name, Param4Type, Param4Name) \
	UE_DECLARE_DYNAMIC_MULTICAST_DELEGATE_TYPE(DelegateName, Param1Type, Param2Type, Param3Type, Param4Type)
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_FiveParams(DelegateName, Param1Type, Param1Name, Param2Type, Param2Name, Param3Type, Param3Name, Param4Type, Param4Name, Param5Type, Param5Name) \
	UE_DECLARE_DYNAMIC_MULTICAST_DELEGATE_TYPE(DelegateName, Param1Type, Param2Type, Param3Type, Param4Type, Param5Type)
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_SixParams(DelegateName, Param1Type, Param1Name, Param2Type, Param2Name, Param3Type, Param3Name, Param4Type, Param4Name, Param5Type, Param5Name, Param6Type, Param6Name) \
	UE_DECLARE_DYNAMIC_MULTICAST_DELEGATE_TYPE(DelegateName, Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type)
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_SevenParams(DelegateName, Param1Type, Param1Name, Param2Type, Param2Name, Param3Type, Param3Name, Param4Type, Param4Name, Param5Type, Param5Name, Param6Type, Param6Name, Param7Type, Param7Name) \
	UE_DECLARE_DYNAMIC_MULTICAST_DELEGATE_TYPE(DelegateName, Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type, Param7Type)
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_EightParams(DelegateName, Param1Type, Param1Name, Param2Type, Param2Name, Param3Type, Param3Name, Param4Type, Param4Name, Param5Type, Param5Name, Param6Type, Param6Name, Param7Type, Param7Name, Param8Type, Param8Name) \
	UE_DECLARE_DYNAMIC_MULTICAST_DELEGATE_TYPE(DelegateName, Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type, Param7Type, Param8Type)
// Nine parameters is the largest arity these macros declare.
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_NineParams(DelegateName, Param1Type, Param1Name, Param2Type, Param2Name, Param3Type, Param3Name, Param4Type, Param4Name, Param5Type, Param5Name, Param6Type, Param6Name, Param7Type, Param7Name, Param8Type, Param8Name, Param9Type, Param9Name) \
	UE_DECLARE_DYNAMIC_MULTICAST_DELEGATE_TYPE(DelegateName, Param1Type, Param2Type, Param3Type, Param4Type, Param5Type, Param6Type, Param7Type, Param8Type, Param9Type)

/** Binds a UFUNCTION of UserObject: Delegate.AddDynamic(this, &UMyClass::MyFunction). */
#define AddDynamic(UserObject, FuncName) \
	__Internal_AddDynamic(UserObject, FuncName, ::UE::CoreUObject::Private::GetTrimmedMemberFunctionName(TEXT(#FuncName)))
// Like AddDynamic, it stringizes the member-pointer expression, for example
// TEXT("&UListener::HandlePersonDetected"), and passes it through GetTrimmedMemberFunctionName
// alongside the pointer itself.
#define AddUniqueDynamic(UserObject, FuncName) \
	__Internal_AddUniqueDynamic(UserObject, FuncName, ::UE::CoreUObject::Private::GetTrimmedMemberFunctionName(TEXT(#FuncName)))
// The name is built from the same text as in AddDynamic, so unbinding should spell the object and
// function the same way they were bound.
#define RemoveDynamic(UserObject, FuncName) \
	__Internal_RemoveDynamic(UserObject, FuncName, ::UE::CoreUObject::Private::GetTrimmedMemberFunctionName(TEXT(#FuncName)))
// These are function-like macros, so any two-argument call spelled IsAlreadyBound, AddDynamic,
// AddUniqueDynamic or RemoveDynamic is rewritten, whatever object it is called on.
#define IsAlreadyBound(UserObject, FuncName) \
	__Internal_IsAlreadyBound(UserObject, FuncName, ::UE::CoreUObject::Private::GetTrimmedMemberFunctionName(TEXT(#FuncName)))
