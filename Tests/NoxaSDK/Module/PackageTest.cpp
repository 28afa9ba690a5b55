// What package /Script/NoxaSDK holds once the module is loaded. The lists grow as reflected types land.
#include "NoxaSDKGameModeBase.h"

#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
	// Reflected names grouped by kind. Sets make the comparison ignore order and duplicates.
	struct FPackageContents
	{
		std::set<std::string> Classes;
		std::set<std::string> Structs;
		std::set<std::string> Enums;
		std::set<std::string> Signatures;
	};

	FPackageContents ListPackage(UPackage& Package)
	{
		TArray<UObject*> Contents;
		// Passing false collects only objects whose outer is the package itself. Objects nested
		// deeper are left out, and only what sits directly under the package is listed.
		GetObjectsWithOuter(&Package, Contents, false);
		FPackageContents Listed;
		for (UObject* Object : Contents)
		{
			const std::string Name = TCHAR_TO_UTF8(*Object->GetName());
			// Objects of any kind other than these four are skipped, so the expected lists say
			// nothing about them.
			if (Object->IsA<UClass>())
			{
				Listed.Classes.insert(Name);
			}
			else if (Object->IsA<UScriptStruct>())
			{
				Listed.Structs.insert(Name);
			}
			else if (Object->IsA<UEnum>())
			{
				Listed.Enums.insert(Name);
			}
			else if (Object->IsA<UDelegateFunction>())
			{
				Listed.Signatures.insert(Name);
			}
		}
		return Listed;
	}
}

TEST(NoxaPackage, HoldsTheModulesReflectedTypes)
{
	// A null outer means a top-level package is looked up by its path. PKG_CompiledIn marks it as
	// built from native code, not loaded from disk.
	UPackage* Package = FindPackage(nullptr, TEXT("/Script/NoxaSDK"));
	ASSERT_NE(Package, nullptr);
	EXPECT_TRUE(Package->HasAnyPackageFlags(PKG_CompiledIn));

	const FPackageContents Listed = ListPackage(*Package);
	// Names appear without their U, A or F prefixes, as the engine stores them. Equality is exact,
	// so adding or removing any reflected type makes this fail until the list is updated.
	EXPECT_EQ(Listed.Classes, (std::set<std::string>{"NoxaSDK", "NoxaSDKGameModeBase", "NetworkUtils", "AnchorServiceComponent",
		"CameraServiceComponent", "DrawServiceComponent", "EngineServiceComponent", "GameServiceComponent",
		"HandSkeletonServiceComponent", "RenderServiceComponent", "CameraAnchorComponent", "WorldAnchorConstraintComponent", "PersonBase", "Person", "NoxaCharacter", "SkeletonConsumer", "ObjectDetectionConsumer", "TrackedInstance"}));
	EXPECT_EQ(Listed.Structs, (std::set<std::string>{"PredictionSettings", "LinearPredictionTuning", "KalmanPredictionTuning", "SolverParams",
		"BoneWeight", "MarkerItem", "BoneTransformNode"}));
	EXPECT_EQ(Listed.Enums, (std::set<std::string>{"EPlatformTypes", "EHandJointType", "EPredictionModel", "EAutoScaleType", "EAutoScaleFilterType",
		"EActivePersonCameraSpace", "EAutoCharacterAssignmentMode", "EInstanceType"}));
	// The engine names delegate signature functions with a "__DelegateSignature" suffix.
	EXPECT_EQ(Listed.Signatures, (std::set<std::string>{"OnAnchorCreated__DelegateSignature", "OnAnchorDestroyed__DelegateSignature",
		"TrackingLostCompensationEvent__DelegateSignature", "OnHandStreamStarted__DelegateSignature", "OnHandStreamStopped__DelegateSignature",
		"OnPersonDetected__DelegateSignature", "OnPersonUpdated__DelegateSignature", "OnPersonTrackingLost__DelegateSignature",
		"OnPersonTrackingRecovered__DelegateSignature", "OnPersonDestroyed__DelegateSignature", "OnActivePersonChanged__DelegateSignature"}));
}

TEST(NoxaPackage, GameModeIsAnEmptyGameModeWithItsEditorCategories)
{
	UClass* Class = ANoxaSDKGameModeBase::StaticClass();
	EXPECT_EQ(Class->GetSuperClass(), AGameModeBase::StaticClass());
	EXPECT_EQ(Class->ClassConfigName, FName(TEXT("Game")));
	EXPECT_EQ(Class->GetMetaData(TEXT("HideCategories")),
		TEXT("Info Rendering MovementReplication Replication Actor Input Movement Collision Rendering HLOD WorldPartition DataLayers Transformation"));
	EXPECT_EQ(Class->GetMetaData(TEXT("ShowCategories")), TEXT("Input|MouseInput Input|TouchInput"));
	// Passing false asks for the default object without creating it, so it must already exist once
	// the class is loaded.
	EXPECT_NE(Class->GetDefaultObject(false), nullptr);
}
