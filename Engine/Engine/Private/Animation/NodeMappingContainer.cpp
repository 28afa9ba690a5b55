/*
 * Builds the inverse of SourceToTarget; when several sources map to one target, the last one
 * iterated wins.
 */
#include "Animation/NodeMappingContainer.h"

IMPLEMENT_CLASS(UNodeMappingContainer, 0)

UNodeMappingContainer::UNodeMappingContainer() = default;

void UNodeMappingContainer::GetTargetToSourceMappingTable(TMap<FName, FName>& OutMappingTable) const
{
	OutMappingTable.Reset();
	for (const TPair<FName, FName>& Pair : SourceToTarget)
	{
		OutMappingTable.FindOrAdd(Pair.Value) = Pair.Key;
	}
}
