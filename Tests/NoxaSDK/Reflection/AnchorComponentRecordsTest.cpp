// The anchor service and the two anchor-following components as the editor and blueprints see them.
#include "CameraAnchorComponent.h"
#include "Services/AnchorServiceComponent.h"
#include "WorldAnchorConstraintComponent.h"

#include "UObject/Class.h"
#include "UObject/UnrealType.h"

#include <gtest/gtest.h>

namespace
{
	// One expected property. Flags lists bits that must all be set, and other bits may be set too.
	// A null Default or Category skips that comparison.
	struct FPropertyRow
	{
		UClass* Class;
		const TCHAR* Name;
		const TCHAR* Default; // the class default object's value as text; null: not compared
		const TCHAR* Category;
		EPropertyFlags Flags;
	};

	// Writes the default object's value in the engine's text form: "True" or "False" for a bool,
	// "50.000000" for a float, "None" for an unset object reference. No delta base is given, so
	// the full value is always written.
	FString DefaultText(UClass* Class, const FProperty* Property)
	{
		FString Text;
		Property->ExportText_InContainer(0, Text, Class->GetDefaultObject(), nullptr, nullptr, PPF_None);
		return Text;
	}
}

TEST(NoxaAnchorRecords, PropertiesCarryTheirDefaultsCategoriesAndExposure)
{
	// Edit requires both editor editing and blueprint visibility.
	constexpr EPropertyFlags Edit = CPF_Edit | CPF_BlueprintVisible;
	UClass* Anchor = UAnchorServiceComponent::StaticClass();
	// Transient maps and the event delegates get no default check. The events are only required to
	// be assignable from blueprints and to sit in their category.
	const FPropertyRow Rows[] = {
		{Anchor, TEXT("_anchorById"), nullptr, nullptr, CPF_Transient},
		{Anchor, TEXT("IsPrintAnchorLocation"), TEXT("True"), TEXT("Debug"), Edit},
		{Anchor, TEXT("IsTrackingLostCompensate"), TEXT("False"), TEXT("TrackingLostCompensate"), Edit},
		{Anchor, TEXT("TrackingLostCompensateThreshold"), TEXT("50.000000"), TEXT("TrackingLostCompensate"), Edit},
		{Anchor, TEXT("TrackingLostZeroPositionsCooldownTimeout"), TEXT("0.200000"), TEXT("TrackingLostCompensate"), Edit},
		{Anchor, TEXT("TrackingLostDeltaTimeThreshold"), TEXT("0.032000"), TEXT("TrackingLostCompensate"), Edit},
		{Anchor, TEXT("TrackingLostMaxXYDegreesCompensate"), TEXT("5.000000"), TEXT("TrackingLostCompensate"), Edit},
		{Anchor, TEXT("IsAutoSyncCameraToAnchor"), TEXT("True"), TEXT("General"), Edit},
		{Anchor, TEXT("AnchorBP"), TEXT("None"), TEXT("General"), Edit},
		{Anchor, TEXT("BoundaryBP"), TEXT("None"), TEXT("General"), Edit},
		{Anchor, TEXT("BoundaryMaterial"), TEXT("None"), TEXT("General"), Edit},
		{Anchor, TEXT("BoundaryHeight"), TEXT("100.000000"), TEXT("General"), Edit},
		{Anchor, TEXT("OnAnchorCreated"), nullptr, TEXT("Events"), CPF_BlueprintAssignable},
		{Anchor, TEXT("OnAnchorDestroyed"), nullptr, TEXT("Events"), CPF_BlueprintAssignable},
		{Anchor, TEXT("OnTrackingLostCompensated"), nullptr, TEXT("Tracking"), CPF_BlueprintAssignable},
		{UCameraAnchorComponent::StaticClass(), TEXT("EnsureHasAuthority"), TEXT("False"), TEXT("General"), Edit},
		{UWorldAnchorConstraintComponent::StaticClass(), TEXT("IsInverse"), TEXT("False"), TEXT("General"), Edit},
	};
	for (const FPropertyRow& Row : Rows)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Row.Name));
		const FProperty* Property = Row.Class->FindPropertyByName(Row.Name);
		ASSERT_NE(Property, nullptr);
		// This is a subset test, so a property with extra flags still passes.
		EXPECT_TRUE((Property->PropertyFlags & Row.Flags) == Row.Flags);
		if (Row.Default)
		{
			EXPECT_EQ(DefaultText(Row.Class, Property), FString(Row.Default));
		}
		if (Row.Category)
		{
			EXPECT_EQ(Property->GetMetaData(TEXT("Category")), FString(Row.Category));
		}
	}
}

TEST(NoxaAnchorRecords, ClassesArePlaceableComponentsWithTheirEditorCategories)
{
	for (UClass* Class : {UAnchorServiceComponent::StaticClass(), UCameraAnchorComponent::StaticClass(), UWorldAnchorConstraintComponent::StaticClass()})
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(*Class->GetName()));
		// Each of the three classes must be addable from the component menu under the Custom
		// group.
		EXPECT_TRUE(Class->HasMetaData(TEXT("BlueprintSpawnableComponent")));
		EXPECT_EQ(Class->GetMetaData(TEXT("ClassGroupNames")), FString(TEXT("Custom")));
	}
	EXPECT_EQ(UCameraAnchorComponent::StaticClass()->GetMetaData(TEXT("HideCategories")), FString(TEXT("Trigger PhysicsVolume")));
	// The lookup result is dereferenced without a null check. This relies on OnAnchorCreated
	// having been found in the table test above.
	EXPECT_EQ(UAnchorServiceComponent::StaticClass()->FindPropertyByName(TEXT("OnAnchorCreated"))->GetMetaData(TEXT("ToolTip")),
		FString(TEXT("Triggered when an anchor has been created.")));
	// GetAnchorServiceSingleton must be exposed as a reflected function; only its presence is
	// checked.
	EXPECT_NE(UAnchorServiceComponent::StaticClass()->FindFunctionByName(TEXT("GetAnchorServiceSingleton")), nullptr);
}
