// Dynamic material instances and the parents they take.
#include "Logging/LogCapture.h"
#include "Materials/Material.h"
#include "Materials/MaterialInstanceDynamic.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

TEST(EngineEngineMaterials, OnlyAMaterialParentsADynamicInstance)
{
	UMaterial* Material = NewObject<UMaterial>();
	FScopedLogCapture Log;
	UMaterialInstanceDynamic* OfMaterial = UMaterialInstanceDynamic::Create(Material, nullptr);
	EXPECT_EQ(OfMaterial->Parent, Material);
	EXPECT_EQ(UMaterialInstanceDynamic::Create(nullptr, nullptr)->Parent, nullptr) << "none is taken";
	EXPECT_EQ(Log.Num(), 0);

	// Another dynamic instance is refused, with a warning: the new one renders as the default material.
	UMaterialInstanceDynamic* OfDynamic = UMaterialInstanceDynamic::Create(OfMaterial, nullptr);
	EXPECT_EQ(OfDynamic->Parent, nullptr);
	ASSERT_EQ(Log.Num(), 1);
	EXPECT_EQ(Log.GetLines()[0].Category, FName(TEXT("LogMaterial")));
	EXPECT_EQ(Log.GetLines()[0].Verbosity, ELogVerbosity::Warning);
}
