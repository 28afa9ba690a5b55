/*
 * Registers, at static initialisation, a load factory for each of five package paths under
 * /Engine/BasicShapes that creates the package and a UStaticMesh named after the shape. It also
 * defines the static mesh actor: its constructor makes a static-mobility mesh component the root,
 * and SetMobility passes the new mobility to that component when it exists.
 */
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"

#include "UObject/ObjectTestHooks.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

IMPLEMENT_CLASS(UStaticMesh, 0)
IMPLEMENT_CLASS(AStaticMeshActor, 0)

namespace
{
	/** The engine's content always holds the basic shapes; here they are made on their first load. */
	const bool bBasicShapesRegistered = []
	{
		for (const TCHAR* Shape : {TEXT("Cube"), TEXT("Sphere"), TEXT("Cylinder"), TEXT("Cone"), TEXT("Plane")})
		{
			const FString PackagePath = FString(TEXT("/Engine/BasicShapes/")) + Shape;
			// PackagePath and Shape are captured by value, and Shape points at a string literal,
			// so both stay valid after the loop ends; the factory ignores its own argument.
			UE::CoreUObject::StandIn::RegisterAssetFactory(*PackagePath, [PackagePath, Shape](const TCHAR*)
				{
					UPackage* Package = CreatePackage(*PackagePath);
					return static_cast<UObject*>(NewObject<UStaticMesh>(Package, Shape));
				});
		}
		return true;
	}();
}

UStaticMesh::UStaticMesh() = default;

AStaticMeshActor::AStaticMeshActor()
{
	StaticMeshComponent = CreateDefaultSubobject<UStaticMeshComponent>(TEXT("StaticMeshComponent0"));
	StaticMeshComponent->Mobility = EComponentMobility::Static;
	RootComponent = StaticMeshComponent;
}

void AStaticMeshActor::SetMobility(EComponentMobility::Type InMobility)
{
	if (StaticMeshComponent)
	{
		StaticMeshComponent->SetMobility(InMobility);
	}
}
