// What the header tool's X.gen.cpp files build their reflection records with.
//
// Property records are made from the member's C++ type (AddProperty<decltype(UFoo::Member)>), so the
// kind of property (numeric, bool, string, name, enum, struct, object, class, weak object, interface,
// array, set, map, multicast delegate) follows the type, as the engine's header tool decides it.
#pragma once

#include "UObject/Object.h"
#include "UObject/Class.h"
#include "UObject/UnrealType.h"
#include "UObject/Package.h"
#include "UObject/Interface.h"
#include "UObject/ScriptInterface.h"
#include "UObject/ObjectPtr.h"
#include "UObject/WeakObjectPtrTemplates.h"
#include "UObject/NoExportTypes.h"
#include "UObject/Script.h"
#include "UObject/ScriptDelegates.h"
#include "Templates/SubclassOf.h"
#include "Containers/Array.h"
#include "Containers/Map.h"
#include "Containers/Set.h"

#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <new>
#include <type_traits>

namespace UE::CoreUObject::CodeGen
{
	using UE::CoreUObject::Private::FPropertyValueOps;

	// One key/value pair of a generated metadata list. An FMetaDataList is a braced list of these,
	// so the generated files can write the pairs inline in each call.
	struct FMetaDataPairParam
	{
		const TCHAR* Key;
		const TCHAR* Value;
	};

	// One enumerator as the generated files spell it for ConstructEnum: its name text and its
	// numeric value.
	struct FEnumeratorParam
	{
		const TCHAR* Name;
		int64 Value;
	};

	using FMetaDataList = std::initializer_list<FMetaDataPairParam>;

	COREUOBJECT_API void AddMetaData(FMetaDataOwner* Field, FMetaDataList MetaData);

	// ------------------------------------------------------------------------------------------
	// Value operations of a C++ type

	template <typename T>
	struct THasEquality
	{
		// True when two const T values can be compared with == and the result converts to bool.
		// FillBasicOps sets Identical only when this holds, so a null Identical means the type has
		// no usable operator==.
		static constexpr bool Value = requires(const T& A, const T& B) {
			{ A == B } -> std::convertible_to<bool>;
		};
	};
	// An array counts as comparable only when its element type is. An array of elements without
	// operator== then gets a null Identical instead of a function that names ==.
	template <typename E, typename A>
	struct THasEquality<TArray<E, A>>
	{
		static constexpr bool Value = THasEquality<E>::Value;
	};
	// Forced false even though TSubclassOf has operator==. That operator compares the filtered
	// Get() results; GetValueOps installs IdenticalObjects for this type instead, which compares
	// the held classes as stored.
	template <typename U>
	struct THasEquality<TSubclassOf<U>>
	{
		static constexpr bool Value = false;
	};
	// Maps are never given an Identical function. GetValueOps adds no object accessors for them
	// either, so a map's Identical stays as FillBasicOps left it.
	template <typename K, typename V>
	struct THasEquality<TMap<K, V>>
	{
		static constexpr bool Value = false;
	};
	// Sets are treated like maps: no Identical is installed for them.
	template <typename E, typename F>
	struct THasEquality<TSet<E, F>>
	{
		static constexpr bool Value = false;
	};

	// Value-initialises a T in raw memory (an int32 becomes 0). Dest must be suitably sized and
	// aligned and must not already hold a live T.
	template <typename T>
	void ConstructValue(void* Dest)
	{
		::new (Dest) T();
	}
	// Runs the destructor only; the memory itself stays owned by whoever supplied Dest.
	template <typename T>
	void DestructValue(void* Dest)
	{
		static_cast<T*>(Dest)->~T();
	}
	// Uses assignment, not construction, so Dest must already hold a constructed T.
	template <typename T>
	void CopyValue(void* Dest, const void* Src)
	{
		*static_cast<T*>(Dest) = *static_cast<const T*>(Src);
	}
	// The bool() conversion lets an == that returns a type convertible to bool still fit the
	// function-pointer signature.
	template <typename T>
	bool IdenticalValue(const void* A, const void* B)
	{
		return bool(*static_cast<const T*>(A) == *static_cast<const T*>(B));
	}
	// Appends to Out rather than replacing it, so callers can build a longer text around the
	// value.
	template <typename T>
	void ExportValue(FString& Out, const void* Value)
	{
		Out += static_cast<const T*>(Value)->ToString();
	}

	// Fills only the operations T supports and leaves the rest as Ops held them. Destruct is
	// always set. Example: for int32 it sets Size 4, Alignment 4, Construct, Destruct, Copy and
	// Identical, but not ExportText, because int32 has no ToString().
	template <typename T>
	void FillBasicOps(FPropertyValueOps& Ops)
	{
		Ops.Size = int32(sizeof(T));
		Ops.Alignment = int32(alignof(T));
		if constexpr (std::is_default_constructible_v<T>)
		{
			Ops.Construct = &ConstructValue<T>;
		}
		Ops.Destruct = &DestructValue<T>;
		if constexpr (std::is_copy_assignable_v<T>)
		{
			Ops.Copy = &CopyValue<T>;
		}
		if constexpr (THasEquality<T>::Value)
		{
			Ops.Identical = &IdenticalValue<T>;
		}
		// ExportText is offered only when a const T has a ToString() whose result converts to
		// FString.
		if constexpr (requires(const T& V) {
						  { V.ToString() } -> std::convertible_to<FString>;
					  })
		{
			Ops.ExportText = &ExportValue<T>;
		}
	}

	/**
	 * Object access for the object-like value types. The pointee type may be incomplete (headers
	 * forward-declare it): UObject is the first base of every object class, so the conversions are
	 * address-preserving.
	 */
	template <typename T>
	struct TObjectAccess
	{
		// Not object-like: GetValueOps skips GetObject and SetObject for such types.
		static constexpr bool bSupported = false;
	};
	template <typename U>
	struct TObjectAccess<U*>
	{
		// Supported only for pointers to class types, so a pointer such as int32* gets no object
		// accessors. Get reads the pointer stored at V and strips its const.
		static constexpr bool bSupported = std::is_class_v<U>;
		static UObject* Get(const void* V) { return reinterpret_cast<UObject*>(const_cast<std::remove_cv_t<U>*>(*static_cast<U* const*>(V))); }
		static void Set(void* V, UObject* O) { *static_cast<U**>(V) = reinterpret_cast<U*>(O); }
	};
	template <typename U>
	struct TObjectAccess<TObjectPtr<U>>
	{
		// Set assigns a raw U* into the TObjectPtr; Get reads the pointer back through Get() and
		// strips its const.
		static constexpr bool bSupported = true;
		static UObject* Get(const void* V)
		{
			return reinterpret_cast<UObject*>(const_cast<std::remove_cv_t<U>*>(static_cast<const TObjectPtr<U>*>(V)->Get()));
		}
		static void Set(void* V, UObject* O) { *static_cast<TObjectPtr<U>*>(V) = reinterpret_cast<U*>(O); }
	};
	template <typename U>
	struct TObjectAccess<TWeakObjectPtr<U>>
	{
		static constexpr bool bSupported = true;
		// Both directions go through the weak pointer's Base member, so reading yields the object
		// that Base.Get() resolves to.
		static UObject* Get(const void* V) { return static_cast<const TWeakObjectPtr<U>*>(V)->Base.Get(); }
		static void Set(void* V, UObject* O) { static_cast<TWeakObjectPtr<U>*>(V)->Base = O; }
	};
	template <typename U>
	struct TObjectAccess<TSubclassOf<U>>
	{
		// Get reads the stored Class directly, not TSubclassOf::Get(), so a class that is not a
		// child of U is still reported. Set goes through Cast<UClass>, so an object that is not a
		// class, or null, stores null.
		static constexpr bool bSupported = true;
		static UObject* Get(const void* V) { return static_cast<const TSubclassOf<U>*>(V)->Class; }
		static void Set(void* V, UObject* O) { static_cast<TSubclassOf<U>*>(V)->Class = Cast<UClass>(O); }
	};
	template <typename U>
	struct TObjectAccess<TScriptInterface<U>>
	{
		// Get returns only the object part of the interface reference.
		static constexpr bool bSupported = true;
		static UObject* Get(const void* V) { return static_cast<const TScriptInterface<U>*>(V)->GetObject(); }
		static void Set(void* V, UObject* O)
		{
			// Without the interface type at hand only the object part can be set.
			static_cast<TScriptInterface<U>*>(V)->SetObject(O);
		}
	};

	// Object-like values compare by the object they refer to. Two weak pointers to the same object
	// are equal even though they are distinct values.
	template <typename T>
	bool IdenticalObjects(const void* A, const void* B)
	{
		return TObjectAccess<T>::Get(A) == TObjectAccess<T>::Get(B);
	}

	// Not a container: GetValueOps adds no container accessors for such types.
	template <typename T>
	struct TContainerAccess
	{
		static constexpr bool bSupported = false;
	};
	template <typename E, typename A>
	struct TContainerAccess<TArray<E, A>>
	{
		static constexpr bool bSupported = true;
		static int32 Num(const void* V) { return static_cast<const TArray<E, A>*>(V)->Num(); }
		// Returns the address of element Index in the array's storage. Index must lie in [0,
		// Num()); nothing here checks it.
		static void* Element(void* V, int32 Index) { return static_cast<TArray<E, A>*>(V)->GetData() + Index; }
		// SetNum grows or shrinks the array to exactly NewNum elements.
		static void Resize(void* V, int32 NewNum) { static_cast<TArray<E, A>*>(V)->SetNum(NewNum); }
	};
	template <typename K, typename V>
	struct TContainerAccess<TMap<K, V>>
	{
		static constexpr bool bSupported = true;
		static int32 Num(const void* Value) { return static_cast<const TMap<K, V>*>(Value)->Num(); }
		static void Empty(void* Value) { static_cast<TMap<K, V>*>(Value)->Empty(); }
		// Returns false and leaves the existing pair untouched when the key is present. Example:
		// for the map {A:1}, AddUnique(A, 2) returns false and A stays 1.
		static bool AddUnique(void* Value, const void* Key, const void* PairValue)
		{
			TMap<K, V>& Map = *static_cast<TMap<K, V>*>(Value);
			if (Map.Contains(*static_cast<const K*>(Key)))
			{
				return false;
			}
			Map.Add(*static_cast<const K*>(Key), *static_cast<const V*>(PairValue));
			return true;
		}
	};
	template <typename E, typename F>
	struct TContainerAccess<TSet<E, F>>
	{
		// Sets expose only their count, so a set's value ops carry ContainerNum and no element or
		// insertion accessors.
		static constexpr bool bSupported = true;
		static int32 Num(const void* Value) { return static_cast<const TSet<E, F>*>(Value)->Num(); }
	};

	// One table per T, built by the lambda on the first call; C++ initialises the function-local
	// static exactly once. Every property of the same C++ type shares the returned pointer. The
	// object-access step runs after FillBasicOps, so its Identical replaces any == based one.
	template <typename T>
	const FPropertyValueOps* GetValueOps()
	{
		static const FPropertyValueOps Ops = []
		{
			FPropertyValueOps Result;
			FillBasicOps<T>(Result);
			if constexpr (TObjectAccess<T>::bSupported)
			{
				Result.GetObject = &TObjectAccess<T>::Get;
				Result.SetObject = &TObjectAccess<T>::Set;
				Result.Identical = &IdenticalObjects<T>;
			}
			if constexpr (TContainerAccess<T>::bSupported)
			{
				Result.ContainerNum = &TContainerAccess<T>::Num;
				// The requires-expression detects whether the access struct has Element. Only the
				// TArray access does, so only arrays get ArrayElement and ArrayResize.
				if constexpr (requires { &TContainerAccess<T>::Element; })
				{
					Result.ArrayElement = &TContainerAccess<T>::Element;
					Result.ArrayResize = &TContainerAccess<T>::Resize;
				}
				// Only the TMap access has AddUnique, so only maps get MapEmpty and MapAddUnique.
				if constexpr (requires { &TContainerAccess<T>::AddUnique; })
				{
					Result.MapEmpty = &TContainerAccess<T>::Empty;
					Result.MapAddUnique = &TContainerAccess<T>::AddUnique;
				}
			}
			return Result;
		}();
		return &Ops;
	}

	/** Value operations of a whole C++ struct (USTRUCTs, function parameter blocks). */
	template <typename T>
	const FStructOpsTable* GetStructOps()
	{
		// Built once per T like GetValueOps, but only the subset of fields that FStructOpsTable
		// has is copied over. Object and container accessors are never carried into a struct
		// table.
		static const FStructOpsTable Ops = []
		{
			FStructOpsTable Result;
			FPropertyValueOps Basic;
			FillBasicOps<T>(Basic);
			Result.Size = Basic.Size;
			Result.Alignment = Basic.Alignment;
			Result.Construct = Basic.Construct;
			Result.Destruct = Basic.Destruct;
			Result.Copy = Basic.Copy;
			Result.Identical = Basic.Identical;
			Result.ExportText = Basic.ExportText;
			return Result;
		}();
		return &Ops;
	}

	// ------------------------------------------------------------------------------------------
	// Property records

	COREUOBJECT_API FString TypeNameFromPrettyFunction(const char* PrettyFunction);

	// __PRETTY_FUNCTION__ is the GCC/Clang text of this function's signature, which includes T's
	// spelled name. Producing it needs no layout of T, so it works for types that are only
	// forward-declared.
	template <typename T>
	const char* PrettyTypeFunction()
	{
		return __PRETTY_FUNCTION__;
	}

	/**
	 * Sets *Slot to the class named by a C++ type (from PrettyTypeFunction<T>(), which works for
	 * incomplete types): "UNoxaCharacter" -> class "NoxaCharacter", "IPersonBase" -> "PersonBase". When
	 * that class is not registered yet, *Slot is filled as soon as it registers.
	 */
	COREUOBJECT_API void ResolveClassByTypeName(UClass** Slot, const char* PrettyTypeFunctionText);

	/** A UScriptStruct for a C++ struct type that has neither StaticStruct() nor TBaseStructure. */
	COREUOBJECT_API UScriptStruct* ConstructOpaqueStruct(const FString& Name, const FStructOpsTable* Ops);

	// One opaque record per T, made on the first call and named from T's spelled type name; later
	// calls return the same pointer.
	template <typename T>
	UScriptStruct* GetOpaqueStruct()
	{
		static UScriptStruct* Struct = ConstructOpaqueStruct(TypeNameFromPrettyFunction(PrettyTypeFunction<T>()), GetStructOps<T>());
		return Struct;
	}

	template <typename T>
	UScriptStruct* GetStructFor()
	{
		if constexpr (requires {
						  { T::StaticStruct() } -> std::convertible_to<UScriptStruct*>;
					  })
		{
			return T::StaticStruct();
		}
		else if constexpr (requires {
							   { TBaseStructure<T>::Get() } -> std::convertible_to<UScriptStruct*>;
						   })
		{
			return TBaseStructure<T>::Get();
		}
		else
		{
			return GetOpaqueStruct<T>();
		}
	}

	// Declared ahead of its definition so the container makers below can recurse into their
	// element, key and value types.
	template <typename T>
	FProperty* MakeProperty(FName Name, UStruct* OwnerStruct, FField* OwnerField, EPropertyFlags Flags, const TCHAR* CppType);

	// Chooses the property class by size and signedness, not by the exact C++ type. Example: uint8
	// gives FByteProperty, int16 gives FInt16Property, and an unsigned 8-byte type gives
	// FUInt64Property.
	template <typename T>
	FNumericProperty* MakeNumericProperty(FName Name, UStruct* OwnerStruct, FField* OwnerField, EPropertyFlags Flags, const TCHAR* CppType)
	{
		const FPropertyValueOps* Ops = GetValueOps<T>();
		if constexpr (std::is_same_v<T, float>)
		{
			return new FFloatProperty(Name, OwnerStruct, OwnerField, Flags, Ops, CppType);
		}
		else if constexpr (std::is_same_v<T, double>)
		{
			return new FDoubleProperty(Name, OwnerStruct, OwnerField, Flags, Ops, CppType);
		}
		else if constexpr (std::is_floating_point_v<T>)
		{
			return new FDoubleProperty(Name, OwnerStruct, OwnerField, Flags, GetValueOps<double>(), CppType);
		}
		else if constexpr (sizeof(T) == 1 && std::is_unsigned_v<T>)
		{
			return new FByteProperty(Name, OwnerStruct, OwnerField, Flags, Ops, CppType);
		}
		else if constexpr (sizeof(T) == 1)
		{
			return new FInt8Property(Name, OwnerStruct, OwnerField, Flags, Ops, CppType);
		}
		else if constexpr (sizeof(T) == 2 && std::is_unsigned_v<T>)
		{
			return new FUInt16Property(Name, OwnerStruct, OwnerField, Flags, Ops, CppType);
		}
		else if constexpr (sizeof(T) == 2)
		{
			return new FInt16Property(Name, OwnerStruct, OwnerField, Flags, Ops, CppType);
		}
		else if constexpr (sizeof(T) == 4 && std::is_unsigned_v<T>)
		{
			return new FUInt32Property(Name, OwnerStruct, OwnerField, Flags, Ops, CppType);
		}
		else if constexpr (sizeof(T) == 4)
		{
			return new FIntProperty(Name, OwnerStruct, OwnerField, Flags, Ops, CppType);
		}
		else if constexpr (std::is_unsigned_v<T>)
		{
			return new FUInt64Property(Name, OwnerStruct, OwnerField, Flags, Ops, CppType);
		}
		else
		{
			return new FInt64Property(Name, OwnerStruct, OwnerField, Flags, Ops, CppType);
		}
	}

	// Picks the property kind from T in a fixed order. bool must be tested before the integral
	// types, enums before classes, and TEnumAsByte and delegates before the general struct case,
	// because each of those is also matched by a later test.
	template <typename T>
	struct TPropertyMaker
	{
		static FProperty* Make(FName Name, UStruct* OwnerStruct, FField* OwnerField, EPropertyFlags Flags, const TCHAR* CppType)
		{
			const FPropertyValueOps* Ops = GetValueOps<T>();
			if constexpr (std::is_same_v<T, bool>)
			{
				return new FBoolProperty(Name, OwnerStruct, OwnerField, Flags, Ops, CppType);
			}
			else if constexpr (std::is_integral_v<T> || std::is_floating_point_v<T>)
			{
				return MakeNumericProperty<T>(Name, OwnerStruct, OwnerField, Flags, CppType);
			}
			else if constexpr (std::is_enum_v<T>)
			{
				// An enum property carries a numeric inner property for its underlying type. The
				// inner has the same name, no owner struct, the enum property as its owner field
				// and no C++ type. Example: enum class E : uint8 gives an FEnumProperty whose
				// inner is an FByteProperty.
				FEnumProperty* Property = new FEnumProperty(Name, OwnerStruct, OwnerField, Flags, Ops, CppType);
				Property->Enum = StaticEnum<T>();
				Property->UnderlyingProp = MakeNumericProperty<std::underlying_type_t<T>>(Name, nullptr, Property, Flags, TEXT(""));
				return Property;
			}
			else if constexpr (std::is_same_v<T, FString>)
			{
				return new FStrProperty(Name, OwnerStruct, OwnerField, Flags, Ops, CppType);
			}
			else if constexpr (std::is_same_v<T, FName>)
			{
				return new FNameProperty(Name, OwnerStruct, OwnerField, Flags, Ops, CppType);
			}
			else if constexpr (std::is_pointer_v<T>)
			{
				// A reflected pointer always names an object class (which may be only forward-declared here).
				using FPointee = std::remove_cv_t<std::remove_pointer_t<T>>;
				// A UClass* member becomes a class property whose meta-class is UObject, so it
				// accepts any class.
				if constexpr (std::is_same_v<FPointee, UClass>)
				{
					FClassProperty* Property = new FClassProperty(Name, OwnerStruct, OwnerField, Flags, Ops, CppType);
					Property->PropertyClass = UClass::StaticClass();
					Property->MetaClass = UObject::StaticClass();
					return Property;
				}
				else if constexpr (std::is_class_v<FPointee>)
				{
					FObjectProperty* Property = new FObjectProperty(Name, OwnerStruct, OwnerField, Flags, Ops, CppType);
					// PropertyClass may still be null here and is filled in once the named class
					// registers.
					ResolveClassByTypeName(&Property->PropertyClass, PrettyTypeFunction<FPointee>());
					return Property;
				}
				else
				{
					// A pointer to a non-class type gets a plain FProperty with no object
					// semantics.
					return new FProperty(Name, OwnerStruct, OwnerField, Flags, Ops, CppType);
				}
			}
			else if constexpr (requires { typename T::EnumType; } && sizeof(T) == 1)
			{
				// TEnumAsByte<E>
				FByteProperty* Property = new FByteProperty(Name, OwnerStruct, OwnerField, Flags, Ops, CppType);
				// The byte property records which enum its values belong to.
				Property->Enum = StaticEnum<typename T::EnumType>();
				return Property;
			}
			else if constexpr (std::is_base_of_v<FMulticastScriptDelegate, T>)
			{
				FMulticastInlineDelegateProperty* Property = new FMulticastInlineDelegateProperty(Name, OwnerStruct, OwnerField, Flags, Ops, CppType);
				if constexpr (requires { T::StaticDelegateName(); })
				{
					const FString TypeName(T::StaticDelegateName());
					// Mid(1) drops the leading F of the delegate type's name. Example: "FOnHit"
					// becomes "OnHit__DelegateSignature", matching how signatures are registered.
					Property->SignatureFunctionName = TypeName.Mid(1) + TEXT("__DelegateSignature");
				}
				return Property;
			}
			else if constexpr (std::is_class_v<T>)
			{
				FStructProperty* Property = new FStructProperty(Name, OwnerStruct, OwnerField, Flags, Ops, CppType);
				// Any other class type is a struct property, whose record comes from GetStructFor.
				Property->Struct = GetStructFor<T>();
				return Property;
			}
			else
			{
				return new FProperty(Name, OwnerStruct, OwnerField, Flags, Ops, CppType);
			}
		}
	};

	template <typename U>
	struct TPropertyMaker<TObjectPtr<U>>
	{
		static FProperty* Make(FName Name, UStruct* OwnerStruct, FField* OwnerField, EPropertyFlags Flags, const TCHAR* CppType)
		{
			using FPointee = std::remove_cv_t<U>;
			if constexpr (std::is_same_v<FPointee, UClass>)
			{
				// Unlike a raw UClass* member, the TObjectPtr form also carries
				// CPF_UObjectWrapper.
				FClassProperty* Property = new FClassProperty(Name, OwnerStruct, OwnerField, Flags | CPF_UObjectWrapper, GetValueOps<TObjectPtr<U>>(), CppType);
				Property->PropertyClass = UClass::StaticClass();
				Property->MetaClass = UObject::StaticClass();
				return Property;
			}
			else
			{
				FObjectProperty* Property = new FObjectProperty(Name, OwnerStruct, OwnerField, Flags | CPF_UObjectWrapper, GetValueOps<TObjectPtr<U>>(), CppType);
				ResolveClassByTypeName(&Property->PropertyClass, PrettyTypeFunction<FPointee>());
				return Property;
			}
		}
	};

	template <typename U>
	struct TPropertyMaker<TWeakObjectPtr<U>>
	{
		static FProperty* Make(FName Name, UStruct* OwnerStruct, FField* OwnerField, EPropertyFlags Flags, const TCHAR* CppType)
		{
			FWeakObjectProperty* Property = new FWeakObjectProperty(Name, OwnerStruct, OwnerField, Flags, GetValueOps<TWeakObjectPtr<U>>(), CppType);
			ResolveClassByTypeName(&Property->PropertyClass, PrettyTypeFunction<std::remove_cv_t<U>>());
			return Property;
		}
	};

	template <typename U>
	struct TPropertyMaker<TSubclassOf<U>>
	{
		static FProperty* Make(FName Name, UStruct* OwnerStruct, FField* OwnerField, EPropertyFlags Flags, const TCHAR* CppType)
		{
			// The property's own class is UClass; the restriction to U is recorded as MetaClass,
			// which may be resolved later.
			FClassProperty* Property = new FClassProperty(Name, OwnerStruct, OwnerField, Flags | CPF_UObjectWrapper, GetValueOps<TSubclassOf<U>>(), CppType);
			Property->PropertyClass = UClass::StaticClass();
			ResolveClassByTypeName(&Property->MetaClass, PrettyTypeFunction<std::remove_cv_t<U>>());
			return Property;
		}
	};

	template <typename U>
	struct TPropertyMaker<TScriptInterface<U>>
	{
		static FProperty* Make(FName Name, UStruct* OwnerStruct, FField* OwnerField, EPropertyFlags Flags, const TCHAR* CppType)
		{
			FInterfaceProperty* Property = new FInterfaceProperty(Name, OwnerStruct, OwnerField, Flags | CPF_UObjectWrapper, GetValueOps<TScriptInterface<U>>(), CppType);
			// InterfaceClass is resolved from U's spelled name, so "IPersonBase" maps to the class
			// "PersonBase".
			ResolveClassByTypeName(&Property->InterfaceClass, PrettyTypeFunction<std::remove_cv_t<U>>());
			return Property;
		}
	};

	template <typename E, typename A>
	struct TPropertyMaker<TArray<E, A>>
	{
		static FProperty* Make(FName Name, UStruct* OwnerStruct, FField* OwnerField, EPropertyFlags Flags, const TCHAR* CppType)
		{
			FArrayProperty* Property = new FArrayProperty(Name, OwnerStruct, OwnerField, Flags, GetValueOps<TArray<E, A>>(), CppType);
			// The inner property shares the array's name and keeps only the edit and
			// blueprint-visibility bits. Example: CPF_Edit | CPF_SaveGame on the array leaves only
			// CPF_Edit on the inner.
			Property->Inner = MakeProperty<E>(Name, nullptr, Property, Flags & (CPF_Edit | CPF_BlueprintVisible | CPF_BlueprintReadOnly), TEXT(""));
			return Property;
		}
	};

	template <typename E, typename F>
	struct TPropertyMaker<TSet<E, F>>
	{
		static FProperty* Make(FName Name, UStruct* OwnerStruct, FField* OwnerField, EPropertyFlags Flags, const TCHAR* CppType)
		{
			FSetProperty* Property = new FSetProperty(Name, OwnerStruct, OwnerField, Flags, GetValueOps<TSet<E, F>>(), CppType);
			// The set's element property keeps the set's name and gets no flags.
			Property->ElementProp = MakeProperty<E>(Name, nullptr, Property, CPF_None, TEXT(""));
			return Property;
		}
	};

	template <typename K, typename V>
	struct TPropertyMaker<TMap<K, V>>
	{
		static FProperty* Make(FName Name, UStruct* OwnerStruct, FField* OwnerField, EPropertyFlags Flags, const TCHAR* CppType)
		{
			FMapProperty* Property = new FMapProperty(Name, OwnerStruct, OwnerField, Flags, GetValueOps<TMap<K, V>>(), CppType);
			// The key property is named "<Name>_Key" and the value property keeps Name. Example:
			// "Scores" gives "Scores_Key" and "Scores".
			Property->KeyProp = MakeProperty<K>(FName(*(Name.ToString() + TEXT("_Key"))), nullptr, Property, CPF_None, TEXT(""));
			Property->ValueProp = MakeProperty<V>(Name, nullptr, Property, CPF_None, TEXT(""));
			return Property;
		}
	};

	template <typename T>
	FProperty* MakeProperty(FName Name, UStruct* OwnerStruct, FField* OwnerField, EPropertyFlags Flags, const TCHAR* CppType)
	{
		// Removing const and volatile lets a const member reach the same specialisations as the
		// plain type.
		return TPropertyMaker<std::remove_cv_t<T>>::Make(Name, OwnerStruct, OwnerField, Flags, CppType);
	}

	COREUOBJECT_API void FinishProperty(UStruct* Owner, FProperty* Property, int32 Offset, int32 ArrayDim, FMetaDataList MetaData);

	/** Adds a property of C++ type T (for a C array member, its element type and ArrayDim) at Offset in Owner. */
	template <typename T>
	FProperty* AddProperty(UStruct* Owner, const TCHAR* Name, size_t Offset, EPropertyFlags Flags, const TCHAR* CppType, FMetaDataList MetaData = {})
	{
		using FElement = std::remove_all_extents_t<T>;
		// Multi-dimensional C arrays are flattened. Example: for int32[3][2], FElement is int32
		// and ArrayDim is 24 / 4 = 6.
		const int32 ArrayDim = std::is_array_v<T> ? int32(sizeof(T) / sizeof(FElement)) : 1;
		FProperty* Property = MakeProperty<FElement>(FName(Name), Owner, nullptr, Flags, CppType);
		FinishProperty(Owner, Property, int32(Offset), ArrayDim, MetaData);
		return Property;
	}

	/** A bool bitfield member, read and written through the given functions. */
	COREUOBJECT_API FProperty* AddBitfieldBoolProperty(UStruct* Owner, const TCHAR* Name, bool (*Getter)(const void*), void (*Setter)(void*, bool),
		EPropertyFlags Flags, const TCHAR* CppType, FMetaDataList MetaData = {});

	// ------------------------------------------------------------------------------------------
	// Types, functions and registration

	/** A reflected function of Owner; ParmsOps describe its parameter block. Add its parameters, then LinkFunction. */
	COREUOBJECT_API UFunction* AddFunction(UClass* Owner, const TCHAR* Name, EFunctionFlags Flags, FNativeFuncPtr Func, const FStructOpsTable* ParmsOps,
		FMetaDataList MetaData = {});
	COREUOBJECT_API void LinkFunction(UFunction* Function);

	COREUOBJECT_API void AddImplementedInterface(UClass* Class, UClass* InterfaceClass, void* (*GetInterfaceAddress)(UObject*), bool bImplementedByK2);
	COREUOBJECT_API void SetClassConfigName(UClass* Class, const TCHAR* ConfigName);

	/** Builds a struct record into Out (assigned first, then super struct, properties through BuildFn, package). */
	COREUOBJECT_API void ConstructScriptStruct(UScriptStruct*& Out, const TCHAR* PackageName, const TCHAR* Name, UScriptStruct* (*SuperFn)(),
		const FStructOpsTable* Ops, EStructFlags Flags, void (*BuildFn)(UScriptStruct*));

	COREUOBJECT_API void ConstructEnum(UEnum*& Out, const TCHAR* PackageName, const TCHAR* Name, const TCHAR* CppType, UEnum::ECppForm CppForm,
		std::initializer_list<FEnumeratorParam> Enumerators, EEnumFlags Flags, void (*BuildFn)(UEnum*));

	/** A delegate signature; OuterClassFn null: package level. */
	COREUOBJECT_API void ConstructDelegateSignature(UFunction*& Out, const TCHAR* PackageName, UClass* (*OuterClassFn)(), const TCHAR* Name,
		EFunctionFlags Flags, const FStructOpsTable* ParmsOps, void (*BuildFn)(UFunction*));

	/** Records that the header's types were registered into the package (in registration order). */
	COREUOBJECT_API void RegisterCompiledInHeader(const TCHAR* PackageName, const TCHAR* HeaderName);

	/** Static registrar of enums, structs and delegate signatures: calls the accessor once at static initialisation. */
	struct FRegisterCompiledInObject
	{
		// The constructor runs the accessor immediately, so a namespace-scope instance registers
		// during static initialisation. The order across translation units is unspecified by C++.
		template <typename FunctionType>
		explicit FRegisterCompiledInObject(FunctionType Function)
		{
			Function();
		}
	};
} // namespace UE::CoreUObject::CodeGen
