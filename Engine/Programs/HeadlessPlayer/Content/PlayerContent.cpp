/*
 * Registers the asset factories of the player's content: the mannequin's two rig-built assets, and
 * a marker material that is a new UMaterial in its own package each time its factory runs.
 */
#include "PlayerContent.h"

#include "MannequinRig.h"
#include "Materials/Material.h"
#include "UObject/ObjectTestHooks.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace NoxaPlayerContent
{
	void RegisterPlayerContent(const FString& ContentDir)
	{
		RegisterMannequinAssets(ContentDir);
		UE::CoreUObject::StandIn::RegisterAssetFactory(TEXT("/Game/Materials/MarkerMaterial"), [](const TCHAR*) {
			return static_cast<UObject*>(NewObject<UMaterial>(CreatePackage(TEXT("/Game/Materials/MarkerMaterial")), TEXT("MarkerMaterial")));
		});
	}
}
