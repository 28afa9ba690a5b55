/*
 * Answers requests phrased in another engine's terms with Unreal calls: the SDK host actor, the
 * main camera, named colours, unique actor names and material colours. The main camera lives in
 * two function-local weak pointers that UpdateCameraCache refreshes on each call. It tries the
 * view target pawn's camera first, then keeps a still-live cached pair, then scans the world.
 * Colour setting maps the parameter name, then writes it into a dynamic material instance per
 * slot. That instance is taken from a static list of instances made here, or created and assigned
 * when the slot holds any other material. All of this state is static and no lock guards it.
 */
#include "Utilities/UnityAdapter.h"

#include "Camera/CameraComponent.h"
#include "Camera/PlayerCameraManager.h"
#include "Components/PrimitiveComponent.h"
#include "Engine/Engine.h"
#include "GameFramework/PlayerController.h"
#include "Kismet/GameplayStatics.h"
#include "Materials/MaterialInstanceDynamic.h"
#include "NoxaUnrealSDK.h"
#include "Utilities/ByteFieldCodecs.h"

namespace
{
	/** The first actor's camera of the world that may serve as main camera (with an XR system, only one locked to it). */
	UCameraComponent* FindWorldCamera(const UWorld* world, bool bHasXRSystem)
	{
		// Every actor of the world is scanned on each call, in the order GetAllActorsOfClass gives
		// them.
		TArray<AActor*> actors;
		UGameplayStatics::GetAllActorsOfClass(world, AActor::StaticClass(), actors);
		for (const AActor* actor : actors)
		{
			UCameraComponent* camera = actor->FindComponentByClass<UCameraComponent>();
			// Without an XR system any camera qualifies; with one, only a camera with bLockToHmd
			// set.
			if (camera && (!bHasXRSystem || camera->bLockToHmd))
			{
				return camera;
			}
		}
		return nullptr;
	}

	bool IsLivePair(const TWeakObjectPtr<AActor>& actor, const TWeakObjectPtr<UCameraComponent>& camera)
	{
		return actor.IsValid() && camera.IsValid();
	}

	void UpdateCameraCache(APlayerCameraManager* cameraManager, const UWorld* world, TWeakObjectPtr<AActor>& cachedActor,
		TWeakObjectPtr<UCameraComponent>& cachedCamera)
	{
		const bool bHasXRSystem = GEngine && GEngine->XRSystem.IsValid();
		// A view target pawn replaces the cache every call, even when it has no camera. That
		// leaves the pair dead, so the world scan below takes over.
		if (APawn* pawn = cameraManager->GetViewTargetPawn())
		{
			cachedActor = pawn;
			cachedCamera = pawn->FindComponentByClass<UCameraComponent>();
		}
		// When there is no view target pawn, a cached pair that is still live is kept and no scan
		// runs.
		if (!IsLivePair(cachedActor, cachedCamera))
		{
			if (UCameraComponent* found = FindWorldCamera(world, bHasXRSystem))
			{
				cachedCamera = found;
				// Taking the actor from the camera's owner keeps the pair consistent.
				cachedActor = found->GetOwner();
			}
		}
		if (!IsLivePair(cachedActor, cachedCamera))
		{
			// Without this reset a live actor with a dead or null camera would still be returned
			// by GetMainCamera.
			cachedActor.Reset();
			cachedCamera.Reset();
		}
	}

	// Keys are lower case to match the ToLower in GetColorByName. Components are stored as
	// written, with alpha 1. Aqua and cyan, fuchsia and magenta, and both grey spellings hold
	// equal values.
	TMap<FString, FLinearColor> MakeColorTable()
	{
		TMap<FString, FLinearColor> table;
		table.Add(TEXT("white"), FLinearColor::White);
		table.Add(TEXT("gray"), FLinearColor::Gray);
		table.Add(TEXT("black"), FLinearColor::Black);
		table.Add(TEXT("red"), FLinearColor::Red);
		table.Add(TEXT("yellow"), FLinearColor::Yellow);
		// "lime" is full green, while "green" below is half green.
		table.Add(TEXT("lime"), FLinearColor::Green);
		table.Add(TEXT("blue"), FLinearColor::Blue);
		table.Add(TEXT("silver"), FLinearColor(0.75f, 0.75f, 0.75f));
		table.Add(TEXT("maroon"), FLinearColor(0.5f, 0.0f, 0.0f));
		table.Add(TEXT("olive"), FLinearColor(0.5f, 0.5f, 0.0f));
		table.Add(TEXT("green"), FLinearColor(0.0f, 0.5f, 0.0f));
		table.Add(TEXT("aqua"), FLinearColor(0.0f, 1.0f, 1.0f));
		table.Add(TEXT("teal"), FLinearColor(0.0f, 0.5f, 0.5f));
		table.Add(TEXT("navy"), FLinearColor(0.0f, 0.0f, 0.5f));
		table.Add(TEXT("fuchsia"), FLinearColor(1.0f, 0.0f, 1.0f));
		table.Add(TEXT("purple"), FLinearColor(0.5f, 0.0f, 0.5f));
		table.Add(TEXT("orange"), FLinearColor(1.0f, 0.647f, 0.0f));
		table.Add(TEXT("pink"), FLinearColor(1.0f, 0.753f, 0.796f));
		table.Add(TEXT("gold"), FLinearColor(1.0f, 0.843f, 0.0f));
		table.Add(TEXT("beige"), FLinearColor(0.96f, 0.96f, 0.86f));
		table.Add(TEXT("brown"), FLinearColor(0.65f, 0.16f, 0.16f));
		table.Add(TEXT("coral"), FLinearColor(1.0f, 0.5f, 0.31f));
		table.Add(TEXT("cyan"), FLinearColor(0.0f, 1.0f, 1.0f));
		table.Add(TEXT("indigo"), FLinearColor(0.29f, 0.0f, 0.51f));
		table.Add(TEXT("ivory"), FLinearColor(1.0f, 1.0f, 0.94f));
		table.Add(TEXT("khaki"), FLinearColor(0.94f, 0.9f, 0.55f));
		table.Add(TEXT("lavender"), FLinearColor(0.9f, 0.9f, 0.98f));
		table.Add(TEXT("lightblue"), FLinearColor(0.678f, 0.847f, 0.902f));
		table.Add(TEXT("lightyellow"), FLinearColor(1.0f, 1.0f, 0.878f));
		table.Add(TEXT("magenta"), FLinearColor(1.0f, 0.0f, 1.0f));
		table.Add(TEXT("peach"), FLinearColor(1.0f, 0.855f, 0.725f));
		table.Add(TEXT("plum"), FLinearColor(0.867f, 0.627f, 0.867f));
		table.Add(TEXT("salmon"), FLinearColor(0.98f, 0.5f, 0.447f));
		table.Add(TEXT("violet"), FLinearColor(0.933f, 0.51f, 0.933f));
		table.Add(TEXT("tan"), FLinearColor(0.824f, 0.706f, 0.549f));
		table.Add(TEXT("turquoise"), FLinearColor(0.251f, 0.878f, 0.816f));
		table.Add(TEXT("yellowgreen"), FLinearColor(0.604f, 0.804f, 0.196f));
		table.Add(TEXT("skyblue"), FLinearColor(0.53f, 0.808f, 0.922f));
		table.Add(TEXT("crimson"), FLinearColor(0.863f, 0.078f, 0.235f));
		table.Add(TEXT("darkblue"), FLinearColor(0.0f, 0.0f, 0.545f));
		table.Add(TEXT("darkgreen"), FLinearColor(0.0f, 0.392f, 0.0f));
		table.Add(TEXT("darkred"), FLinearColor(0.545f, 0.0f, 0.0f));
		table.Add(TEXT("darkorange"), FLinearColor(1.0f, 0.549f, 0.0f));
		table.Add(TEXT("darkviolet"), FLinearColor(0.58f, 0.0f, 0.827f));
		table.Add(TEXT("lightgreen"), FLinearColor(0.565f, 0.933f, 0.565f));
		table.Add(TEXT("lightpink"), FLinearColor(1.0f, 0.714f, 0.757f));
		table.Add(TEXT("lightgray"), FLinearColor(0.827f, 0.827f, 0.827f));
		table.Add(TEXT("lightgrey"), FLinearColor(0.827f, 0.827f, 0.827f));
		table.Add(TEXT("darkgray"), FLinearColor(0.663f, 0.663f, 0.663f));
		table.Add(TEXT("darkgrey"), FLinearColor(0.663f, 0.663f, 0.663f));
		table.Add(TEXT("midnightblue"), FLinearColor(0.098f, 0.098f, 0.439f));
		table.Add(TEXT("royalblue"), FLinearColor(0.255f, 0.412f, 0.882f));
		table.Add(TEXT("forestgreen"), FLinearColor(0.133f, 0.545f, 0.133f));
		table.Add(TEXT("slateblue"), FLinearColor(0.415f, 0.353f, 0.804f));
		table.Add(TEXT("seagreen"), FLinearColor(0.18f, 0.545f, 0.341f));
		table.Add(TEXT("darkslateblue"), FLinearColor(0.282f, 0.239f, 0.545f));
		table.Add(TEXT("goldenrod"), FLinearColor(0.855f, 0.647f, 0.125f));
		table.Add(TEXT("darkorchid"), FLinearColor(0.6f, 0.196f, 0.8f));
		table.Add(TEXT("deepskyblue"), FLinearColor(0.0f, 0.749f, 1.0f));
		table.Add(TEXT("firebrick"), FLinearColor(0.698f, 0.133f, 0.133f));
		table.Add(TEXT("cornflowerblue"), FLinearColor(0.392f, 0.584f, 0.929f));
		table.Add(TEXT("darkgoldenrod"), FLinearColor(0.722f, 0.525f, 0.043f));
		table.Add(TEXT("powderblue"), FLinearColor(0.69f, 0.878f, 0.902f));
		table.Add(TEXT("rosybrown"), FLinearColor(0.737f, 0.561f, 0.561f));
		return table;
	}
}

ANoxaSDK* UnityAdapter::GetSdkSpaceHost()
{
	ANoxaSDK* host = ISingleton<ANoxaSDK>::Instance();
	// Null comes back for a missing instance, for the class default object and for an actor with
	// no scene component, so callers get only an actor that has a transform.
	if (!host || host->HasAnyFlags(RF_ClassDefaultObject) || !host->FindComponentByClass<USceneComponent>())
	{
		return nullptr;
	}
	return host;
}

AActor* UnityAdapter::GetMainCamera()
{
	// Shared by every call and every world, and held weakly so the camera actor is not kept alive.
	static TWeakObjectPtr<AActor> cachedActor;
	static TWeakObjectPtr<UCameraComponent> cachedCamera;

	const ANoxaSDK* host = ISingleton<ANoxaSDK>::Instance();
	if (!host)
	{
		NOXA_LOG(TEXT("Error: ANoxaSDK instance is not valid."));
		return nullptr;
	}
	const UWorld* world = host->GetWorld();
	if (!world)
	{
		NOXA_LOG(TEXT("Error: World is not valid."));
		return nullptr;
	}
	const APlayerController* controller = world->GetFirstPlayerController();
	if (!controller)
	{
		NOXA_LOG(TEXT("Error: PlayerController is not valid."));
		return nullptr;
	}
	APlayerCameraManager* cameraManager = controller->PlayerCameraManager;
	if (!IsValid(cameraManager))
	{
		NOXA_LOG(TEXT("Error: PlayerCameraManager is not valid."));
		return nullptr;
	}
	// A dead cache is filled here, or cleared, before being read.
	UpdateCameraCache(cameraManager, world, cachedActor, cachedCamera);
	return cachedActor.Get();
}

UCameraComponent* UnityAdapter::GetMainCameraComponent()
{
	const AActor* camera = GetMainCamera();
	// Null when no main camera was found; GetMainCamera has already logged any missing piece of
	// the chain.
	return camera ? camera->FindComponentByClass<UCameraComponent>() : nullptr;
}

TTransform UnityAdapter::GetMainCameraTransform()
{
	// No camera gives an empty handle, and the TTransform constructor logs the null component.
	return TTransform(GetMainCameraComponent());
}

FLinearColor UnityAdapter::GetColorByName(const FString& name)
{
	static const TMap<FString, FLinearColor> table = MakeColorTable();
	// The lookup ignores case. An unknown name gives black, the same value as "black", so the two
	// cannot be told apart.
	const FLinearColor* color = table.Find(name.ToLower());
	return color ? *color : FLinearColor::Black;
}

void UnityAdapter::RenameToUnique(AActor* actor, const std::string& name)
{
	const FString requested = UTF8_TO_TCHAR(name.c_str());
	const FName requestedName(*requested);
	// An empty string turns into a None name, and the actor keeps its name.
	if (requestedName.IsNone())
	{
		NOXA_LOG(TEXT("Warning: The name '%s' cannot name an actor; it keeps the name %s."), *requested, *actor->GetName());
		return;
	}
	// The REN_Test call only checks that the name is free; the REN_None call performs the rename.
	if (actor->Rename(*requested, nullptr, REN_Test))
	{
		actor->Rename(*requested, nullptr, REN_None);
		return;
	}
	// Renaming onto a name another object of the level holds is fatal in the engine.
	const FName unique = MakeUniqueObjectName(actor->GetOuter(), actor->GetClass(), requestedName);
	actor->Rename(*unique.ToString(), nullptr, REN_None);
	NOXA_LOG(TEXT("Warning: The name %s is taken; the new actor is named %s."), *requested, *actor->GetName());
}

namespace
{
	/** The dynamic material instances this adapter made, so that no other material is ever changed. */
	TArray<TWeakObjectPtr<UMaterialInstanceDynamic>>& ColorMaterialsMadeHere()
	{
		// Only instances in this list are ever written to, so a shared material or another code's
		// instance is never changed in place.
		static TArray<TWeakObjectPtr<UMaterialInstanceDynamic>> made;
		return made;
	}

	/** The slot's material as a dynamic instance made here, making and setting one when needed. */
	UMaterialInstanceDynamic* GetOwnDynamicMaterial(UPrimitiveComponent* component, int32 slot)
	{
		TArray<TWeakObjectPtr<UMaterialInstanceDynamic>>& made = ColorMaterialsMadeHere();
		// Pruning first keeps the list from filling with destroyed instances.
		made.RemoveAll([](const TWeakObjectPtr<UMaterialInstanceDynamic>& entry) { return !entry.IsValid(); });
		UMaterialInterface* material = component->GetMaterial(slot);
		if (!material)
		{
			return nullptr;
		}
		UMaterialInstanceDynamic* dynamic = Cast<UMaterialInstanceDynamic>(material);
		// A listed instance is reused, so repeated colour changes on one slot make one instance
		// rather than one per call.
		if (dynamic && made.Contains(dynamic))
		{
			return dynamic;
		}
		// The engine takes no dynamic instance as a parent (the new one would render the default
		// material): one made elsewhere is copied from its own parent.
		UMaterialInterface* parent = dynamic ? dynamic->Parent : material;
		dynamic = UMaterialInstanceDynamic::Create(parent, component);
		// After this, the slot returns the new instance, which the list lookup above finds on the
		// next call.
		component->SetMaterial(slot, dynamic);
		made.Add(dynamic);
		return dynamic;
	}
}

FName UnityAdapter::ToEngineMaterialParameter(const std::string& parameterName)
{
	// "_Color" becomes BaseColor; any other name is passed through unchanged.
	if (parameterName == "_Color")
	{
		return FName(TEXT("BaseColor"));
	}
	const FString name = FromUtf8(parameterName);
	// A name too long for an FName becomes NAME_None instead of being built.
	return name.Len() < NAME_SIZE ? FName(*name) : NAME_None;
}

void UnityAdapter::SetMaterialColor(AActor* actor, const std::string& parameterName, const Noxa::Color& color)
{
	const FName parameter = ToEngineMaterialParameter(parameterName);
	// The channels are copied directly, with no colour space conversion.
	const FLinearColor value(color.r(), color.g(), color.b(), color.a());
	if (!actor)
	{
		return;
	}
	TArray<UPrimitiveComponent*> primitives;
	actor->GetComponents(primitives);
	for (UPrimitiveComponent* primitive : primitives)
	{
		// A slot without a material gets no instance and is skipped.
		for (int32 slot = 0; slot < primitive->GetNumMaterials(); ++slot)
		{
			if (UMaterialInstanceDynamic* dynamic = GetOwnDynamicMaterial(primitive, slot))
			{
				// Every slot of every primitive component on the actor gets the same value.
				dynamic->SetVectorParameterValue(parameter, value);
			}
		}
	}
}
