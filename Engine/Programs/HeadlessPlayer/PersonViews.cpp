#include "PersonViews.h"

#include "Clients/IPerson.h"
#include "Clients/SkeletonConsumer.h"
#include "Engine/SkinnedAsset.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "Kismet/GameplayStatics.h"
#include "NoxaCharacter.h"
#include "ReferenceSkeleton.h"
#include "Utilities/ChannelTarget.h"

namespace NoxaPlayer
{
	namespace
	{
		/** How far beyond the head bone the head's centre lies, and the head's radius, in lengths of the neck-to-head bone. */
		constexpr double HeadCentreBeyondBone = 0.8;
		constexpr double HeadRadiusPerBone = 1.0;

		/** The index of the mesh bone the character maps the canonical bone to; INDEX_NONE when the pose has none. */
		int32 FindCanonicalBone(UNoxaCharacter& Character, const TArray<FTransform>& World, const TCHAR* CanonicalName)
		{
			FName Name(CanonicalName);
			const int32 Index = Character.GetBoneIndex(Character.GetBoneName(Name));
			return World.IsValidIndex(Index) ? Index : INDEX_NONE;
		}

		/** The head's sphere, along the bone from the head's parent (the neck) to the head; false when the head has no parent in the pose. */
		bool FindHeadSphere(const FReferenceSkeleton& Skeleton, const TArray<FTransform>& World, int32 Head, FPersonView& OutView)
		{
			const int32 Neck = Skeleton.GetParentIndex(Head);
			if (!World.IsValidIndex(Neck))
			{
				return false;
			}
			const FVector Bone = World[Head].GetLocation() - World[Neck].GetLocation();
			OutView.HeadCentre = World[Head].GetLocation() + Bone * HeadCentreBeyondBone;
			OutView.HeadRadius = Bone.Size() * HeadRadiusPerBone;
			return true;
		}

		/** The character's published pose in the world, bone lines and the pelvis and head. */
		void ReadPose(UNoxaCharacter& Character, FPersonView& OutView)
		{
			const USkinnedAsset* Asset = Character.GetSkinnedAsset();
			TArray<FTransform> World = Character.GetSolvedPose();
			if (!Asset || World.IsEmpty())
			{
				return;
			}
			for (FTransform& Bone : World)
			{
				Bone = Bone * Character.GetComponentTransform();
			}
			const FReferenceSkeleton& Skeleton = Asset->GetRefSkeleton();
			for (int32 Index = 0; Index < World.Num() && Index < Skeleton.GetNum(); ++Index)
			{
				// The root stays where the actor is, wherever the body goes: no line is drawn from it.
				const int32 Parent = Skeleton.GetParentIndex(Index);
				if (Parent != INDEX_NONE && Skeleton.GetParentIndex(Parent) != INDEX_NONE)
				{
					OutView.Bones.Add({World[Parent].GetLocation(), World[Index].GetLocation()});
				}
			}
			const int32 Pelvis = FindCanonicalBone(Character, World, TEXT("Pelvis"));
			const int32 Head = FindCanonicalBone(Character, World, TEXT("head"));
			if (Pelvis == INDEX_NONE || Head == INDEX_NONE || !FindHeadSphere(Skeleton, World, Head, OutView))
			{
				return;
			}
			OutView.Pelvis = World[Pelvis].GetLocation();
			OutView.Head = World[Head].GetLocation();
			OutView.bPosed = true;
		}

		FPersonView ViewOf(UObject* Person)
		{
			FPersonView View;
			View.Id = IPersonBase::Execute_GetId(Person);
			View.bTracked = IPersonBase::Execute_IsTracked(Person);
			UNoxaCharacter* Character = IPersonBase::Execute_GetCharacter(Person);
			const AActor* Model = IPersonBase::Execute_GetModel(Person);
			if (Character && Model)
			{
				View.CharacterClass = Model->GetClass()->GetName();
				ReadPose(*Character, View);
			}
			return View;
		}

		FString Describe(const FVector& Location)
		{
			return FString::Printf(TEXT("(%.1f, %.1f, %.1f)"), Location.X, Location.Y, Location.Z);
		}
	}

	TArray<FPersonView> GatherPersons(UWorld* World)
	{
		TArray<AActor*> Actors;
		UGameplayStatics::GetAllActorsOfClass(World, AActor::StaticClass(), Actors);
		TArray<FPersonView> Persons;
		for (const AActor* Actor : Actors)
		{
			TArray<USkeletonConsumer*> Consumers;
			Actor->GetComponents(Consumers);
			for (const USkeletonConsumer* Consumer : Consumers)
			{
				for (const auto& Entry : Consumer->GetPersonById())
				{
					if (UObject* Person = Entry.Value.GetObject())
					{
						Persons.Add(ViewOf(Person));
					}
				}
			}
		}
		Persons.Sort([](const FPersonView& A, const FPersonView& B) { return A.Id < B.Id; });
		return Persons;
	}

	FString DescribePerson(const FPersonView& Person)
	{
		const TCHAR* State = Person.bTracked ? TEXT("tracked") : TEXT("lost");
		const FString Id = EscapeForLog(Person.Id);
		if (Person.CharacterClass.IsEmpty())
		{
			return FString::Printf(TEXT("%s %s without character"), *Id, State);
		}
		if (!Person.bPosed)
		{
			return FString::Printf(TEXT("%s %s %s not posed"), *Id, State, *Person.CharacterClass);
		}
		return FString::Printf(TEXT("%s %s %s pelvis %s head %s"), *Id, State, *Person.CharacterClass, *Describe(Person.Pelvis), *Describe(Person.Head));
	}
}
