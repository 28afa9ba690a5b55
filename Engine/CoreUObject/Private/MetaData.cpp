/*
 * Looks up metadata text by key, handing back one shared empty string when the key is absent, and
 * parses that text as a bool, int or float.
 */
#include "UObject/Field.h"

#include "Containers/StringConv.h"

#include <cstdlib>
#include <string>

const FString& FMetaDataOwner::GetMetaData(const TCHAR* Key) const
{
	return GetMetaData(FName(Key));
}

const FString& FMetaDataOwner::GetMetaData(const FName& Key) const
{
	static const FString* const Empty = new FString();
	const FString* Value = FindMetaData(Key);
	return Value ? *Value : *Empty;
}

bool FMetaDataOwner::GetBoolMetaData(const TCHAR* Key) const
{
	return GetMetaData(Key).Equals(FString(TEXT("true")), ESearchCase::IgnoreCase);
}

int32 FMetaDataOwner::GetIntMetaData(const TCHAR* Key) const
{
	// Base-10 parse of the leading digits, so "12abc" gives 12 and missing or non-numeric text
	// gives 0.
	return int32(std::strtol(TCHAR_TO_UTF8(*GetMetaData(Key)), nullptr, 10));
}

float FMetaDataOwner::GetFloatMetaData(const TCHAR* Key) const
{
	return std::strtof(TCHAR_TO_UTF8(*GetMetaData(Key)), nullptr);
}
