// USkinnedAsset: base of skinned mesh assets; gives their reference skeleton.
#pragma once

#include "Engine/EngineBaseTypes.h"
#include "ReferenceSkeleton.h"
#include "UObject/Object.h"

class USkinnedAsset : public UObject
{
	DECLARE_CLASS(USkinnedAsset, UObject, CLASS_Abstract, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	USkinnedAsset();

	virtual const FReferenceSkeleton& GetRefSkeleton() const;
};
