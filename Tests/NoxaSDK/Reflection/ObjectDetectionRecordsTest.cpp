// The object-detection consumer and its tracked instances as the editor and blueprints see them.
#include "Clients/ObjectDetectionConsumer.h"
#include "Clients/TrackedInstance.h"

#include "UObject/Class.h"
#include "UObject/UnrealType.h"

#include <gtest/gtest.h>

// For each row, the property must exist on that class, be both editable and blueprint-visible,
// export its class-default value as the given text and sit in the given category; the test then
// checks two hidden members and the class-level spawn metadata.
TEST(NoxaObjectDetectionRecords, PropertiesCarryTheirDefaultsAndCategories)
{
	// Default holds the export text of the class default object's value: floats with six decimals,
	// booleans as True, empty arrays as (), null references as None and empty strings as nothing.
	struct FRow
	{
		UClass* Class;
		const TCHAR* Name;
		const TCHAR* Default;
		const TCHAR* Category;
	};
	const FRow Rows[] = {
		{UObjectDetectionConsumer::StaticClass(), TEXT("MarkerMaterial"), TEXT("None"), TEXT("General")},
		{UObjectDetectionConsumer::StaticClass(), TEXT("MarkerMesh"), TEXT("None"), TEXT("General")},
		{UObjectDetectionConsumer::StaticClass(), TEXT("MarkerScale"), TEXT("1.000000"), TEXT("General")},
		{UObjectDetectionConsumer::StaticClass(), TEXT("DefaultObjectMesh"), TEXT("None"), TEXT("General")},
		{UObjectDetectionConsumer::StaticClass(), TEXT("ShowMarkers"), TEXT("True"), TEXT("General")},
		{UObjectDetectionConsumer::StaticClass(), TEXT("DestroyInactives"), TEXT("True"), TEXT("Inactives")},
		{UObjectDetectionConsumer::StaticClass(), TEXT("HideMarkerMaxSeconds"), TEXT("0.020000"), TEXT("Inactives")},
		{UObjectDetectionConsumer::StaticClass(), TEXT("InactivesMaxSeconds"), TEXT("2.000000"), TEXT("Inactives")},
		{UObjectDetectionConsumer::StaticClass(), TEXT("Prefabs"), TEXT("()"), TEXT("General")},
		{UObjectDetectionConsumer::StaticClass(), TEXT("MarkerItems"), TEXT("()"), TEXT("MarkerItems")},
		{UObjectDetectionConsumer::StaticClass(), TEXT("ShowMarkerItems"), TEXT("True"), TEXT("MarkerItems")},
		{UObjectDetectionConsumer::StaticClass(), TEXT("SmoothRotation"), TEXT("0.000000"), TEXT("General")},
		{UObjectDetectionConsumer::StaticClass(), TEXT("SmoothRotationFactor"), TEXT("0.200000"), TEXT("Smoothing")},
		{UObjectDetectionConsumer::StaticClass(), TEXT("SmoothPositionalFactor"), TEXT("0.200000"), TEXT("Smoothing")},
		{UObjectDetectionConsumer::StaticClass(), TEXT("SmoothRotationAngleThreshold"), TEXT("12.000000"), TEXT("Smoothing")},
		{UObjectDetectionConsumer::StaticClass(), TEXT("SmoothPositionalThreshold"), TEXT("0.030000"), TEXT("Smoothing")},
		{UTrackedInstance::StaticClass(), TEXT("Id"), TEXT(""), TEXT("Instance")},
		{UTrackedInstance::StaticClass(), TEXT("Type"), TEXT("Marker"), TEXT("Instance")},
		{UTrackedInstance::StaticClass(), TEXT("ColorName"), TEXT(""), TEXT("Instance")},
		{UTrackedInstance::StaticClass(), TEXT("Color"), TEXT("(B=0,G=0,R=0,A=0)"), TEXT("Instance")},
		{UTrackedInstance::StaticClass(), TEXT("Rays"), TEXT("()"), TEXT("Instance")},
		{UTrackedInstance::StaticClass(), TEXT("LastUpdateTime"), TEXT("0.000000"), TEXT("Instance")},
		{UTrackedInstance::StaticClass(), TEXT("Radius"), TEXT("0.000000"), TEXT("Instance")},
	};
	for (const FRow& Row : Rows)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Row.Name));
		// Looks the property up by name on the row's class; ASSERT stops the test at the first row
		// whose property is missing.
		const FProperty* Property = Row.Class->FindPropertyByName(Row.Name);
		ASSERT_NE(Property, nullptr);
		// Masking with both flags and comparing against both rejects a property that has only one
		// of them.
		EXPECT_TRUE((Property->PropertyFlags & (CPF_Edit | CPF_BlueprintVisible)) == (CPF_Edit | CPF_BlueprintVisible));
		FString Default;
		// Reads element 0 of the property from the class default object, so the Default column
		// follows the constructor's values; for example InactivesMaxSeconds exports as 2.000000.
		Property->ExportText_InContainer(0, Default, Row.Class->GetDefaultObject(), nullptr, nullptr, PPF_None);
		EXPECT_EQ(Default, FString(Row.Default));
		EXPECT_EQ(Property->GetMetaData(TEXT("Category")), FString(Row.Category));
	}
	// These two members must exist but stay out of the editor and out of serialization.
	for (const auto& [Class, Name] : {std::pair{UObjectDetectionConsumer::StaticClass(), TEXT("_instanceById")}, std::pair{UTrackedInstance::StaticClass(), TEXT("AttachedItem")}})
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Name));
		const FProperty* Property = Class->FindPropertyByName(Name);
		ASSERT_NE(Property, nullptr);
		// Transient keeps the value out of saved data.
		EXPECT_TRUE(Property->HasAnyPropertyFlags(CPF_Transient));
		EXPECT_FALSE(Property->HasAnyPropertyFlags(CPF_Edit));
	}
	// _instanceById must also carry EditInline metadata, even though it is not editable.
	EXPECT_TRUE(UObjectDetectionConsumer::StaticClass()->FindPropertyByName(TEXT("_instanceById"))->HasMetaData(TEXT("EditInline")));
	for (UClass* Class : {UObjectDetectionConsumer::StaticClass(), UTrackedInstance::StaticClass()})
	{
		// Both classes must be offered as spawnable blueprint components under the Custom group.
		EXPECT_TRUE(Class->HasMetaData(TEXT("BlueprintSpawnableComponent")));
		EXPECT_EQ(Class->GetMetaData(TEXT("ClassGroupNames")), FString(TEXT("Custom")));
	}
}
