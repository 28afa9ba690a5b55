// Helpers shared by the Core stand-in tests.
#pragma once

#include "Containers/StringConv.h"
#include "Containers/UnrealString.h"

#include <gtest/gtest.h>

#include <string>

/** UTF-8 copy of an FString, for readable expectations. */
inline std::string Utf8(const FString& Str)
{
	return std::string(FTCHARToUTF8(*Str, Str.Len()).Get(), size_t(FTCHARToUTF8(*Str, Str.Len()).Length()));
}

/** Death tests here may run in programs that have started threads. */
class FCoreDeathTest : public ::testing::Test
{
protected:
	void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};
