// FField / FFieldClass: the non-object reflection records (properties), and metadata storage.
#pragma once

#include "UObject/ObjectMacros.h"

#include <utility>
#include <vector>

/** Key/value metadata of a reflected type, function, property or enumerator (editor metadata). */
class COREUOBJECT_API FMetaDataMap
{
public:
	const FString* Find(FName Key) const;
	void Set(FName Key, const FString& Value);
	bool Remove(FName Key);
	int32 Num() const { return int32(Pairs.size()); }
	const std::vector<std::pair<FName, FString>>& GetPairs() const { return Pairs; }

private:
	std::vector<std::pair<FName, FString>> Pairs;
};

/** The metadata accessors shared by reflected types and functions (UField) and properties (FField). */
class COREUOBJECT_API FMetaDataOwner
{
public:
	bool HasMetaData(const TCHAR* Key) const { return FindMetaData(Key) != nullptr; }
	bool HasMetaData(const FName& Key) const { return FindMetaData(Key) != nullptr; }
	const FString* FindMetaData(const TCHAR* Key) const { return MetaData.Find(FName(Key)); }
	const FString* FindMetaData(const FName& Key) const { return MetaData.Find(Key); }
	/** The value, or an empty string. */
	const FString& GetMetaData(const TCHAR* Key) const;
	const FString& GetMetaData(const FName& Key) const;
	void SetMetaData(const TCHAR* Key, const TCHAR* InValue) { MetaData.Set(FName(Key), FString(InValue)); }
	void SetMetaData(const FName& Key, const FString& InValue) { MetaData.Set(Key, InValue); }
	void RemoveMetaData(const TCHAR* Key) { MetaData.Remove(FName(Key)); }
	bool GetBoolMetaData(const TCHAR* Key) const;
	int32 GetIntMetaData(const TCHAR* Key) const;
	float GetFloatMetaData(const TCHAR* Key) const;
	const FMetaDataMap& GetMetaDataMap() const { return MetaData; }

protected:
	FMetaDataMap MetaData;
};

/** The class of a field (FProperty subclasses); one static instance per C++ class. */
class COREUOBJECT_API FFieldClass
{
public:
	/** InCPPName: the class's C++ name; the field class is named without its 'F' prefix. */
	FFieldClass(const TCHAR* InCPPName, FFieldClass* InSuperClass);

	FString GetName() const { return Name.ToString(); }
	FName GetFName() const { return Name; }
	FFieldClass* GetSuperClass() const { return SuperClass; }
	bool IsChildOf(const FFieldClass* Other) const;

private:
	FName Name;
	FFieldClass* SuperClass;
};

#define DECLARE_FIELD(TClass, TSuperClass)                      \
public:                                                         \
	typedef TSuperClass Super;                                  \
	typedef TClass ThisClass;                                   \
	static FFieldClass* StaticClass();                          \
	virtual FFieldClass* GetClass() const override { return StaticClass(); }

#define IMPLEMENT_FIELD(TClass)                                                                    \
	FFieldClass* TClass::StaticClass()                                                             \
	{                                                                                              \
		static FFieldClass Class(TEXT(#TClass), TClass::Super::StaticClass());                     \
		return &Class;                                                                             \
	}

/** Base of properties: a name, an owner (a struct, class or function, or an outer property) and metadata. */
class COREUOBJECT_API FField : public FMetaDataOwner
{
public:
	FField(FName InName, UStruct* InOwnerStruct, FField* InOwnerField);
	FField(const FField&) = delete;
	FField& operator=(const FField&) = delete;
	virtual ~FField();

	static FFieldClass* StaticClass();
	virtual FFieldClass* GetClass() const { return StaticClass(); }

	FName GetFName() const { return NamePrivate; }
	FString GetName() const { return NamePrivate.ToString(); }
	FString GetAuthoredName() const { return GetName(); }

	/** The struct, class or function the field belongs to (for an inner property: its outer property's). */
	UStruct* GetOwnerStruct() const;
	UClass* GetOwnerClass() const;
	FField* GetOwnerProperty() const { return OwnerField; }

	bool IsA(const FFieldClass* FieldClass) const { return GetClass()->IsChildOf(FieldClass); }
	template <typename T>
	bool IsA() const
	{
		return IsA(T::StaticClass());
	}


private:
	FName NamePrivate;
	UStruct* OwnerStruct;
	FField* OwnerField;
};

template <typename T>
T* CastField(FField* Src)
{
	return (Src && Src->IsA<T>()) ? static_cast<T*>(Src) : nullptr;
}

template <typename T>
const T* CastField(const FField* Src)
{
	return (Src && Src->IsA<T>()) ? static_cast<const T*>(Src) : nullptr;
}

template <typename T>
T* CastFieldChecked(FField* Src)
{
	T* Result = CastField<T>(Src);
	checkf(Result, TEXT("CastFieldChecked failed"));
	return Result;
}

template <typename T>
const T* CastFieldChecked(const FField* Src)
{
	const T* Result = CastField<T>(Src);
	checkf(Result, TEXT("CastFieldChecked failed"));
	return Result;
}
