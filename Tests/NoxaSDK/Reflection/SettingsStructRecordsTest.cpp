// The plugin's settings structs: defaults, limits and editor conditions as the records give them.
#include "Clients/ObjectDetectionConsumer.h"
#include "Clients/PredictionSettings.h"
#include "Clients/SkeletonConsumer.h"
#include "NoxaCharacter.h"

#include "GameFramework/Actor.h"
#include "UObject/Class.h"
#include "UObject/UnrealType.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{
	// The exact export of a default FPredictionSettings: nested structs in parentheses, fields in
	// declaration order and floats with six decimals. Both the record-made and the
	// constructor-made instance are compared against it, so a changed default is updated here
	// once.
	const TCHAR* const PredictionDefaults = TEXT("(Model=None,PredictionDeltaTime=0.016000,MaxPredictionDisplacement=5.000000,OutlierThreshold=50.000000,"
												 "Linear=(VelocitySmoothingAlpha=0.920000,MaxVelocity=800.000000,ConfidenceMinForVelocity=0.200000),"
												 "Kalman=(AccelStd=200.000000,MeasurementNoisePos=2.000000,bConfidenceWeighting=True))");
	// Seventeen fields, matching the count asserted for FSolverParams below.
	const TCHAR* const SolverDefaults = TEXT("(Enabled=True,CalfCorrectionScale=0.950000,HandCorrectionScale=1.000000,MinimumHandsConfidence=0.100000,"
											 "EnableLimbPositioning=True,EnableClavicleRotation=True,AutoScaleType=FT_Default,AutoHandScaleType=FT_NoScaling,"
											 "FilterType=FT_SimpleSmoothing,SmoothingFactor=0.995000,MinValidScale=0.200000,MaxValidScale=1.800000,"
											 "EnableBodySmoothing=True,TemporalRotationalSmooth=0.750000,TemporalRotationalNeckSmooth=0.750000,"
											 "EnableFingerSmoothing=True,TemporalFingersRotationalSmooth=0.750000)");
	const TCHAR* const BoneWeightDefaults = TEXT("(Bone=None,Weight=1.000000)");
	// MarkerType exports as an empty quoted string.
	const TCHAR* const MarkerItemDefaults = TEXT("(MarkerType=\"\",Blueprint=None,bEnabled=True)");

	/** A struct's values as text, through its record. */
	FString Export(const UScriptStruct* Struct, const void* Value)
	{
		FString Text;
		// Both default tests go through this one call, so record-made and constructor-made
		// instances are formatted the same way.
		Struct->ExportText(Text, Value);
		return Text;
	}

	/** A fresh instance made by the record alone, as an array element or an owner's member is made. */
	FString ExportFreshInstance(UScriptStruct* Struct)
	{
		// Rounds the size up to a multiple of 64 because std::aligned_alloc needs the size to be a
		// multiple of the alignment; for example 56 bytes becomes 64 and 65 becomes 128.
		const size_t Size = size_t(Struct->GetStructureSize() + 63) / 64 * 64;
		void* Memory = std::aligned_alloc(64, Size);
		// The memory starts uninitialized, so the export shows only what the record's initializer
		// writes.
		Struct->InitializeStruct(Memory);
		FString Text = Export(Struct, Memory);
		// Destroys the struct before freeing the memory, so members that own storage, such as
		// strings and arrays, can release it.
		Struct->DestroyStruct(Memory);
		std::free(Memory);
		return Text;
	}

	/** The editor limits of a property, "Key=Value" for each one present, in a fixed order. */
	FString Limits(const FProperty* Property)
	{
		FString Text;
		// Keys are visited in this fixed order whatever the order of the metadata, so the expected
		// strings follow it; for example PredictionDeltaTime gives "ClampMin=0.0 UIMin=0.0".
		for (const TCHAR* Key : {TEXT("ClampMin"), TEXT("ClampMax"), TEXT("UIMin"), TEXT("UIMax")})
		{
			if (Property->HasMetaData(Key))
			{
				// A space goes only between entries; when no key is present the result is the
				// empty string that the solver loop expects.
				Text += (Text.IsEmpty() ? TEXT("") : TEXT(" ")) + FString(Key) + TEXT("=") + Property->GetMetaData(Key);
			}
		}
		return Text;
	}

	// The six structs checked for flags and field order, including the two tuning structs that
	// appear only nested inside FPredictionSettings.
	std::vector<UScriptStruct*> SettingsStructs()
	{
		return {FPredictionSettings::StaticStruct(), FLinearPredictionTuning::StaticStruct(), FKalmanPredictionTuning::StaticStruct(),
			FSolverParams::StaticStruct(), FBoneWeight::StaticStruct(), FMarkerItem::StaticStruct()};
	}
} // namespace

// Builds each instance from the record alone and compares its export with the expected defaults.
TEST(NoxaSettingsStructs, RecordsMakeInstancesWithTheDefaults)
{
	EXPECT_EQ(ExportFreshInstance(FPredictionSettings::StaticStruct()), FString(PredictionDefaults));
	EXPECT_EQ(ExportFreshInstance(FSolverParams::StaticStruct()), FString(SolverDefaults));
	EXPECT_EQ(ExportFreshInstance(FBoneWeight::StaticStruct()), FString(BoneWeightDefaults));
	EXPECT_EQ(ExportFreshInstance(FMarkerItem::StaticStruct()), FString(MarkerItemDefaults));
}

// Expects the same text from plain C++ construction, so the native defaults and the reflected
// initializer must agree.
TEST(NoxaSettingsStructs, DefaultConstructedStructsMatchTheRecords)
{
	const FPredictionSettings Prediction;
	const FSolverParams Solver;
	const FBoneWeight BoneWeight;
	const FMarkerItem MarkerItem;
	EXPECT_EQ(Export(FPredictionSettings::StaticStruct(), &Prediction), FString(PredictionDefaults));
	EXPECT_EQ(Export(FSolverParams::StaticStruct(), &Solver), FString(SolverDefaults));
	EXPECT_EQ(Export(FBoneWeight::StaticStruct(), &BoneWeight), FString(BoneWeightDefaults));
	EXPECT_EQ(Export(FMarkerItem::StaticStruct(), &MarkerItem), FString(MarkerItemDefaults));
	// Body scaling starts on, hand scaling off.
	EXPECT_EQ(Solver.AutoScaleType, EAutoScaleType::FT_Default);
	EXPECT_EQ(Solver.AutoHandScaleType, EAutoScaleType::FT_NoScaling);
}

TEST(NoxaSettingsStructs, EveryFieldIsEditableAndBlueprintReadWrite)
{
	for (UScriptStruct* Struct : SettingsStructs())
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(*Struct->GetName()));
		// BlueprintType is read as a boolean metadata value, so it must be present and true.
		EXPECT_TRUE(Struct->GetBoolMetaData(TEXT("BlueprintType")));
		// The reflected size must equal the size that the native struct operations report.
		EXPECT_EQ(Struct->GetStructureSize(), int32(Struct->GetStructOps()->Size));
		// Starts at -1 so the first field, at offset 0, passes the greater-than check.
		int32 LastOffset = -1;
		for (const FProperty* Property : Struct->GetOwnProperties())
		{
			SCOPED_TRACE(TCHAR_TO_UTF8(*Property->GetName()));
			// Every own field must be editable, blueprint-visible and public, and must be
			// read-only neither in the editor nor in blueprints.
			EXPECT_TRUE(Property->HasAllPropertyFlags(CPF_Edit | CPF_BlueprintVisible | CPF_NativeAccessSpecifierPublic));
			EXPECT_FALSE(Property->HasAnyPropertyFlags(CPF_EditConst | CPF_BlueprintReadOnly));
			EXPECT_GT(Property->GetOffset_ForInternal(), LastOffset); // declaration order
			LastOffset = Property->GetOffset_ForInternal();
		}
	}
	// Adding a solver field means updating this count, SolverDefaults and the size below.
	EXPECT_EQ(FSolverParams::StaticStruct()->GetOwnProperties().size(), 17u);
	// A changed field type or field order changes this size.
	EXPECT_EQ(sizeof(FSolverParams), 56u); // natural alignment of the declared order
}

TEST(NoxaSettingsStructs, LimitsAndCategories)
{
	struct FCase
	{
		UScriptStruct* Struct;
		const TCHAR* Property;
		const TCHAR* Category;
		const TCHAR* Limits;
	};
	// An empty Limits string means that none of the four limit keys is present.
	const FCase Cases[] = {
		{FLinearPredictionTuning::StaticStruct(), TEXT("VelocitySmoothingAlpha"), TEXT("Prediction|Linear"), TEXT("ClampMin=0.0 ClampMax=1.0")},
		{FLinearPredictionTuning::StaticStruct(), TEXT("MaxVelocity"), TEXT("Prediction|Linear"), TEXT("ClampMin=0.0")},
		{FLinearPredictionTuning::StaticStruct(), TEXT("ConfidenceMinForVelocity"), TEXT("Prediction|Linear"), TEXT("ClampMin=0.0 ClampMax=1.0")},
		{FKalmanPredictionTuning::StaticStruct(), TEXT("AccelStd"), TEXT("Prediction|Kalman"), TEXT("ClampMin=0.0")},
		{FKalmanPredictionTuning::StaticStruct(), TEXT("MeasurementNoisePos"), TEXT("Prediction|Kalman"), TEXT("ClampMin=0.0")},
		{FKalmanPredictionTuning::StaticStruct(), TEXT("bConfidenceWeighting"), TEXT("Prediction|Kalman"), TEXT("")},
		{FPredictionSettings::StaticStruct(), TEXT("Model"), TEXT("Prediction"), TEXT("")},
		{FPredictionSettings::StaticStruct(), TEXT("PredictionDeltaTime"), TEXT("Prediction"), TEXT("ClampMin=0.0 UIMin=0.0")},
		{FPredictionSettings::StaticStruct(), TEXT("MaxPredictionDisplacement"), TEXT("Prediction"), TEXT("ClampMin=0.0")},
		{FPredictionSettings::StaticStruct(), TEXT("OutlierThreshold"), TEXT("Prediction"), TEXT("ClampMin=0.0")},
		{FPredictionSettings::StaticStruct(), TEXT("Linear"), TEXT("Prediction"), TEXT("")},
		{FPredictionSettings::StaticStruct(), TEXT("Kalman"), TEXT("Prediction"), TEXT("")},
		{FBoneWeight::StaticStruct(), TEXT("Bone"), TEXT("Twist"), TEXT("")},
		{FBoneWeight::StaticStruct(), TEXT("Weight"), TEXT("Twist"), TEXT("ClampMin=0.0 ClampMax=1.0")},
		{FMarkerItem::StaticStruct(), TEXT("MarkerType"), TEXT("Marker"), TEXT("")},
		{FMarkerItem::StaticStruct(), TEXT("Blueprint"), TEXT("Marker"), TEXT("")},
		{FMarkerItem::StaticStruct(), TEXT("bEnabled"), TEXT("Marker"), TEXT("")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.Property));
		// ASSERT stops the test at the first case whose property is missing.
		const FProperty* Property = Case.Struct->FindPropertyByName(FName(Case.Property));
		ASSERT_NE(Property, nullptr);
		EXPECT_EQ(Property->GetMetaData(TEXT("Category")), FString(Case.Category));
		EXPECT_EQ(Limits(Property), FString(Case.Limits));
	}

	// No field of the solver parameters is limited; each lies in one of three categories.
	for (const FProperty* Property : FSolverParams::StaticStruct()->GetOwnProperties())
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(*Property->GetName()));
		// Empty means the field has no ClampMin, ClampMax, UIMin or UIMax key.
		EXPECT_EQ(Limits(Property), FString());
		const FString& Category = Property->GetMetaData(TEXT("Category"));
		// The streamed category shows the offending value when the check fails.
		EXPECT_TRUE(Category == TEXT("IK Solver") || Category == TEXT("Auto Scale") || Category == TEXT("Skeleton Smoothing")) << TCHAR_TO_UTF8(*Category);
	}
	const UScriptStruct* Solver = FSolverParams::StaticStruct();
	// One field per category, so each of the three categories is actually in use.
	EXPECT_EQ(Solver->FindPropertyByName(FName(TEXT("MinimumHandsConfidence")))->GetMetaData(TEXT("Category")), FString(TEXT("IK Solver")));
	EXPECT_EQ(Solver->FindPropertyByName(FName(TEXT("FilterType")))->GetMetaData(TEXT("Category")), FString(TEXT("Auto Scale")));
	EXPECT_EQ(Solver->FindPropertyByName(FName(TEXT("EnableFingerSmoothing")))->GetMetaData(TEXT("Category")), FString(TEXT("Skeleton Smoothing")));
}

TEST(NoxaSettingsStructs, TuningIsShownOnlyForItsModel)
{
	// The two tuning sub-structs are shown only when Model selects them, and Model itself must be
	// a one-byte enum property.
	const UScriptStruct* Struct = FPredictionSettings::StaticStruct();
	const FStructProperty* Linear = CastField<FStructProperty>(Struct->FindPropertyByName(FName(TEXT("Linear"))));
	const FStructProperty* Kalman = CastField<FStructProperty>(Struct->FindPropertyByName(FName(TEXT("Kalman"))));
	ASSERT_NE(Linear, nullptr);
	ASSERT_NE(Kalman, nullptr);
	EXPECT_EQ(Linear->Struct, FLinearPredictionTuning::StaticStruct());
	EXPECT_EQ(Kalman->Struct, FKalmanPredictionTuning::StaticStruct());
	// The condition text names Model and the qualified enumerators, so renaming either one means
	// updating these strings.
	EXPECT_EQ(Linear->GetMetaData(TEXT("EditCondition")), FString(TEXT("Model == EPredictionModel::Linear")));
	EXPECT_EQ(Kalman->GetMetaData(TEXT("EditCondition")), FString(TEXT("Model == EPredictionModel::Kalman")));
	// EditConditionHides hides the field when the condition is false instead of greying it out.
	EXPECT_TRUE(Linear->HasMetaData(TEXT("EditConditionHides")));
	EXPECT_TRUE(Kalman->HasMetaData(TEXT("EditConditionHides")));

	// CastField gives null unless Model is an enum property, which the ASSERT then catches.
	const FEnumProperty* Model = CastField<FEnumProperty>(Struct->FindPropertyByName(FName(TEXT("Model"))));
	ASSERT_NE(Model, nullptr);
	EXPECT_EQ(Model->GetEnum(), StaticEnum<EPredictionModel>());
	// One byte, consistent with the uint8 underlying type asserted for EPredictionModel.
	EXPECT_EQ(Model->GetElementSize(), 1);
}

TEST(NoxaSettingsStructs, MarkerItemNamesAnActorClass)
{
	// Blueprint must be a class property whose allowed base class is AActor.
	const FClassProperty* Blueprint = CastField<FClassProperty>(FMarkerItem::StaticStruct()->FindPropertyByName(FName(TEXT("Blueprint"))));
	ASSERT_NE(Blueprint, nullptr);
	EXPECT_EQ(Blueprint->MetaClass, AActor::StaticClass());
	// Bone must be a name property, not an object reference.
	EXPECT_NE(CastField<FNameProperty>(FBoneWeight::StaticStruct()->FindPropertyByName(FName(TEXT("Bone")))), nullptr);
}
