// The node mapping asset: its {source -> target} table and the reversed {target -> source} one.
#include "Animation/NodeMappingContainer.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

// GetTargetToSourceMappingTable empties the caller's map before filling it, so the stale key
// disappears and Pelvis now maps to mx_hips rather than old_hips.
TEST(NodeMappingContainer, ReversedTableReplacesWhatTheOutputHeld)
{
	UNodeMappingContainer* Mapping = NewObject<UNodeMappingContainer>();
	Mapping->AddMapping(TEXT("mx_hips"), TEXT("Pelvis"));
	Mapping->AddMapping(TEXT("mx_head"), TEXT("head"));
	EXPECT_EQ(Mapping->GetNodeMappingTable().FindRef(TEXT("mx_hips")), FName(TEXT("Pelvis")));

	TMap<FName, FName> TargetToSource = {{TEXT("stale"), TEXT("entry")}, {TEXT("Pelvis"), TEXT("old_hips")}};
	Mapping->GetTargetToSourceMappingTable(TargetToSource);
	EXPECT_EQ(TargetToSource.Num(), 2);
	EXPECT_FALSE(TargetToSource.Contains(TEXT("stale")));
	EXPECT_EQ(TargetToSource.FindRef(TEXT("Pelvis")), FName(TEXT("mx_hips")));
	EXPECT_EQ(TargetToSource.FindRef(TEXT("HEAD")), FName(TEXT("mx_head"))) << "names compare without case";

	UNodeMappingContainer* Empty = NewObject<UNodeMappingContainer>();
	// An empty container still clears the output, leaving zero entries.
	Empty->GetTargetToSourceMappingTable(TargetToSource);
	EXPECT_EQ(TargetToSource.Num(), 0);
}

// Two sources naming Hand_L collapse into one reversed entry, and the later one, hand_b, is kept;
// lowerarm_l is absent because WRIST, equal to wrist without case, replaced wrist's target with
// Hand_R.
TEST(NodeMappingContainer, LaterSourceOfASharedTargetWins)
{
	UNodeMappingContainer* Mapping = NewObject<UNodeMappingContainer>();
	Mapping->AddMapping(TEXT("hand_a"), TEXT("Hand_L"));
	Mapping->AddMapping(TEXT("hand_b"), TEXT("Hand_L"));
	Mapping->AddMapping(TEXT("wrist"), TEXT("lowerarm_l"));
	Mapping->AddMapping(TEXT("WRIST"), TEXT("Hand_R")); // the same source: its target is replaced

	// There are three sources, hand_a, hand_b and wrist, because WRIST reused wrist's key.
	EXPECT_EQ(Mapping->GetNodeMappingTable().Num(), 3);
	TMap<FName, FName> TargetToSource;
	Mapping->GetTargetToSourceMappingTable(TargetToSource);
	EXPECT_EQ(TargetToSource.Num(), 2);
	EXPECT_EQ(TargetToSource.FindRef(TEXT("Hand_L")), FName(TEXT("hand_b")));
	EXPECT_EQ(TargetToSource.FindRef(TEXT("Hand_R")), FName(TEXT("wrist")));
	EXPECT_FALSE(TargetToSource.Contains(TEXT("lowerarm_l")));
}
