// Objects: creation, names, class tests, class default objects, garbage collection, weak references.
#include "ScopedObjects.h"
#include "HandWritten.h"
#include "TestObjects.h"

#include "UObject/ObjectKey.h"
#include "UObject/UObjectIterator.h"
#include "UObject/ObjectTestHooks.h"
#include "UObject/Package.h"
#include "UObject/UnrealType.h"

#include <gtest/gtest.h>

namespace
{
	/** Marks what a test made as garbage and collects it, so tests do not see each other's objects. */
	using EngineCoreUObjectObjects = FScopedObjectsTest;

	using EngineCoreUObjectObjectsDeathTest = EngineCoreUObjectObjects;
} // namespace

// Class default objects are built when classes register, so the constructor log already shows them
// before any test creates a UTestBase.
TEST_F(EngineCoreUObjectObjects, ClassDefaultObjectIsBuiltAtRegistrationWithItsConstructor)
{
	// No test has created a UTestBase yet when this runs first; the constructor already ran for the CDOs.
	EXPECT_TRUE(FTestConstructionLog::SawClassDefaultObject());
	EXPECT_GE(FTestConstructionLog::Count(), 2); // UTestBase's and UTestDerived's class default objects

	// GetDefault returns the class default object, named Default__ plus the class name without its
	// U prefix, with the class's own package as its outer.
	const UTestBase* Default = GetDefault<UTestBase>();
	ASSERT_NE(Default, nullptr);
	EXPECT_TRUE(Default->HasAnyFlags(RF_ClassDefaultObject));
	EXPECT_TRUE(Default->bConstructedAsDefault);
	EXPECT_EQ(Default->GetName(), Str(TEXT("Default__TestBase")));
	EXPECT_EQ(Default->GetOuter(), UTestBase::StaticClass()->GetOuter());
	EXPECT_EQ(UTestBase::StaticClass()->GetDefaultObject(false), Default);
	// UTestDerived's default object holds its own Speed of 500, unlike the base default of 250.
	EXPECT_EQ(GetDefault<UTestDerived>()->Speed, 500.0f);
	EXPECT_EQ(Default->GetWorld(), nullptr);

	// Make creates an ordinary instance, so the constructor does not see a default object and
	// bConstructedAsDefault stays false.
	UTestBase* Object = Make<UTestBase>();
	EXPECT_FALSE(Object->bConstructedAsDefault);
	EXPECT_FALSE(Object->HasAnyFlags(RF_ClassDefaultObject));
}

// Checks a class declared with DECLARE_CLASS_SIMPLE and IMPLEMENT_CLASS instead of generated code;
// its name, superclass, package and default object all come from those macros.
TEST_F(EngineCoreUObjectObjects, HandWrittenClassGlue)
{
	UClass* Class = UHandWritten::StaticClass();
	EXPECT_EQ(Class->GetName(), Str(TEXT("HandWritten")));
	EXPECT_EQ(Class->GetSuperClass(), UObject::StaticClass());
	EXPECT_EQ(Class->GetOuter()->GetName(), Str(TEXT("/Script/HandWrittenTests")));
	EXPECT_NE(Class->GetDefaultObject(false), nullptr);

	// The constructor sets Value to 11 and creates Part, so Part is a default subobject whose
	// outer is the new object and whose name is "Part".
	UHandWritten* Object = Make<UHandWritten>();
	EXPECT_EQ(Object->Value, 11);
	EXPECT_TRUE(Object->bSawInitializer);
	ASSERT_NE(Object->Part, nullptr);
	EXPECT_EQ(Object->Part->GetOuter(), Object);
	EXPECT_EQ(Object->Part->GetName(), Str(TEXT("Part")));
	EXPECT_TRUE(Object->Part->HasAnyFlags(RF_DefaultSubObject));
	EXPECT_TRUE(Object->Part->IsDefaultSubobject());
}

// Each row gives a class, its registered name without the U prefix, its superclass and its
// package; the path is package + "." + name, e.g. "/Script/NoxaSDK.TestBase".
TEST_F(EngineCoreUObjectObjects, RegisteredClassNamesDropThePrefix)
{
	struct FCase
	{
		UClass* Class;
		const TCHAR* Name;
		UClass* Super;
		const TCHAR* Package;
	};
	const FCase Cases[] = {
		{UObject::StaticClass(), TEXT("Object"), nullptr, TEXT("/Script/CoreUObject")},
		{UClass::StaticClass(), TEXT("Class"), UStruct::StaticClass(), TEXT("/Script/CoreUObject")},
		{UInterface::StaticClass(), TEXT("Interface"), UObject::StaticClass(), TEXT("/Script/CoreUObject")},
		{UTestBase::StaticClass(), TEXT("TestBase"), UObject::StaticClass(), TEXT("/Script/NoxaSDK")},
		{UTestDerived::StaticClass(), TEXT("TestDerived"), UTestBase::StaticClass(), TEXT("/Script/NoxaSDK")},
		{UTestGreeter::StaticClass(), TEXT("TestGreeter"), UInterface::StaticClass(), TEXT("/Script/NoxaSDK")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.Name));
		EXPECT_EQ(Case.Class->GetName(), Str(Case.Name));
		EXPECT_EQ(Case.Class->GetSuperClass(), Case.Super);
		// Every class object is itself an instance of UClass.
		EXPECT_EQ(Case.Class->GetClass(), UClass::StaticClass());
		EXPECT_EQ(Case.Class->GetOuter()->GetName(), Str(Case.Package));
		EXPECT_EQ(Case.Class->GetPathName(), Str(Case.Package) + TEXT(".") + Case.Name);
	}
	// FindObject is given the full path, while FindFirstObject takes only the short name.
	EXPECT_EQ(FindObject<UClass>(nullptr, TEXT("/Script/NoxaSDK.TestBase")), UTestBase::StaticClass());
	EXPECT_EQ(FindFirstObject<UClass>(TEXT("TestDerived")), UTestDerived::StaticClass());
	// The interface's class carries both the interface flag and the abstract flag.
	EXPECT_TRUE(UTestGreeter::StaticClass()->HasAllClassFlags(CLASS_Interface | CLASS_Abstract));
	EXPECT_TRUE(UTestAbstract::StaticClass()->HasAnyClassFlags(CLASS_Abstract));
	EXPECT_EQ(UTestBase::StaticClass()->ClassConfigName, FName(TEXT("Game")));
}

// Field classes drop their one-letter prefix too: FIntProperty registers as "IntProperty".
TEST_F(EngineCoreUObjectObjects, FieldClassNamesDropThePrefix)
{
	EXPECT_EQ(FField::StaticClass()->GetName(), Str(TEXT("Field")));
	EXPECT_EQ(FProperty::StaticClass()->GetName(), Str(TEXT("Property")));
	EXPECT_EQ(FIntProperty::StaticClass()->GetName(), Str(TEXT("IntProperty")));
	EXPECT_EQ(FStructProperty::StaticClass()->GetName(), Str(TEXT("StructProperty")));
	EXPECT_TRUE(FIntProperty::StaticClass()->IsChildOf(FProperty::StaticClass()));
}

// Each row says which checks should pass for one object; IsA and Cast must agree, and a
// UTestDerived also counts as a UTestBase.
TEST_F(EngineCoreUObjectObjects, IsAAndCastFollowTheHierarchy)
{
	UTestBase* Base = Make<UTestBase>();
	UTestDerived* Derived = Make<UTestDerived>();
	UTestListener* Listener = Make<UTestListener>();

	struct FCase
	{
		UObject* Object;
		bool bIsBase;
		bool bIsDerived;
		bool bIsListener;
	};
	const FCase Cases[] = {
		{Base, true, false, false},
		{Derived, true, true, false},
		{Listener, false, false, true},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(*Case.Object->GetName()));
		EXPECT_TRUE(Case.Object->IsA<UObject>());
		EXPECT_EQ(Case.Object->IsA<UTestBase>(), Case.bIsBase);
		EXPECT_EQ(Case.Object->IsA(UTestDerived::StaticClass()), Case.bIsDerived);
		EXPECT_EQ(Cast<UTestBase>(Case.Object) != nullptr, Case.bIsBase);
		EXPECT_EQ(Cast<UTestDerived>(Case.Object) != nullptr, Case.bIsDerived);
		EXPECT_EQ(Cast<UTestListener>(Case.Object) != nullptr, Case.bIsListener);
	}
	// Cast keeps constness, so a const UObject* yields a const UTestDerived*.
	const UObject* ConstObject = Derived;
	const UTestDerived* ConstDerived = Cast<UTestDerived>(ConstObject);
	EXPECT_EQ(ConstDerived, Derived);
	// Casting null gives null rather than failing.
	EXPECT_EQ(Cast<UTestBase>(static_cast<UObject*>(nullptr)), nullptr);
	// ExactCast ignores inheritance and matches only the object's own class.
	EXPECT_EQ(ExactCast<UTestBase>(static_cast<UObject*>(Derived)), nullptr);
	EXPECT_EQ(ExactCast<UTestDerived>(static_cast<UObject*>(Derived)), Derived);
	// CastChecked succeeds because Derived is a UTestBase, and it returns the same pointer.
	EXPECT_EQ(CastChecked<UTestBase>(static_cast<UObject*>(Derived)), Derived);
	EXPECT_TRUE(UTestDerived::StaticClass()->IsChildOf(UTestBase::StaticClass()));
	EXPECT_FALSE(UTestBase::StaticClass()->IsChildOf<UTestDerived>());
}

// Generated names are the class name without its prefix plus a suffix, unique within the outer;
// explicit names and renames must stay unique too.
TEST_F(EngineCoreUObjectObjects, NamesAreUniqueAndRenameFollowsTheRules)
{
	UTestBase* First = Make<UTestBase>();
	UTestBase* Second = Make<UTestBase>();
	EXPECT_TRUE(First->GetName().StartsWith(TEXT("TestBase_")));
	EXPECT_NE(First->GetName(), Second->GetName());
	EXPECT_EQ(First->GetOuter(), GetTransientPackage());
	EXPECT_EQ(First->GetPackage(), GetTransientPackage());
	// Objects made without an explicit outer go into the transient package, so the path is
	// "/Engine/Transient." plus the name.
	EXPECT_EQ(First->GetPathName(), Str(TEXT("/Engine/Transient.")) + First->GetName());

	UTestBase* Named = Make<UTestBase>(TEXT("Named"));
	EXPECT_EQ(Named->GetName(), Str(TEXT("Named")));
	EXPECT_EQ(FindObject<UTestBase>(GetTransientPackage(), TEXT("Named")), Named);
	UTestListener* Inner = Make<UTestListener>(TEXT("Inner"), Named);
	// Once the outer is not a package, a ':' separates the subobject from it:
	// "/Engine/Transient.Named:Inner".
	EXPECT_EQ(Inner->GetPathName(), Str(TEXT("/Engine/Transient.Named:Inner")));
	EXPECT_EQ(Inner->GetTypedOuter<UTestBase>(), Named);
	EXPECT_TRUE(Inner->IsIn(Named));

	EXPECT_TRUE(Named->Rename(TEXT("Named")));                       // same name: nothing to do
	// REN_Test only asks whether the rename could succeed; it returns false because "Named" is
	// taken.
	EXPECT_FALSE(Second->Rename(TEXT("Named"), nullptr, REN_Test));   // taken
	// "Free" is available, so the trial returns true but leaves the name unchanged.
	EXPECT_TRUE(Second->Rename(TEXT("Free"), nullptr, REN_Test));
	EXPECT_EQ(Second->GetName().StartsWith(TEXT("TestBase_")), true); // a test renames nothing
	// Without REN_Test the rename happens, and FindObject then finds Second under "Free".
	EXPECT_TRUE(Second->Rename(TEXT("Free")));
	EXPECT_EQ(Second->GetName(), Str(TEXT("Free")));
	EXPECT_EQ(FindObject<UTestBase>(GetTransientPackage(), TEXT("Free")), Second);

	// A garbage object keeps its name until it is collected.
	Second->MarkAsGarbage();
	// Second is only marked, so "Free" is still taken and the trial rename fails.
	EXPECT_FALSE(First->Rename(TEXT("Free"), nullptr, REN_Test));
	CollectGarbage();
	// Collection releases the name, so the same trial now succeeds.
	EXPECT_TRUE(First->Rename(TEXT("Free"), nullptr, REN_Test));
}

// A real rename onto a name held by another object in the same outer is fatal, whereas the
// REN_Test form just returns false.
TEST_F(EngineCoreUObjectObjectsDeathTest, RenameOntoATakenNameIsFatal)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	UTestBase* First = Make<UTestBase>(TEXT("Taken"));
	UTestBase* Second = Make<UTestBase>();
	(void)First;
	EXPECT_DEATH(Second->Rename(TEXT("Taken")), "on top of an existing object");
}

// Three creation misuses each end the process: CreateDefaultSubobject outside a constructor, an
// abstract class, and a null outer.
TEST_F(EngineCoreUObjectObjectsDeathTest, NewObjectRefusesAbstractClassesAndMissingOuters)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	UTestBase* Object = Make<UTestBase>();
	EXPECT_DEATH(Object->CreateDefaultSubobject<UTestListener>(TEXT("Late")), "only be used inside of UObject Constructors");
	EXPECT_DEATH(NewObject<UTestAbstract>(GetTransientPackage()), "abstract");
	EXPECT_DEATH(NewObject<UTestBase>(static_cast<UObject*>(nullptr), UTestBase::StaticClass()), "Object is not packaged");
}

// Tracks an object and its inner through marking and then collection: weak pointers, keys and weak
// properties go null as soon as it is marked, while strong reflected references keep the pointer
// until collection.
TEST_F(EngineCoreUObjectObjects, GarbageIsFreedOnlyWhenCollected)
{
	UTestBase* Object = Make<UTestBase>(TEXT("Doomed"));
	UTestListener* Inner = Make<UTestListener>(TEXT("InnerOfDoomed"), Object);
	// The weak pointers, the key and Holder's two fields are all set before marking, so each can
	// be checked in both phases.
	const TWeakObjectPtr<UTestBase> Weak(Object);
	const TWeakObjectPtr<UTestListener> WeakInner(Inner);
	const FObjectKey Key(Object);
	UTestBase* Holder = Make<UTestBase>();
	Holder->Target = Object;
	Holder->WeakTarget = Object;

	EXPECT_TRUE(Weak.IsValid());
	EXPECT_EQ(Key.ResolveObjectPtr(), Object);
	Object->MarkAsGarbage();

	// Marked: invalid at once, but the memory is still there.
	EXPECT_FALSE(IsValid(Object));
	EXPECT_EQ(GetValid(Object), nullptr);
	EXPECT_EQ(Weak.Get(), nullptr);
	EXPECT_FALSE(Weak.IsValid());
	// Get(true) still returns an object marked as garbage, and IsStale is true because the pointer
	// once held an object that no longer counts as valid.
	EXPECT_EQ(Weak.Get(true), Object);
	EXPECT_TRUE(Weak.IsStale());
	// ResolveObjectPtr treats a marked object as gone, while the EvenIfGarbage variant still
	// returns it.
	EXPECT_EQ(Key.ResolveObjectPtr(), nullptr);
	EXPECT_EQ(Key.ResolveObjectPtrEvenIfGarbage(), Object);
	EXPECT_EQ(Holder->WeakTarget.Get(), nullptr);
	EXPECT_EQ(Holder->Target.Get(), Object);       // reflected references hold until collection
	EXPECT_TRUE(Object->IsValidLowLevel());
	EXPECT_TRUE(Object->IsGarbage());
	EXPECT_EQ(Object->GetName(), Str(TEXT("Doomed"))); // still readable
	EXPECT_TRUE(WeakInner.IsValid());                 // its inner object is not marked itself

	// This collection frees two objects, the marked one and its inner, so the live count drops by
	// 2.
	const int32 LiveBefore = UE::CoreUObject::StandIn::GetLiveObjectCount();
	CollectGarbage();

	EXPECT_EQ(UE::CoreUObject::StandIn::GetLiveObjectCount(), LiveBefore - 2);
	EXPECT_EQ(Weak.Get(true), nullptr);
	EXPECT_EQ(WeakInner.Get(true), nullptr); // collected with its outer
	EXPECT_EQ(Key.ResolveObjectPtrEvenIfGarbage(), nullptr);
	// Collection cleared Holder's strong reflected reference instead of leaving it dangling.
	EXPECT_EQ(Holder->Target.Get(), nullptr);
	EXPECT_EQ(FindObject<UTestBase>(GetTransientPackage(), TEXT("Doomed")), nullptr);

	// A new object may reuse the slot: the old weak pointer and key must not resolve to it.
	UTestBase* Reused = Make<UTestBase>();
	// Even if Reused took over the freed slot, the old weak pointer and key must still resolve to
	// null.
	EXPECT_EQ(Weak.Get(true), nullptr);
	EXPECT_EQ(Key.ResolveObjectPtrEvenIfGarbage(), nullptr);
	EXPECT_EQ(FObjectKey(Reused).ResolveObjectPtr(), Reused);
}

// A rooted object survives collection even when marked; once removed from the root, the next pass
// frees it.
TEST_F(EngineCoreUObjectObjects, RootedAndDefaultObjectsSurviveCollection)
{
	UTestBase* Rooted = Make<UTestBase>();
	Rooted->AddToRoot();
	Rooted->MarkAsGarbage();
	CollectGarbage();
	EXPECT_TRUE(Rooted->IsValidLowLevel());
	EXPECT_TRUE(Rooted->IsRooted());
	Rooted->RemoveFromRoot();
	CollectGarbage();
	// Made[0] is the fixture's record of Rooted, the first object this test made, so null here
	// means it has been freed.
	EXPECT_EQ(Made[0].Get(true), nullptr);

	// Called with no argument, GetDefaultObject creates the default object if needed.
	UObject* Default = UTestBase::StaticClass()->GetDefaultObject();
	const TWeakObjectPtr<UObject> WeakDefault(Default);
	EXPECT_EQ(WeakDefault.Get(), Default); // class default objects resolve normally
}

// Weak pointers compare by the object they resolve to, across pointer types, against raw pointers
// and against null.
TEST_F(EngineCoreUObjectObjects, WeakPointerComparisons)
{
	UTestBase* A = Make<UTestBase>();
	UTestBase* B = Make<UTestBase>();
	const TWeakObjectPtr<UTestBase> WeakA(A);
	const TWeakObjectPtr<UObject> WeakAsObject(A);
	const TWeakObjectPtr<UTestBase> WeakB(B);
	const TWeakObjectPtr<UTestBase> Null;

	EXPECT_TRUE(WeakA == WeakAsObject);
	EXPECT_TRUE(WeakA != WeakB);
	EXPECT_TRUE(WeakA == A);
	EXPECT_TRUE(A == WeakA);
	EXPECT_TRUE(Null == nullptr);
	EXPECT_TRUE(Null.IsExplicitlyNull());
	EXPECT_FALSE(Null.IsStale());
	// The hash depends only on the object, so two weak pointers to A hash alike.
	EXPECT_EQ(GetTypeHash(WeakA), GetTypeHash(TWeakObjectPtr<UTestBase>(A)));

	// Once B is marked, WeakB resolves to null and so compares equal to the never-set Null.
	B->MarkAsGarbage();
	EXPECT_TRUE(WeakB == Null); // both resolve to null
	EXPECT_TRUE(WeakB == nullptr);
}

// TSubclassOf holds a class only if it is UTestBase or a child of it; assigning an unrelated class
// leaves it null.
TEST_F(EngineCoreUObjectObjects, SubclassOfAcceptsOnlyChildren)
{
	TSubclassOf<UTestBase> Subclass = UTestDerived::StaticClass();
	EXPECT_EQ(Subclass.Get(), UTestDerived::StaticClass());
	EXPECT_EQ(Subclass.GetDefaultObject(), GetDefault<UTestDerived>());
	// UTestListener is not a UTestBase, so this assignment stores null.
	Subclass = UTestListener::StaticClass();
	EXPECT_EQ(Subclass.Get(), nullptr);
	TSubclassOf<UTestBase> Empty;
	EXPECT_TRUE(Empty == nullptr);
	// NewObject given a TSubclassOf creates an instance of the held class, here UTestDerived,
	// returned as a UTestBase pointer.
	UTestBase* Made2 = NewObject<UTestBase>(GetTransientPackage(), TSubclassOf<UTestBase>(UTestDerived::StaticClass()));
	Made.Add(Made2);
	EXPECT_TRUE(Made2->IsA<UTestDerived>());
}

// Counts are taken relative to a snapshot made first, so listeners left behind by other tests do
// not skew them.
TEST_F(EngineCoreUObjectObjects, ObjectsOfClassAndOuter)
{
	TArray<UObject*> ListenersBefore;
	GetObjectsOfClass(UTestListener::StaticClass(), ListenersBefore);
	UTestBase* Outer = Make<UTestBase>();
	Make<UTestListener>(TEXT("One"), Outer);
	UTestListener* Two = Make<UTestListener>(TEXT("Two"), Outer);
	Make<UTestListener>(TEXT("Nested"), Two);

	TArray<UObject*> Direct;
	// Without recursion only One and Two count as direct children of Outer; with recursion, Nested
	// (inside Two) makes a third.
	GetObjectsWithOuter(Outer, Direct, false);
	EXPECT_EQ(Direct.Num(), 2);
	TArray<UObject*> All;
	GetObjectsWithOuter(Outer, All, true);
	EXPECT_EQ(All.Num(), 3);

	TArray<UObject*> Listeners;
	GetObjectsOfClass(UTestListener::StaticClass(), Listeners);
	EXPECT_EQ(Listeners.Num(), ListenersBefore.Num() + 3); // class default object excluded

	// Two is marked but not collected; the object iterator skips it, so only two of the three new
	// listeners are visited.
	Two->MarkAsGarbage();
	int32 Iterated = 0;
	for (TObjectIterator<UTestListener> It; It; ++It)
	{
		EXPECT_FALSE(It->IsGarbage());
		++Iterated;
	}
	EXPECT_EQ(Iterated, ListenersBefore.Num() + 2);
}

// Runs only in AddressSanitizer builds: reading a freed object through a raw pointer after
// collection must be reported as heap-use-after-free.
TEST_F(EngineCoreUObjectObjectsDeathTest, RawPointerKeptPastCollectionIsCaughtByAddressSanitizer)
{
#if defined(__SANITIZE_ADDRESS__)
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	UTestBase* Object = Make<UTestBase>();
	Object->MarkAsGarbage();
	// A marked object stays allocated, so this read is valid before collection; 250 is UTestBase's
	// default Speed.
	EXPECT_EQ(Object->Speed, 250.0f); // marked, not freed: still readable
	CollectGarbage();
	// The read sits inside EXPECT_DEATH so the sanitizer's report ends the child process instead
	// of the test run; volatile keeps the load from being optimized away.
	EXPECT_DEATH(
		{
			volatile float Speed = Object->Speed;
			(void)Speed;
		},
		"heap-use-after-free");
#else
	GTEST_SKIP() << "needs an AddressSanitizer build";
#endif
}
