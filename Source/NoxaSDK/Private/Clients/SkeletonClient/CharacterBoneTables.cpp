/*
 * Builds each fixed bone table once, on first call, as a function-local static and hands out
 * references to it. The required names are picked from the canonical list by index ranges, so they
 * depend on that list's order. The default joint map answers None for any id it lacks. The hand
 * sources give, per hand joint type, how its bone is reached and which joint id drives it on each
 * hand.
 */
#include "Clients/SkeletonClient/CharacterBoneTables.h"

namespace NoxaCharacterBones
{
	const TArray<int32>& GetJointIds()
	{
		static const TArray<int32> ids = []
		{
			TArray<int32> all;
			// Inclusive bounds: 77 ids from -1 through 75, as many as there are canonical names.
			for (int32 id = -1; id <= 75; ++id)
			{
				all.Add(id);
			}
			return all;
		}();
		return ids;
	}

	const TArray<FName>& GetCanonicalNames()
	{
		// Order matters: GetRequiredCanonicalNames picks entries by index, so index 52 must stay
		// head and 63 ball_r; inserting or moving a name shifts those picks.
		static const TArray<FName> names = {
			TEXT("Root"), TEXT("Pelvis"), TEXT("spine_01"), TEXT("spine_02"), TEXT("spine_03"), TEXT("clavicle_l"), TEXT("UpperArm_L"),
			TEXT("lowerarm_l"), TEXT("Hand_L"), TEXT("index_01_l"), TEXT("index_02_l"), TEXT("index_03_l"), TEXT("middle_01_l"),
			TEXT("middle_02_l"), TEXT("middle_03_l"), TEXT("pinky_01_l"), TEXT("pinky_02_l"), TEXT("pinky_03_l"), TEXT("ring_01_l"),
			TEXT("ring_02_l"), TEXT("ring_03_l"), TEXT("thumb_01_l"), TEXT("thumb_02_l"), TEXT("thumb_03_l"), TEXT("lowerarm_twist_01_l"),
			TEXT("lowerarm_twist_02_l"), TEXT("upperarm_twist_01_l"), TEXT("upperarm_twist_02_l"), TEXT("clavicle_r"), TEXT("UpperArm_R"),
			TEXT("lowerarm_r"), TEXT("Hand_R"), TEXT("index_01_r"), TEXT("index_02_r"), TEXT("index_03_r"), TEXT("middle_01_r"),
			TEXT("middle_02_r"), TEXT("middle_03_r"), TEXT("pinky_01_r"), TEXT("pinky_02_r"), TEXT("pinky_03_r"), TEXT("ring_01_r"),
			TEXT("ring_02_r"), TEXT("ring_03_r"), TEXT("thumb_01_r"), TEXT("thumb_02_r"), TEXT("thumb_03_r"), TEXT("lowerarm_twist_01_r"),
			TEXT("lowerarm_twist_02_r"), TEXT("upperarm_twist_01_r"), TEXT("upperarm_twist_02_r"), TEXT("neck_01"), TEXT("head"),
			TEXT("Thigh_L"), TEXT("calf_l"), TEXT("calf_twist_01_l"), TEXT("Foot_L"), TEXT("ball_l"), TEXT("thigh_twist_01_l"),
			TEXT("Thigh_R"), TEXT("calf_r"), TEXT("calf_twist_01_r"), TEXT("Foot_R"), TEXT("ball_r"), TEXT("thigh_twist_01_r"),
			TEXT("ik_foot_root"), TEXT("ik_foot_l"), TEXT("ik_foot_r"), TEXT("ik_hand_root"), TEXT("ik_hand_gun"), TEXT("ik_hand_l"),
			TEXT("ik_hand_r"), TEXT("Custom_1"), TEXT("Custom_2"), TEXT("Custom_3"), TEXT("Custom_4"), TEXT("Custom_5"),
		};
		return names;
	}

	const TArray<FName>& GetRequiredCanonicalNames()
	{
		static const TArray<FName> required = []
		{
			// Everything but the twist, ik and custom bones.
			const int32 ranges[][2] = {{0, 23}, {28, 46}, {51, 54}, {56, 57}, {59, 60}, {62, 63}};
			TArray<FName> names;
			for (const auto& range : ranges)
			{
				// Both ends are inclusive, so {0, 23} takes Root through thumb_03_l (24 names).
				// The six ranges give 53 in all, skipping indices 24–27, 47–50, 55, 58, 61 and 64
				// onward.
				for (int32 index = range[0]; index <= range[1]; ++index)
				{
					names.Add(GetCanonicalNames()[index]);
				}
			}
			return names;
		}();
		return required;
	}

	FName GetDefaultJointBone(int32 jointId)
	{
		// Ids without an entry, such as 0 or 15, drive no bone by default.
		static const TMap<int32, FName> map = {
			{1, TEXT("head")}, {2, TEXT("UpperArm_R")}, {3, TEXT("lowerarm_r")}, {4, TEXT("Hand_R")}, {5, TEXT("UpperArm_L")},
			{6, TEXT("lowerarm_l")}, {7, TEXT("Hand_L")}, {8, TEXT("Pelvis")}, {9, TEXT("Thigh_R")}, {10, TEXT("calf_r")},
			{11, TEXT("Foot_R")}, {12, TEXT("Thigh_L")}, {13, TEXT("calf_l")}, {14, TEXT("Foot_L")}, {19, TEXT("ball_l")},
			{22, TEXT("ball_r")}, {27, TEXT("thumb_01_r")}, {28, TEXT("thumb_02_r")}, {29, TEXT("thumb_03_r")}, {31, TEXT("index_01_r")},
			{32, TEXT("index_02_r")}, {33, TEXT("index_03_r")}, {35, TEXT("middle_01_r")}, {36, TEXT("middle_02_r")},
			{37, TEXT("middle_03_r")}, {39, TEXT("ring_01_r")}, {40, TEXT("ring_02_r")}, {41, TEXT("ring_03_r")}, {43, TEXT("pinky_01_r")},
			{44, TEXT("pinky_02_r")}, {45, TEXT("pinky_03_r")}, {48, TEXT("thumb_01_l")}, {49, TEXT("thumb_02_l")}, {50, TEXT("thumb_03_l")},
			{52, TEXT("index_01_l")}, {53, TEXT("index_02_l")}, {54, TEXT("index_03_l")}, {56, TEXT("middle_01_l")},
			{57, TEXT("middle_02_l")}, {58, TEXT("middle_03_l")}, {60, TEXT("ring_01_l")}, {61, TEXT("ring_02_l")}, {62, TEXT("ring_03_l")},
			{64, TEXT("pinky_01_l")}, {65, TEXT("pinky_02_l")}, {66, TEXT("pinky_03_l")}, {67, TEXT("spine_03")}, {68, TEXT("spine_01")},
			{69, TEXT("clavicle_r")}, {70, TEXT("clavicle_l")}, {71, TEXT("lowerarm_twist_01_r")}, {72, TEXT("lowerarm_twist_01_l")},
			{73, TEXT("lowerarm_twist_02_r")}, {74, TEXT("lowerarm_twist_02_l")},
		};
		// Find gives null for a missing id without adding it, so the map stays unchanged and the
		// caller gets NAME_None.
		const FName* bone = map.Find(jointId);
		return bone ? *bone : NAME_None;
	}

	const TArray<FHandBoneSource>& GetHandBoneSources()
	{
		using enum EHandBoneLink;
		// 23 entries. First come the wrist and the thumb's trapezium. Then each finger has its
		// three joints and a ChildOfJoint tip off the third, with the little finger's metacarpal
		// before its joints. Each entry pairs left and right joint ids from the default map, e.g.
		// 7 and 4 for Hand_L and Hand_R.
		static const TArray<FHandBoneSource> sources = {
			{Joint, 7, 4},			  // Wrist
			{ParentOfJoint, 48, 27}, // ThumbTrapezium
			{Joint, 48, 27}, {Joint, 49, 28}, {Joint, 50, 29}, {ChildOfJoint, 50, 29},
			{Joint, 52, 31}, {Joint, 53, 32}, {Joint, 54, 33}, {ChildOfJoint, 54, 33},
			{Joint, 56, 35}, {Joint, 57, 36}, {Joint, 58, 37}, {ChildOfJoint, 58, 37},
			{Joint, 60, 39}, {Joint, 61, 40}, {Joint, 62, 41}, {ChildOfJoint, 62, 41},
			{ParentOfJoint, 64, 43}, // LittleMetaCarpal
			{Joint, 64, 43}, {Joint, 65, 44}, {Joint, 66, 45}, {ChildOfJoint, 66, 45},
		};
		return sources;
	}
}
