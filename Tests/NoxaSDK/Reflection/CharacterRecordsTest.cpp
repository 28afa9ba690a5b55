// The character component as the editor and blueprints see it.
#include "NoxaCharacter.h"

#include "UObject/Class.h"
#include "UObject/UnrealType.h"

#include <gtest/gtest.h>

TEST(NoxaCharacterRecords, PropertiesCarryTheirDefaultsCategoriesLimitsAndConditions)
{
	// An empty EditCondition or ClampMax means the property is expected to have no such value,
	// since the metadata lookup must then yield an empty string.
	struct FRow
	{
		const TCHAR* Name;
		const TCHAR* Default;
		const TCHAR* Category;
		const TCHAR* EditCondition;
		const TCHAR* ClampMax;
	};
	// "()" is the text of an empty array. Both scale overrides can be edited only when their
	// matching bool is set, and they are capped at 2.0.
	const FRow Rows[] = {
		{TEXT("SkeletonMapping"), TEXT("None"), TEXT("General"), TEXT(""), TEXT("")},
		{TEXT("bOverrideCalfCorrectionScale"), TEXT("False"), TEXT("IK Solver"), TEXT(""), TEXT("")},
		{TEXT("CalfCorrectionScaleOverride"), TEXT("0.950000"), TEXT("IK Solver"), TEXT("bOverrideCalfCorrectionScale"), TEXT("2.0")},
		{TEXT("bOverrideHandCorrectionScale"), TEXT("False"), TEXT("IK Solver"), TEXT(""), TEXT("")},
		{TEXT("HandCorrectionScaleOverride"), TEXT("0.950000"), TEXT("IK Solver"), TEXT("bOverrideHandCorrectionScale"), TEXT("2.0")},
		{TEXT("LeftForearmTwistBones"), TEXT("()"), TEXT("IK Solver|Twist"), TEXT(""), TEXT("")},
		{TEXT("RightForearmTwistBones"), TEXT("()"), TEXT("IK Solver|Twist"), TEXT(""), TEXT("")},
	};
	UClass* Class = UNoxaCharacter::StaticClass();
	for (const FRow& Row : Rows)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Row.Name));
		const FProperty* Property = Class->FindPropertyByName(Row.Name);
		ASSERT_NE(Property, nullptr);
		// Every row must be editable in the editor and visible to blueprints, with other flags
		// allowed.
		EXPECT_TRUE((Property->PropertyFlags & (CPF_Edit | CPF_BlueprintVisible)) == (CPF_Edit | CPF_BlueprintVisible));
		FString Default;
		// The same text export as the anchor test's helper: a bool default shows as "False", and
		// 0.95 shows as "0.950000".
		Property->ExportText_InContainer(0, Default, Class->GetDefaultObject(), nullptr, nullptr, PPF_None);
		EXPECT_EQ(Default, FString(Row.Default));
		EXPECT_EQ(Property->GetMetaData(TEXT("Category")), FString(Row.Category));
		EXPECT_EQ(Property->GetMetaData(TEXT("EditCondition")), FString(Row.EditCondition));
		EXPECT_EQ(Property->GetMetaData(TEXT("ClampMax")), FString(Row.ClampMax));
	}
	// _controllers is runtime state, so it must be transient and hidden from the editor.
	const FProperty* Controllers = Class->FindPropertyByName(TEXT("_controllers"));
	ASSERT_NE(Controllers, nullptr);
	EXPECT_TRUE(Controllers->HasAnyPropertyFlags(CPF_Transient));
	EXPECT_FALSE(Controllers->HasAnyPropertyFlags(CPF_Edit));
}

TEST(NoxaCharacterRecords, TheClassIsAnInstancedPoseableMeshWithItsBlueprintFunctions)
{
	UClass* Class = UNoxaCharacter::StaticClass();
	EXPECT_TRUE(Class->IsChildOf(UPoseableMeshComponent::StaticClass()));
	// The mask holds two flags and HasAnyClassFlags passes if either is set, so this proves only
	// one of them.
	EXPECT_TRUE(Class->HasAnyClassFlags(CLASS_EditInlineNew | CLASS_DefaultToInstanced));
	EXPECT_TRUE(Class->HasMetaData(TEXT("BlueprintSpawnableComponent")));
	// Each name must be a reflected function on the class; signatures are not checked.
	for (const TCHAR* Function : {TEXT("Initialize"), TEXT("GetDeviceId"), TEXT("GetSkeletonId"), TEXT("GetBoneLocalTransformByName"), TEXT("SetBoneLocalTransformByName")})
	{
		EXPECT_NE(Class->FindFunctionByName(Function), nullptr) << TCHAR_TO_UTF8(Function);
	}
}
