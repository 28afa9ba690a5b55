/*
 * Registers the gameplay statics class and collects the actors of a given class from a world's
 * persistent level.
 */
#include "Kismet/GameplayStatics.h"

#include "Engine/Level.h"
#include "Engine/World.h"

IMPLEMENT_CLASS(UGameplayStatics, 0)

UGameplayStatics::UGameplayStatics() = default;

void UGameplayStatics::GetAllActorsOfClass(const UObject* WorldContextObject, TSubclassOf<AActor> ActorClass, TArray<AActor*>& OutActors)
{
	// Output is cleared first, so every early return yields an empty array; only the persistent
	// level is scanned, IsA also matches subclasses, and invalid actors are skipped.
	OutActors.Reset();
	UWorld* World = WorldContextObject ? WorldContextObject->GetWorld() : nullptr;
	if (!World || !World->PersistentLevel || !ActorClass)
	{
		return;
	}
	for (AActor* Actor : World->PersistentLevel->Actors)
	{
		if (IsValid(Actor) && Actor->IsA(ActorClass.Get()))
		{
			OutActors.Add(Actor);
		}
	}
}
