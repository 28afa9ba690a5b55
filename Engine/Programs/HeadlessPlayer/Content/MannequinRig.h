// The mannequin rig: a readable text file under Content/ (Content/Characters/Mannequin.rig) turned
// into the skeletal mesh and the bone mapping the mannequin character loads, as an editor imports a
// mesh asset and a mapping asset.
#pragma once

#include "CoreMinimal.h"

class UNodeMappingContainer;
class UObject;
class USkeletalMesh;

namespace NoxaPlayerContent
{
	/** The assets' object paths, for LoadObject. */
	inline constexpr const TCHAR* MannequinMeshPath = TEXT("/Game/Characters/Mannequin.Mannequin");
	inline constexpr const TCHAR* MannequinMappingPath = TEXT("/Game/Characters/MannequinMapping.MannequinMapping");

	/** The rig file below a content folder. */
	FString GetMannequinRigPath(const FString& ContentDir);

	/** One bone of a rig file: its name, its parent's (None for the root) and its rest location. */
	struct FRigBone
	{
		FName Name;
		FName Parent;
		FVector Location = FVector::ZeroVector;
	};

	/** Reads a rig file; false, with the file, line and reason in OutError, at the first bad line. */
	bool ReadRigFile(const FString& Path, TArray<FRigBone>& OutBones, FString& OutError);

	/** A skeletal mesh whose reference pose is the rig's rest pose (rotations as the file explains). */
	USkeletalMesh* MakeRigMesh(UObject* Outer, FName Name, const TArray<FRigBone>& Bones);
	/** A mapping that gives every bone of the rig its own name as the canonical name. */
	UNodeMappingContainer* MakeRigMapping(UObject* Outer, FName Name, const TArray<FRigBone>& Bones);

	/**
	 * Makes LoadObject of the two asset paths above build them from the rig file of ContentDir (read
	 * when first loaded; a rig that cannot be read is logged and leaves the assets missing).
	 */
	void RegisterMannequinAssets(const FString& ContentDir);
}
