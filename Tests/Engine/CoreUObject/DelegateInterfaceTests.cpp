// Dynamic multicast delegates, interfaces with their Execute_ dispatchers, blueprint-like classes, loading.
#include "ScopedObjects.h"
#include "TestObjects.h"

#include "UObject/ObjectTestHooks.h"
#include "UObject/ScriptInterface.h"
#include "UObject/UnrealType.h"

#include <gtest/gtest.h>

namespace
{

	using ScopedObjects = FScopedObjectsTest;

	using EngineCoreUObjectDelegates = ScopedObjects;
	using EngineCoreUObjectInterfaces = ScopedObjects;
	using EngineCoreUObjectInterfacesDeathTest = ScopedObjects;
} // namespace

// Walks one delegate through its whole lifecycle: two bindings with different handlers, a
// broadcast, removal of one binding, a duplicate-guarded add, and Clear.
TEST_F(EngineCoreUObjectDelegates, AddBroadcastRemove)
{
	FOnTestSignal Signal;
	UTestListener* First = Make<UTestListener>();
	UTestListener* Second = Make<UTestListener>();
	EXPECT_FALSE(Signal.IsBound());

	Signal.AddDynamic(First, &UTestListener::HandleSignal);
	Signal.AddDynamic(Second, &UTestListener::HandleSignalByRef);
	EXPECT_TRUE(Signal.IsBound());
	EXPECT_TRUE(Signal.IsAlreadyBound(First, &UTestListener::HandleSignal));
	EXPECT_FALSE(Signal.IsAlreadyBound(First, &UTestListener::HandleSignalByRef));

	Signal.Broadcast(TEXT("A"));
	EXPECT_EQ(First->Received, TArray<FString>({Str(TEXT("A"))}));
	// HandleSignalByRef records the payload with a "ref:" prefix, so the test can tell which
	// handler ran: "A" becomes "ref:A".
	EXPECT_EQ(Second->Received, TArray<FString>({Str(TEXT("ref:A"))}));

	Signal.RemoveDynamic(First, &UTestListener::HandleSignal);
	Signal.Broadcast(TEXT("B"));
	// After RemoveDynamic only Second hears "B", so First stays at 1 entry while Second reaches 2.
	EXPECT_EQ(First->Received.Num(), 1);
	EXPECT_EQ(Second->Received.Num(), 2);

	// Second is already bound to this same handler, so AddUniqueDynamic leaves the invocation list
	// unchanged and "C" adds exactly one entry, taking the count from 2 to 3.
	Signal.AddUniqueDynamic(Second, &UTestListener::HandleSignalByRef);
	Signal.Broadcast(TEXT("C"));
	EXPECT_EQ(Second->Received.Num(), 3); // not bound twice

	Signal.Clear();
	EXPECT_FALSE(Signal.IsBound());
	// Broadcasting with no bindings is a no-op rather than an error, so the count stays at 3.
	Signal.Broadcast(TEXT("D"));
	EXPECT_EQ(Second->Received.Num(), 3);
}

// A binding whose object is marked as garbage is skipped on broadcast, and the delegate keeps its
// other bindings after collection.
TEST_F(EngineCoreUObjectDelegates, GoneListenersAreSkipped)
{
	FOnTestSignal Signal;
	UTestListener* Staying = Make<UTestListener>();
	UTestListener* Leaving = Make<UTestListener>();
	Signal.AddDynamic(Staying, &UTestListener::HandleSignal);
	Signal.AddDynamic(Leaving, &UTestListener::HandleSignal);

	// Marking does not unbind; it only makes the bound object invalid, and broadcast checks each
	// listener as it goes.
	Leaving->MarkAsGarbage();
	Signal.Broadcast(TEXT("X"));
	EXPECT_EQ(Staying->Received.Num(), 1);
	EXPECT_EQ(Leaving->Received.Num(), 0); // marked: skipped, still readable
	// Leaving is freed here, so from this point the test must not read it; only Staying is checked
	// after the second broadcast.
	CollectGarbage();
	Signal.Broadcast(TEXT("Y"));
	EXPECT_EQ(Staying->Received.Num(), 2);
	// Staying is still bound, so IsBound stays true even though one binding's object was
	// collected.
	EXPECT_TRUE(Signal.IsBound());
}

// Covers the zero-parameter and two-parameter delegate types, then checks the reflected signature
// functions they produce.
TEST_F(EngineCoreUObjectDelegates, OtherArities)
{
	FOnTestPing Ping;
	FOnTestPair Pair;
	UTestListener* Listener = Make<UTestListener>();
	Ping.AddDynamic(Listener, &UTestListener::HandlePing);
	Pair.AddDynamic(Listener, &UTestListener::HandlePair);
	Ping.Broadcast();
	Ping.Broadcast();
	// HandlePair formats its two arguments as Name=Value, giving "Answer=42".
	Pair.Broadcast(TEXT("Answer"), 42);
	EXPECT_EQ(Listener->Pings, 2);
	EXPECT_EQ(Listener->Received, TArray<FString>({Str(TEXT("Answer=42"))}));

	// Signatures are reflected with their parameters.
	UFunction* Signature = FindObject<UFunction>(FindPackage(nullptr, TEXT("/Script/NoxaSDK")), TEXT("OnTestPair__DelegateSignature"));
	ASSERT_NE(Signature, nullptr);
	// NumParms counts both the FString and the int32 parameter; the lookups below confirm each
	// one's property kind by name.
	EXPECT_EQ(Signature->NumParms, 2);
	// Multicast signatures must carry both flags, not FUNC_MulticastDelegate alone.
	EXPECT_TRUE(Signature->HasAllFunctionFlags(FUNC_MulticastDelegate | FUNC_Delegate));
	EXPECT_NE(CastField<FStrProperty>(Signature->FindPropertyByName(FName(TEXT("Name")))), nullptr);
	EXPECT_NE(CastField<FIntProperty>(Signature->FindPropertyByName(FName(TEXT("Value")))), nullptr);

	// A delegate declared inside a class has its signature there.
	UFunction* Inner = FindObject<UFunction>(UTestListener::StaticClass(), TEXT("OnInnerEvent__DelegateSignature"));
	ASSERT_NE(Inner, nullptr);
	EXPECT_EQ(Inner->NumParms, 1);
	// The OnInner property's signature must be the very UFunction found under the class, not
	// another record in the package.
	const FMulticastDelegateProperty* OnInner = CastField<FMulticastDelegateProperty>(UTestListener::StaticClass()->FindPropertyByName(TEXT("OnInner")));
	ASSERT_NE(OnInner, nullptr);
	EXPECT_EQ(OnInner->GetSignatureFunction(), Inner);
	EXPECT_FALSE(OnInner->HasMetaData(TEXT("ToolTip")));
}

// The lambda removes the dynamic listener while the broadcast is running; that listener still
// receives "Z" because broadcast iterates a copy of the invocation list taken before any call.
TEST_F(EngineCoreUObjectDelegates, ListenersMayChangeBindingsDuringBroadcastAndLambdasForTests)
{
	FOnTestSignal Signal;
	UTestListener* Listener = Make<UTestListener>();
	int32 Calls = 0;
	// AddLambdaForTesting returns an int32 handle that RemoveLambdaForTesting takes later; the
	// lambda captures Signal, Listener and Calls by reference, so it must be unbound before this
	// scope ends.
	const int32 Handle = Signal.AddLambdaForTesting([&](const FString& Id)
		{
			++Calls;
			Signal.RemoveDynamic(Listener, &UTestListener::HandleSignal); // listener removed mid-broadcast
			EXPECT_EQ(Id, Str(TEXT("Z")));
		});
	Signal.AddDynamic(Listener, &UTestListener::HandleSignal);
	Signal.Broadcast(TEXT("Z"));
	EXPECT_EQ(Calls, 1);
	EXPECT_EQ(Listener->Received.Num(), 1); // the broadcast ran over a snapshot
	Signal.RemoveLambdaForTesting(Handle);
	// Both the lambda and the listener are unbound now, so this second "Z" changes no count.
	Signal.Broadcast(TEXT("Z"));
	EXPECT_EQ(Calls, 1);
	EXPECT_EQ(Listener->Received.Num(), 1);
}

// Binding a member function that has no reflection record raises one ensure instead of failing
// outright.
TEST_F(EngineCoreUObjectDelegates, BindingAFunctionThatIsNotReflectedRaisesAnEnsure)
{
	FOnTestSignal Signal;
	UTestListener* Listener = Make<UTestListener>();
	// Reading the global ensure counter before and after each bind makes the check independent of
	// ensures raised earlier in the process.
	const int32 Before = FDebug::GetEnsureFailureCount();
	Signal.AddDynamic(Listener, &UTestListener::HandleSignal);
	EXPECT_EQ(FDebug::GetEnsureFailureCount(), Before);
	Signal.AddDynamic(Listener, &UTestListener::HandleUnreflected);
	EXPECT_EQ(FDebug::GetEnsureFailureCount(), Before + 1);
}

// The delegate here is a member property of UTestBase rather than a local, and broadcasting
// through it reaches the reflected handler the same way.
TEST_F(EngineCoreUObjectDelegates, DelegatePropertiesBroadcastToReflectedHandlers)
{
	UTestBase* Owner = Make<UTestBase>();
	UTestListener* Listener = Make<UTestListener>();
	Owner->OnSignal.AddDynamic(Listener, &UTestListener::HandleSignal);
	Owner->OnSignal.Broadcast(TEXT("Owned"));
	EXPECT_EQ(Listener->Received, TArray<FString>({Str(TEXT("Owned"))}));
}

// Runs the same checks over two implementers: UTestGreeterImpl overrides the events, while
// UTestGreeterDefault relies on the interface's native defaults.
TEST_F(EngineCoreUObjectInterfaces, ExecuteDispatchesToTheImplementation)
{
	UTestGreeterImpl* Custom = Make<UTestGreeterImpl>();
	UTestGreeterDefault* Default = Make<UTestGreeterDefault>();

	struct FCase
	{
		UObject* Object;
		const TCHAR* Greeting;
		int32 Level;
		int32 Tally;
	};
	// Expected values per implementer: Custom greets with "Welcome", reports level 7 and leaves
	// Total at 10; Default greets with "Hello", reports level 1 and leaves Total at 1.
	const FCase Cases[] = {
		{Custom, TEXT("Welcome Ann"), 7, 10},
		{Default, TEXT("Hello Ann"), 1, 1},
	};
	for (const FCase& Case : Cases)
	{
		// SCOPED_TRACE tags any failure in this iteration with the object's name, so a failing row
		// can be identified.
		SCOPED_TRACE(TCHAR_TO_UTF8(*Case.Object->GetName()));
		EXPECT_TRUE(Case.Object->Implements<UTestGreeter>());
		EXPECT_TRUE(Case.Object->GetClass()->ImplementsInterface(UTestGreeter::StaticClass()));
		// Execute_ dispatchers take the UObject rather than the interface pointer and route the
		// call to whichever implementation the object's class provides.
		EXPECT_EQ(ITestGreeter::Execute_Greet(Case.Object, TEXT("Ann")), Str(Case.Greeting));
		EXPECT_EQ(ITestGreeter::Execute_GetLevel(Case.Object), Case.Level);
		int32 Total = 0;
		// Tally writes its result through the int32 reference, so Total starts at 0 and the
		// expected value is whatever the implementation leaves there.
		ITestGreeter::Execute_Tally(Case.Object, Total);
		EXPECT_EQ(Total, Case.Tally);

		// Casting to the interface type yields the native interface pointer; _getUObject and
		// Cast<UObject> must both map it back to the same object.
		ITestGreeter* Interface = Cast<ITestGreeter>(Case.Object);
		ASSERT_NE(Interface, nullptr);
		EXPECT_EQ(Interface->_getUObject(), Case.Object);
		EXPECT_EQ(Cast<UObject>(Interface), Case.Object);
		// Calling the _Implementation directly on the interface pointer is allowed; passing "Bo"
		// must give the table's greeting with the name swapped, e.g. "Hello Bo".
		EXPECT_EQ(Interface->Greet_Implementation(TEXT("Bo")), Str(Case.Greeting).Replace(TEXT("Ann"), TEXT("Bo")));
	}

	// FindFunction on the implementer finds Greet with the interface class as its outer, so the
	// function record lives on UTestGreeter rather than on each implementer.
	UFunction* Greet = Custom->FindFunction(FName(TEXT("Greet")));
	ASSERT_NE(Greet, nullptr);
	EXPECT_EQ(Greet->GetOuter(), UTestGreeter::StaticClass());
	EXPECT_TRUE(Greet->HasAllFunctionFlags(FUNC_Native | FUNC_Event | FUNC_BlueprintEvent | FUNC_Const));
	// The ToolTip keeps the doc comment's paragraph break and its @param and @return lines
	// verbatim.
	EXPECT_EQ(Greet->GetMetaData(TEXT("ToolTip")), Str(TEXT("Greets someone.\n\n@param Name Who to greet.\n@return The greeting.")));
}

// TScriptInterface keeps both the object and its interface pointer; built from an object that
// lacks the interface, it is empty and tests false.
TEST_F(EngineCoreUObjectInterfaces, ScriptInterfaceHoldsObjectAndInterface)
{
	UTestGreeterImpl* Custom = Make<UTestGreeterImpl>();
	const TScriptInterface<ITestGreeter> FromObject(Custom);
	EXPECT_TRUE(FromObject);
	EXPECT_EQ(FromObject.GetObject(), Custom);
	// The stored interface pointer must equal the static_cast result, which accounts for the
	// interface's offset inside the object.
	EXPECT_EQ(FromObject.GetInterface(), static_cast<ITestGreeter*>(Custom));
	EXPECT_EQ(FromObject->GetLevel_Implementation(), 7);
	const TScriptInterface<ITestGreeter> FromInterface(static_cast<ITestGreeter*>(Custom));
	// Wrappers built from the object and from the interface pointer compare equal.
	EXPECT_TRUE(FromObject == FromInterface);

	UTestListener* NotAGreeter = Make<UTestListener>();
	// NotAGreeter lacks the interface, so the wrapper ends up empty rather than holding a
	// mismatched pointer.
	const TScriptInterface<ITestGreeter> Mismatch(NotAGreeter);
	EXPECT_FALSE(Mismatch);
	EXPECT_EQ(Cast<ITestGreeter>(NotAGreeter), nullptr);
	EXPECT_FALSE(NotAGreeter->Implements<UTestGreeter>());
	const TScriptInterface<ITestGreeter> Empty;
	EXPECT_FALSE(Empty);
	EXPECT_TRUE(Empty == nullptr);
}

// Each misuse must end the process with the given message; gtest checks this in a child process.
TEST_F(EngineCoreUObjectInterfacesDeathTest, MisuseIsReportedThroughChecks)
{
	// The threadsafe style re-runs the test binary for each death check instead of forking the
	// current process as it is.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	UTestGreeterImpl* Custom = Make<UTestGreeterImpl>();
	UTestListener* NotAGreeter = Make<UTestListener>();
	// Calling the event wrapper Greet directly on an interface pointer is a checked error, and the
	// message points callers to Execute_Greet.
	EXPECT_DEATH(static_cast<ITestGreeter*>(Custom)->Greet(TEXT("Ann")),
		"Do not directly call Event functions in Interfaces. Call Execute_Greet instead.");
	// Execute_ on an object that lacks the interface is fatal rather than returning a default
	// value.
	EXPECT_DEATH(ITestGreeter::Execute_GetLevel(NotAGreeter), "does not implement ITestGreeter");
}

// Registers a class at runtime derived from UTestGreeterDefault and gives it a body for GetLevel
// only; its instances must dispatch GetLevel to that body and Greet to the native default.
TEST_F(EngineCoreUObjectInterfaces, BlueprintLikeClassOverridesAnEvent)
{
	// The lambda is the construction callback and runs on each new instance, which the
	// RF_Transactional check below confirms.
	UClass* Hero = UE::CoreUObject::StandIn::RegisterBlueprintClass(TEXT("GreeterHero_C"), UTestGreeterDefault::StaticClass(),
		[](UObject* Object) { Object->SetFlags(RF_Transactional); });
	ASSERT_NE(Hero, nullptr);
	EXPECT_EQ(Hero->GetName(), Str(TEXT("GreeterHero_C")));
	// The class lives in a package named after it without the _C suffix, so its full path is
	// /Game/GreeterHero.GreeterHero_C.
	EXPECT_EQ(Hero->GetOuter()->GetName(), Str(TEXT("/Game/GreeterHero")));
	EXPECT_TRUE(Hero->HasAnyClassFlags(CLASS_CompiledFromBlueprint));
	EXPECT_FALSE(Hero->IsNative());
	EXPECT_EQ(FindObject<UClass>(nullptr, TEXT("/Game/GreeterHero.GreeterHero_C")), Hero);
	// GetDefaultObject(false) does not create a missing default object, so a non-null result means
	// registration already built it.
	EXPECT_NE(Hero->GetDefaultObject(false), nullptr);

	// The body receives the raw parameter block and writes 99 into the return slot, located
	// through the return property of the interface's GetLevel record.
	UE::CoreUObject::StandIn::AddBlueprintFunction(Hero, TEXT("GetLevel"), [](UObject*, void* Parms)
		{
			FProperty* Return = UTestGreeter::StaticClass()->FindFunctionByName(FName(TEXT("GetLevel")))->GetReturnProperty();
			*Return->ContainerPtrToValuePtr<int32>(Parms) = 99;
		});

	// TSubclassOf accepts Hero because it derives from UTestGreeterDefault.
	TSubclassOf<UTestGreeterDefault> HeroClass(Hero);
	UTestGreeterDefault* Instance = NewObject<UTestGreeterDefault>(GetTransientPackage(), HeroClass);
	// Objects made with NewObject directly are added to Made so the fixture disposes of them after
	// the test.
	Made.Add(Instance);
	EXPECT_EQ(Instance->GetClass(), Hero);
	EXPECT_TRUE(Instance->HasAnyFlags(RF_Transactional)); // construction callback ran
	// An unnamed instance takes its class name plus a suffix, so it starts with "GreeterHero_C_".
	EXPECT_TRUE(Instance->GetName().StartsWith(TEXT("GreeterHero_C_")));
	EXPECT_EQ(ITestGreeter::Execute_GetLevel(Instance), 99);                 // the blueprint body
	EXPECT_EQ(ITestGreeter::Execute_Greet(Instance, TEXT("Cy")), Str(TEXT("Hello Cy"))); // native default
}

// A plain TEST without the fixture: the registered factory builds the object on the first load,
// and later loads by package path or by full path must return that same object.
TEST(EngineCoreUObjectLoading, AssetFactoriesAndTheFailureSwitch)
{
	// The factory is keyed by the package path and ignores its argument; it creates the package
	// and an object named Thing inside it.
	UE::CoreUObject::StandIn::RegisterAssetFactory(TEXT("/Engine/Tests/Thing"), [](const TCHAR*)
		{
			UPackage* Package = CreatePackage(TEXT("/Engine/Tests/Thing"));
			return static_cast<UObject*>(NewObject<UTestListener>(Package, TEXT("Thing")));
		});
	UTestListener* Loaded = LoadObject<UTestListener>(nullptr, TEXT("/Engine/Tests/Thing"));
	ASSERT_NE(Loaded, nullptr);
	EXPECT_EQ(Loaded->GetPathName(), Str(TEXT("/Engine/Tests/Thing.Thing")));
	// The full object path resolves to the same object that the package-path load returned.
	EXPECT_EQ(LoadObject<UTestListener>(nullptr, TEXT("/Engine/Tests/Thing.Thing")), Loaded);
	// The object exists but is not a UTestBase, so the typed load returns null.
	EXPECT_EQ(LoadObject<UTestBase>(nullptr, TEXT("/Engine/Tests/Thing")), nullptr); // wrong class
	EXPECT_EQ(LoadObject<UTestListener>(nullptr, TEXT("/Engine/Tests/Missing")), nullptr);

	// With the failure switch on, even the existing object fails to load; the switch is global, so
	// it must be turned off again before the test ends or later loads would fail too.
	UE::CoreUObject::StandIn::SetLoadObjectFailure(true);
	EXPECT_EQ(LoadObject<UTestListener>(nullptr, TEXT("/Engine/Tests/Thing")), nullptr);
	UE::CoreUObject::StandIn::SetLoadObjectFailure(false);
	EXPECT_EQ(LoadObject<UTestListener>(nullptr, TEXT("/Engine/Tests/Thing")), Loaded);
}
