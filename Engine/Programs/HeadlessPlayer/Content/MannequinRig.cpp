/*
 * Turns a text rig into two assets: a skeletal mesh whose reference pose is the rig's rest pose,
 * and an identity bone mapping. The rig has one bone per line, given as name, parent and location.
 * Each asset is built when its package is loaded through a registered factory. ReadRigFile checks
 * each line as it comes, so later steps may assume that the first bone is the only root and that
 * every parent comes before its children. RestRotations aims each bone at its first listed child,
 * and MakeRigMesh stores each rest transform relative to its parent's.
 */
#include "MannequinRig.h"

#include "Animation/NodeMappingContainer.h"
#include "Engine/SkeletalMesh.h"
#include "Logging/LogMacros.h"
#include "Math/Transform.h"
#include "Misc/Paths.h"
#include "UObject/ObjectTestHooks.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <fstream>
#include <sstream>
#include <string>

DEFINE_LOG_CATEGORY_STATIC(LogNoxaPlayerContent, Log, All);

namespace NoxaPlayerContent
{
	namespace
	{
		FString LineError(const FString& Path, int32 LineNumber, const FString& Reason)
		{
			return FString::Printf(TEXT("%s:%d: %s"), *Path, LineNumber, *Reason);
		}

		/** One bone from the words of a line: name, parent (- for none), X, Y, Z. */
		bool ParseBone(const std::string& Line, FRigBone& OutBone)
		{
			std::istringstream Words(Line);
			std::string Name, Parent, Extra;
			double X = 0, Y = 0, Z = 0;
			// A sixth word makes the second extraction succeed, which fails the line; a missing or
			// non-numeric coordinate makes the first extraction fail.
			if (!(Words >> Name >> Parent >> X >> Y >> Z) || (Words >> Extra))
			{
				return false;
			}
			OutBone.Name = FName(UTF8_TO_TCHAR(Name.c_str()));
			OutBone.Parent = Parent == "-" ? NAME_None : FName(UTF8_TO_TCHAR(Parent.c_str()));
			OutBone.Location = FVector(X, Y, Z);
			return true;
		}

		int32 IndexOfBone(const TArray<FRigBone>& Bones, FName Name)
		{
			return Bones.IndexOfByPredicate([Name](const FRigBone& Bone) { return Bone.Name == Name; });
		}

		/** Why Bone cannot follow Bones, or empty when it can. */
		FString CheckPlacement(const TArray<FRigBone>& Bones, const FRigBone& Bone)
		{
			if (IndexOfBone(Bones, Bone.Name) != INDEX_NONE)
			{
				return FString::Printf(TEXT("bone %s is listed twice"), *Bone.Name.ToString());
			}
			// This is true exactly when the first bone has a parent or a later bone has none.
			if (Bone.Parent.IsNone() != Bones.IsEmpty())
			{
				return Bones.IsEmpty() ? FString(TEXT("the first bone must be the root (parent -)")) : FString(TEXT("only the first bone may be a root"));
			}
			// This parent-before-child order lets RestRotations and MakeRigMesh read a parent's
			// entry by index.
			if (!Bone.Parent.IsNone() && IndexOfBone(Bones, Bone.Parent) == INDEX_NONE)
			{
				return FString::Printf(TEXT("the parent %s of %s is not listed before it"), *Bone.Parent.ToString(), *Bone.Name.ToString());
			}
			return FString();
		}

		/** A bone pointing along Along: X along it, Z forward (or up) made square to it. */
		FQuat PointingRotation(const FVector& Along)
		{
			const FVector X = Along.GetSafeNormal();
			// When X is near vertical (|X.Z| above 1/√2, within 45 degrees of up), world up lies
			// too close to X, so world X becomes the reference; for example, X=(0,0,1) takes
			// (1,0,0).
			const FVector Reference = FMath::Abs(X.Z) > UE_DOUBLE_INV_SQRT_2 ? FVector(1, 0, 0) : FVector(0, 0, 1);
			// Removing X's share of the reference leaves a Z that is square to X.
			const FVector Z = (Reference - X * (Reference | X)).GetSafeNormal();
			// Z ^ X gives the Y axis; for X=(1,0,0) and Z=(0,0,1) this is (0,1,0), and the
			// rotation is the identity.
			return FTransform(X, Z ^ X, Z, FVector::ZeroVector).GetRotation();
		}

		/** Each bone's rest rotation in the character's space, by index. */
		TArray<FQuat> RestRotations(const TArray<FRigBone>& Bones)
		{
			TArray<FQuat> Rotations;
			for (int32 Index = 0; Index < Bones.Num(); ++Index)
			{
				const FName Name = Bones[Index].Name;
				// Only the first listed child counts, so a bone with several children points at
				// its earliest child.
				const int32 Child = Bones.IndexOfByPredicate([Name](const FRigBone& Bone) { return Bone.Parent == Name; });
				const int32 Parent = IndexOfBone(Bones, Bones[Index].Parent);
				if (Parent == INDEX_NONE)
				{
					Rotations.Add(FQuat::Identity);
				}
				else if (Child != INDEX_NONE)
				{
					Rotations.Add(PointingRotation(Bones[Child].Location - Bones[Index].Location));
				}
				else
				{
					// A leaf copies its parent's rotation, which is already in Rotations because
					// parents come first.
					Rotations.Add(Rotations[Parent]);
				}
			}
			return Rotations;
		}

		/** The object LoadObject asks for, built from the rig of ContentDir; null after logging why not. */
		UObject* LoadRigAsset(const FString& ContentDir, const FString& PackagePath, bool bMapping)
		{
			TArray<FRigBone> Bones;
			FString Error;
			// Each factory call reads the file again.
			if (!ReadRigFile(GetMannequinRigPath(ContentDir), Bones, Error))
			{
				UE_LOG(LogNoxaPlayerContent, Error, TEXT("Cannot read the mannequin rig: %s"), *Error);
				return nullptr;
			}
			UPackage* Package = CreatePackage(*PackagePath);
			// The object is named after the last path segment, so /Game/Characters/Mannequin gives
			// Mannequin; when there is no slash, Find's -1 plus 1 keeps the whole path.
			const FName Name(*PackagePath.Mid(PackagePath.Find(TEXT("/"), ESearchCase::CaseSensitive, ESearchDir::FromEnd) + 1));
			return bMapping ? static_cast<UObject*>(MakeRigMapping(Package, Name, Bones)) : static_cast<UObject*>(MakeRigMesh(Package, Name, Bones));
		}

		/** "/Game/Characters/Mannequin" of "/Game/Characters/Mannequin.Mannequin". */
		FString PackageOf(const TCHAR* ObjectPath)
		{
			const FString Path(ObjectPath);
			int32 Dot = INDEX_NONE;
			return Path.FindChar(TEXT('.'), Dot) ? Path.Left(Dot) : Path;
		}
	}

	FString GetMannequinRigPath(const FString& ContentDir)
	{
		return FPaths::Combine(ContentDir, TEXT("Characters/Mannequin.rig"));
	}

	bool ReadRigFile(const FString& Path, TArray<FRigBone>& OutBones, FString& OutError)
	{
		// The array is cleared first, so a failed read leaves only the bones listed before the bad
		// line.
		OutBones.Reset();
		std::ifstream Input(TCHAR_TO_UTF8(*Path));
		if (!Input)
		{
			OutError = FString::Printf(TEXT("%s: cannot open the file"), *Path);
			return false;
		}
		std::string Line;
		for (int32 LineNumber = 1; std::getline(Input, Line); ++LineNumber)
		{
			// Blank lines and # lines are skipped but still counted, which keeps error line
			// numbers true to the file.
			const std::size_t First = Line.find_first_not_of(" \t\r");
			if (First == std::string::npos || Line[First] == '#')
			{
				continue;
			}
			FRigBone Bone;
			if (!ParseBone(Line, Bone))
			{
				OutError = LineError(Path, LineNumber, TEXT("expected: name parent X Y Z"));
				return false;
			}
			const FString Placement = CheckPlacement(OutBones, Bone);
			if (!Placement.IsEmpty())
			{
				OutError = LineError(Path, LineNumber, Placement);
				return false;
			}
			OutBones.Add(Bone);
		}
		// A file holding only comments and blank lines is refused.
		if (OutBones.IsEmpty())
		{
			OutError = FString::Printf(TEXT("%s: no bones"), *Path);
			return false;
		}
		return true;
	}

	USkeletalMesh* MakeRigMesh(UObject* Outer, FName Name, const TArray<FRigBone>& Bones)
	{
		const TArray<FQuat> Rotations = RestRotations(Bones);
		USkeletalMesh* Mesh = NewObject<USkeletalMesh>(Outer, Name);
		FReferenceSkeleton& Skeleton = Mesh->GetRefSkeletonForEditing();
		for (int32 Index = 0; Index < Bones.Num(); ++Index)
		{
			const FTransform Rest(Rotations[Index], Bones[Index].Location);
			const int32 Parent = IndexOfBone(Bones, Bones[Index].Parent);
			// The root keeps its character-space pose, and every other bone is stored relative to
			// its parent's; for example, an unrotated bone at (0,0,100) under an unrotated parent
			// at (0,0,90) is stored as (0,0,10).
			const FTransform BoneSpace = Parent == INDEX_NONE ? Rest : Rest.GetRelativeTransform(FTransform(Rotations[Parent], Bones[Parent].Location));
			Skeleton.Add(Bones[Index].Name, Bones[Index].Parent, BoneSpace);
		}
		return Mesh;
	}

	UNodeMappingContainer* MakeRigMapping(UObject* Outer, FName Name, const TArray<FRigBone>& Bones)
	{
		UNodeMappingContainer* Mapping = NewObject<UNodeMappingContainer>(Outer, Name);
		for (const FRigBone& Bone : Bones)
		{
			Mapping->AddMapping(Bone.Name, Bone.Name);
		}
		return Mapping;
	}

	void RegisterMannequinAssets(const FString& ContentDir)
	{
		const FString MeshPackage = PackageOf(MannequinMeshPath);
		const FString MappingPackage = PackageOf(MannequinMappingPath);
		// The lambdas copy ContentDir and the package path, so they outlive this call, and they
		// ignore the path they are given.
		UE::CoreUObject::StandIn::RegisterAssetFactory(*MeshPackage,
			[ContentDir, MeshPackage](const TCHAR*) { return LoadRigAsset(ContentDir, MeshPackage, false); });
		UE::CoreUObject::StandIn::RegisterAssetFactory(*MappingPackage,
			[ContentDir, MappingPackage](const TCHAR*) { return LoadRigAsset(ContentDir, MappingPackage, true); });
	}
}
