// The assets the headless player's content offers to LoadObject, as a project's content folder
// would hold them: the mannequin's mesh and bone mapping (from Content/Characters/Mannequin.rig) and
// a material for tracked markers.
#pragma once

#include "CoreMinimal.h"

namespace NoxaPlayerContent
{
	/** The marker material's object path (an opaque material). */
	inline constexpr const TCHAR* MarkerMaterialPath = TEXT("/Game/Materials/MarkerMaterial.MarkerMaterial");

	/** Makes LoadObject find every asset of the player's content, read from ContentDir where they have data. */
	void RegisterPlayerContent(const FString& ContentDir);
}
