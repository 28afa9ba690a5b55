// The person object on its own.
#include "SkeletonConsumerFixture.h"

#include "Clients/SkeletonClient/Person.h"
#include "NoxaCharacter.h"

#include "GameFramework/Pawn.h"

namespace
{
	class Person : public NoxaTest::FSkeletonConsumerTest
	{
	};
}

TEST_F(Person, ANewPersonIsUntrackedAndEmpty)
{
	const UPerson* New = NewObject<UPerson>();
	EXPECT_FALSE(IPersonBase::Execute_IsTracked(New));
	// A person that has never been given a message reports -1 as its last update time.
	EXPECT_EQ(IPersonBase::Execute_GetLastUpdateTime(New), -1.0f);
	EXPECT_TRUE(IPersonBase::Execute_GetId(New).IsEmpty());
	EXPECT_TRUE(IPersonBase::Execute_GetDeviceId(New).IsEmpty());
	EXPECT_EQ(IPersonBase::Execute_GetModel(New), nullptr);
	EXPECT_EQ(IPersonBase::Execute_GetCharacter(New), nullptr);
}

TEST_F(Person, TakesItsMessageAndItsCharacter)
{
	BeginPlay();
	APawn* Model = Play.SpawnActor<APawn>();
	UNoxaCharacter* Character = Play.AddComponent<UNoxaCharacter>(Model);
	UPerson* Subject = NewObject<UPerson>();
	// Both the id and the device id hold non-ASCII UTF-8 bytes, so the checks below show that Init
	// converts them as UTF-8.
	Noxa::SkeletonReply Reply = NoxaTest::MakeSkeleton("Z\xC3\xBC", {0, 0, 1, 1, 0, 0});
	Reply.set_deviceid("device-\xC3\xA9");
	Subject->Init(Reply, 3.0f, Character);

	EXPECT_EQ(Subject->GetId_Implementation(), FString(UTF8_TO_TCHAR("Z\xC3\xBC")));
	EXPECT_EQ(Character->GetSkeletonId(), Subject->GetId_Implementation());
	EXPECT_EQ(Character->GetDeviceId(), FString(UTF8_TO_TCHAR("device-\xC3\xA9")));
	EXPECT_TRUE(Subject->IsTracked_Implementation());
	// The triples (0,0,1) and (1,0,0) come out as (100,0,0) and (0,100,0): each value is scaled by
	// 100, the third input axis becomes X and the first becomes Y.
	EXPECT_EQ(Subject->GetRawPositions(), (TArray<FVector>{FVector(100, 0, 0), FVector(0, 100, 0)}));
	// Init was at 3.0 and the query is at 2.5, so the result is 2.5 - 3.0 = -0.5, not clamped to
	// zero.
	EXPECT_EQ(Subject->GetTimeFromLastUpdate_Implementation(2.5f), -0.5f);
	EXPECT_EQ(Subject->GetModel_Implementation(), Model);

	Subject->SetDeviceId(TEXT("other"));
	EXPECT_EQ(Subject->GetDeviceId_Implementation(), FString(TEXT("other")));
	Subject->SetLastSkeleton(Reply, 4.0f);
	EXPECT_EQ(Subject->GetDeviceId_Implementation(), FString(UTF8_TO_TCHAR("device-\xC3\xA9"))) << "the next message replaces it";

	// The person's references do not keep the pawn alive: once it is destroyed and collected, both
	// getters return null.
	Model->Destroy();
	FPlayHarness::CollectGarbage();
	EXPECT_EQ(Subject->GetModel_Implementation(), nullptr);
	EXPECT_EQ(Subject->GetCharacter_Implementation(), nullptr);
}
