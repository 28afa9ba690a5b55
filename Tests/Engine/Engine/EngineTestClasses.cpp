/*
 * Implements the shared journal and the recording test classes: each lifecycle override appends
 * "<object name>:<event>" to one process-wide list, so tests can read back the exact order of
 * begin, tick and end calls across an actor and its components. ARecorderActor creates two
 * URecorderComponent subobjects named Root and Child, with Child attached under Root, and both
 * classes are set so they can tick. The boxed poseable mesh computes its bounds from its own
 * Offset and Extent alone.
 */
#include "EngineTestClasses.h"

#include "Containers/StringConv.h"

IMPLEMENT_CLASS(URecorderComponent, 0)
IMPLEMENT_CLASS(ARecorderActor, 0)
IMPLEMENT_CLASS(UBoxedPoseableMeshComponent, 0)

namespace EngineTests
{
std::vector<std::string>& Journal()
{
	// A function-local static, so every test in the process appends to and reads the same list;
	// nothing here ever clears it.
	static std::vector<std::string> Entries;
	return Entries;
}

std::string ToUtf8(const FString& Text)
{
	std::string Out;
	for (const TCHAR* Char = *Text; *Char; ++Char)
	{
		Out.push_back(static_cast<char>(*Char));
	}
	return Out;
}
} // namespace EngineTests

namespace
{
void Record(const UObject* Object, const char* Event)
{
	EngineTests::Journal().push_back(EngineTests::ToUtf8(Object->GetName()) + ":" + Event);
}

const char* ReasonName(EEndPlayReason::Type Reason)
{
	switch (Reason)
	{
	case EEndPlayReason::Destroyed:
		return "End:Destroyed";
	case EEndPlayReason::LevelTransition:
		return "End:LevelTransition";
	case EEndPlayReason::EndPlayInEditor:
		return "End:EndPlayInEditor";
	case EEndPlayReason::RemovedFromWorld:
		return "End:RemovedFromWorld";
	case EEndPlayReason::Quit:
		return "End:Quit";
	}
	return "End:?";
}
} // namespace

URecorderComponent::URecorderComponent()
{
	PrimaryComponentTick.bCanEverTick = true;
}

void URecorderComponent::BeginPlay()
{
	Record(this, "Begin");
	Super::BeginPlay();
}

void URecorderComponent::EndPlay(const EEndPlayReason::Type EndPlayReason)
{
	Record(this, ReasonName(EndPlayReason));
	Super::EndPlay(EndPlayReason);
}

void URecorderComponent::TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction)
{
	Super::TickComponent(DeltaTime, TickType, ThisTickFunction);
	Record(this, "Tick");
	++TickCount;
	LastTickType = TickType;
}

ARecorderActor::ARecorderActor()
{
	PrimaryActorTick.bCanEverTick = true;
	Root = CreateDefaultSubobject<URecorderComponent>(TEXT("Root"));
	RootComponent = Root;
	Child = CreateDefaultSubobject<URecorderComponent>(TEXT("Child"));
	Child->SetupAttachment(Root);
}

void ARecorderActor::BeginPlay()
{
	Record(this, "Begin");
	Super::BeginPlay();
}

void ARecorderActor::EndPlay(const EEndPlayReason::Type EndPlayReason)
{
	Record(this, ReasonName(EndPlayReason));
	Super::EndPlay(EndPlayReason);
}

void ARecorderActor::Tick(float DeltaSeconds)
{
	Super::Tick(DeltaSeconds);
	Record(this, "Tick");
	++TickCount;
	// Runs after the tick is recorded and counted, so anything the callback does lands in the
	// journal after this actor's Tick entry.
	if (OnTick)
	{
		OnTick(*this);
	}
}

UBoxedPoseableMeshComponent::UBoxedPoseableMeshComponent() = default;

FBoxSphereBounds UBoxedPoseableMeshComponent::CalcBounds(const FTransform& LocalToWorld) const
{
	// Origin is the location plus Offset, and the sphere radius is the length of Extent: with the
	// defaults, a component at (0,0,0) gets origin (0,0,50) and radius sqrt(100+400+900) =
	// sqrt(1400), about 37.4.
	return FBoxSphereBounds(LocalToWorld.GetLocation() + Offset, Extent, Extent.Size());
}
