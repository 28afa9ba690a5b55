// The plugin's reflected enums: numbering, names and display names as the records give them.
#include "Adapters/HandsAdapter/Data/HandJointType.h"
#include "Clients/PredictionSettings.h"
#include "Clients/SkeletonConsumer.h"
#include "Clients/TrackedInstance.h"
#include "Utilities/PlatformType.h"

#include "UObject/Class.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>
#include <vector>

// Each reflected enum here must be stored in one byte; a wider underlying type stops the build
// here instead of showing up as a size mismatch, and the settings test's one-byte check on the
// Model field relies on the same width.
static_assert(std::is_same_v<std::underlying_type_t<EPlatformTypes>, uint8>);
static_assert(std::is_same_v<std::underlying_type_t<EHandJointType>, uint8>);
static_assert(std::is_same_v<std::underlying_type_t<EPredictionModel>, uint8>);
static_assert(std::is_same_v<std::underlying_type_t<EAutoScaleType>, uint8>);
static_assert(std::is_same_v<std::underlying_type_t<EAutoScaleFilterType>, uint8>);
static_assert(std::is_same_v<std::underlying_type_t<EActivePersonCameraSpace>, uint8>);
static_assert(std::is_same_v<std::underlying_type_t<EAutoCharacterAssignmentMode>, uint8>);
static_assert(std::is_same_v<std::underlying_type_t<EInstanceType>, uint8>);

namespace
{
	/** One enum: its record, whether blueprints see it, and its enumerators (short name, display name) in number order from 0. */
	struct FEnumCase
	{
		// The record from StaticEnum; the loop asserts it is non-null before reading anything from
		// it.
		UEnum* Enum;
		// Expected record name; it also prefixes each qualified enumerator name, as in
		// EPredictionModel::Kalman, and labels failures in the trace.
		const TCHAR* Name;
		// Whether the record must carry BlueprintType metadata; only EPlatformTypes expects it to
		// be absent.
		bool bBlueprintType;
		// Short and display names, where the vector index is also the expected numeric value, so
		// an enumerator added mid-enum needs its pair inserted at the same position here.
		std::vector<std::pair<const TCHAR*, const TCHAR*>> Enumerators;
	};

	// Builds the table on each call, so the records are fetched inside the test body rather than
	// at static initialisation.
	std::vector<FEnumCase> EnumCases()
	{
		// Display names equal to the short name are still listed, because the loop reads the
		// DisplayName metadata directly and expects it on every enumerator, not only where it
		// differs.
		return {
			{StaticEnum<EPlatformTypes>(), TEXT("EPlatformTypes"), false,
				{{TEXT("PC"), TEXT("PC")}, {TEXT("HoloLens"), TEXT("HoloLens")}, {TEXT("HoloLens2"), TEXT("HoloLens2")},
					{TEXT("Android"), TEXT("Android")}, {TEXT("MagicLeap"), TEXT("MagicLeap")}, {TEXT("OculusRift"), TEXT("OculusRift")},
					{TEXT("OculusQuest"), TEXT("OculusQuest")}, {TEXT("HtcVive"), TEXT("HtcVive")}, {TEXT("OpenXrTethered"), TEXT("OpenXrTethered")},
					{TEXT("OpenXrMobile"), TEXT("OpenXrMobile")}, {TEXT("PicoNeo3Pro"), TEXT("PicoNeo3Pro")}, {TEXT("OvrTethered"), TEXT("OvrTethered")},
					{TEXT("HtcFocus3"), TEXT("HtcFocus3")}}},
			{StaticEnum<EHandJointType>(), TEXT("EHandJointType"), true,
				{{TEXT("Wrist"), TEXT("Wrist")}, {TEXT("ThumbTrapezium"), TEXT("ThumbTrapezium")}, {TEXT("ThumbMetaCarpal"), TEXT("ThumbMetaCarpal")},
					{TEXT("ThumbProximal"), TEXT("ThumbProximal")}, {TEXT("ThumbDistal"), TEXT("ThumbDistal")}, {TEXT("ThumbTip"), TEXT("ThumbTip")},
					{TEXT("IndexProximal"), TEXT("IndexProximal")}, {TEXT("IndexIntermediate"), TEXT("IndexIntermediate")},
					{TEXT("IndexDistal"), TEXT("IndexDistal")}, {TEXT("IndexTip"), TEXT("IndexTip")}, {TEXT("MiddleProximal"), TEXT("MiddleProximal")},
					{TEXT("MiddleIntermediate"), TEXT("MiddleIntermediate")}, {TEXT("MiddleDistal"), TEXT("MiddleDistal")},
					{TEXT("MiddleTip"), TEXT("MiddleTip")}, {TEXT("RingProximal"), TEXT("RingProximal")}, {TEXT("RingIntermediate"), TEXT("RingIntermediate")},
					{TEXT("RingDistal"), TEXT("RingDistal")}, {TEXT("RingTip"), TEXT("RingTip")}, {TEXT("LittleMetaCarpal"), TEXT("LittleMetaCarpal")},
					{TEXT("LittleProximal"), TEXT("LittleProximal")}, {TEXT("LittleIntermediate"), TEXT("LittleIntermediate")},
					{TEXT("LittleDistal"), TEXT("LittleDistal")}, {TEXT("LittleTip"), TEXT("LittleTip")}}},
			{StaticEnum<EPredictionModel>(), TEXT("EPredictionModel"), true,
				{{TEXT("None"), TEXT("No Prediction")}, {TEXT("Linear"), TEXT("Linear")}, {TEXT("Kalman"), TEXT("Kalman Filter")}}},
			{StaticEnum<EAutoScaleType>(), TEXT("EAutoScaleType"), true,
				{{TEXT("FT_NoScaling"), TEXT("NoScaling")}, {TEXT("FT_Default"), TEXT("Default")}}},
			{StaticEnum<EAutoScaleFilterType>(), TEXT("EAutoScaleFilterType"), true,
				{{TEXT("FT_Default"), TEXT("Default")}, {TEXT("FT_Kalman"), TEXT("Kalman")}, {TEXT("FT_MovingAverage"), TEXT("Moving Average")},
					{TEXT("FT_MovingMedian"), TEXT("Moving Median")}, {TEXT("FT_SimpleSmoothing"), TEXT("Simple Smoothing")}}},
			{StaticEnum<EActivePersonCameraSpace>(), TEXT("EActivePersonCameraSpace"), true,
				{{TEXT("APCS_ComponentSpace"), TEXT("Component Space (Default)")}, {TEXT("APCS_RelativeSpace"), TEXT("Relative Space")}}},
			{StaticEnum<EAutoCharacterAssignmentMode>(), TEXT("EAutoCharacterAssignmentMode"), true,
				{{TEXT("ACAM_Default"), TEXT("Default - First Valid Character")}, {TEXT("ACAM_Cycle"), TEXT("Cycle Through Characters")},
					{TEXT("ACAM_Random"), TEXT("Random Character Assignment")}}},
			{StaticEnum<EInstanceType>(), TEXT("EInstanceType"), true, {{TEXT("Marker"), TEXT("Marker")}, {TEXT("Object"), TEXT("Object")}}},
		};
	}
} // namespace

// For each case it checks the record name, the blueprint flag and the count, then for each index
// the value, the bare and qualified names, the raw DisplayName metadata and the resolved display
// name.
TEST(NoxaReflectedEnums, NumbersNamesAndDisplayNames)
{
	for (const FEnumCase& Case : EnumCases())
	{
		// The loop is shared by all enums, so the trace names the enum that failed.
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.Name));
		// ASSERT ends the whole test at the first missing record, which leaves the later cases
		// unchecked.
		ASSERT_NE(Case.Enum, nullptr);
		EXPECT_EQ(Case.Enum->GetName(), FString(Case.Name));
		EXPECT_EQ(Case.Enum->HasMetaData(TEXT("BlueprintType")), Case.bBlueprintType);
		// Worked count: EPredictionModel lists three pairs, so NumEnums must be 4.
		EXPECT_EQ(Case.Enum->NumEnums(), int32(Case.Enumerators.size()) + 1); // with the generated _MAX
		for (int32 Index = 0; Index < int32(Case.Enumerators.size()); ++Index)
		{
			const auto& [ShortName, DisplayName] = Case.Enumerators[size_t(Index)];
			SCOPED_TRACE(TCHAR_TO_UTF8(ShortName));
			// Values must run 0, 1, 2 and so on, with no gaps or explicit numbers; for example
			// LittleTip sits at index 22 and must have value 22.
			EXPECT_EQ(Case.Enum->GetValueByIndex(Index), int64(Index));
			// The bare name carries no enum prefix, for example FT_Default.
			EXPECT_EQ(Case.Enum->GetNameStringByValue(Index), FString(ShortName));
			// The qualified form is the record name, then "::", then the short name, for example
			// EAutoScaleType::FT_Default.
			EXPECT_EQ(Case.Enum->GetNameByValue(Index).ToString(), FString(Case.Name) + TEXT("::") + ShortName);
			EXPECT_EQ(Case.Enum->GetMetaData(TEXT("DisplayName"), Index), FString(DisplayName)); // given for every enumerator
			// The display name as callers resolve it must match the same text; for example Kalman
			// resolves to "Kalman Filter".
			EXPECT_EQ(Case.Enum->GetDisplayNameStringByValue(Index), FString(DisplayName));
		}
	}
}

// Checks one enum that has a ToolTip entry with this exact text and one that must have none, so
// both presence and absence are covered.
TEST(NoxaReflectedEnums, PredictionModelCarriesItsTooltip)
{
	EXPECT_EQ(StaticEnum<EPredictionModel>()->GetMetaData(TEXT("ToolTip")), FString(TEXT("---------- Enum ----------")));
	EXPECT_FALSE(StaticEnum<EAutoScaleType>()->HasMetaData(TEXT("ToolTip")));
}
