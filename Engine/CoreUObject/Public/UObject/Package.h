// UPackage: the outermost object; "/Script/<Module>" packages hold a module's reflected types.
//
// A compiled-in package lists its classes, structs, enums and delegate signatures as the objects
// whose outer it is (GetObjectsWithOuter), plus the class default objects ("Default__<Class>").
#pragma once

#include "UObject/Object.h"
#include "Containers/Array.h"

class COREUOBJECT_API UPackage : public UObject
{
	DECLARE_CLASS(UPackage, UObject, CLASS_None, CASTCLASS_UPackage, TEXT("/Script/CoreUObject"), COREUOBJECT_API)

public:
	UPackage() = default;

	EPackageFlags GetPackageFlags() const { return PackageFlags; }
	void SetPackageFlags(EPackageFlags NewFlags) { PackageFlags |= NewFlags; }
	void ClearPackageFlags(EPackageFlags NewFlags) { PackageFlags &= ~NewFlags; }
	bool HasAnyPackageFlags(EPackageFlags FlagsToCheck) const { return (PackageFlags & FlagsToCheck) != 0; }
	bool HasAllPackageFlags(EPackageFlags FlagsToCheck) const { return (PackageFlags & FlagsToCheck) == FlagsToCheck; }

	/** Stand-in: the reflected headers whose records were registered into this package, in registration order. */
	const TArray<FString>& GetCompiledInHeaders() const { return CompiledInHeaders; }
	void AddCompiledInHeader(const FString& HeaderName) { CompiledInHeaders.AddUnique(HeaderName); }

private:
	EPackageFlags PackageFlags = PKG_None;
	TArray<FString> CompiledInHeaders;
};
