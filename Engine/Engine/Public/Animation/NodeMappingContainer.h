// UNodeMappingContainer: an asset mapping node names of a source (e.g. a mesh's bones) to node names
// of a target (e.g. a rig's nodes).
//
// Stand-in: the source and target assets and their item lists are left out. AddMapping therefore
// sets any pair, where the engine only keeps pairs whose names are items of the two assets. As in
// the engine, AddMapping and GetNodeMappingTable exist only in editor builds (WITH_EDITOR).
#pragma once

#include "Containers/Map.h"
#include "Engine/EngineBaseTypes.h"
#include "UObject/NameTypes.h"
#include "UObject/Object.h"

class UNodeMappingContainer : public UObject
{
	DECLARE_CLASS(UNodeMappingContainer, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UNodeMappingContainer();

#if WITH_EDITOR
	//~ No item lists to check the names against: test rigs build their mappings in code.
	/** Maps InSourceNode to InTargetNode, replacing its earlier target. */
	void AddMapping(const FName& InSourceNode, const FName& InTargetNode) { SourceToTarget.Add(InSourceNode, InTargetNode); }

	/** The {source -> target} table. */
	const TMap<FName, FName>& GetNodeMappingTable() const { return SourceToTarget; }
#endif

	/**
	 * Empties OutMappingTable and fills it with the reversed {target -> source} table. When several
	 * sources share a target, the one visited last wins.
	 */
	void GetTargetToSourceMappingTable(TMap<FName, FName>& OutMappingTable) const;

private:
	TMap<FName, FName> SourceToTarget;
};
