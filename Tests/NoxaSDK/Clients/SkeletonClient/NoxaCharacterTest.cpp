// Character set-up on the canonical rig: mapping, validation, hand lists, forearm twist, accessors;
// what the accessors refuse, and the bone matrices they read.
#include "CharacterFixture.h"
#include "HumanoidFixture.h"

#include "Logging/LogCapture.h"

#include <limits>

using namespace NoxaTest;

namespace
{
	// Turns a list of bone pointers into their names, writing "-" for an empty slot, so an
	// expected list with gaps can be compared as plain strings.
	TArray<FString> Names(const TArray<TSharedPtr<BoneTransform>>& Bones)
	{
		TArray<FString> Result;
		for (const TSharedPtr<BoneTransform>& Bone : Bones)
		{
			Result.Add(Bone.IsValid() ? Bone->GetName().ToString() : FString(TEXT("-")));
		}
		return Result;
	}

	// Builds the expected names for a mapping by prefixing each canonical name but leaving "-" as
	// it is, so it still matches the marker Names writes for an empty slot: "mx_" with {"Hand_L",
	// "-"} gives {"mx_Hand_L", "-"}.
	TArray<FString> Prefixed(const FString& Prefix, std::initializer_list<const TCHAR*> Canonical)
	{
		TArray<FString> Result;
		for (const TCHAR* Name : Canonical)
		{
			Result.Add(FString(Name) == TEXT("-") ? FString(Name) : Prefix + Name);
		}
		return Result;
	}
}

TEST(CharacterSetup, MapsTheJointsThroughTheDefaultOrARenamedMapping)
{
	struct FCase
	{
		const TCHAR* Prefix;
		bool bFingerTips;
	};
	// Two set-ups: the default mapping on a rig without fingertip bones, and a mapping renamed
	// with "mx_" on a rig that has them.
	for (const FCase& Case : {FCase{TEXT(""), false}, FCase{TEXT("mx_"), true}})
	{
		// The capture starts before the rig is built, so anything the character logs while setting
		// up is counted.
		FScopedLogCapture Log;
		FCharacterInPlay Rig({.bFingerTips = Case.bFingerTips, .Prefix = Case.Prefix});
		// Set-up on a complete rig must log nothing from any of the character's methods.
		EXPECT_EQ(Log.CountContaining(TEXT("UNoxaCharacter::")), 0) << TCHAR_TO_UTF8(Case.Prefix);
		ASSERT_NE(FNoxaCharacterTestAccess::Body(Rig.Character), nullptr) << TCHAR_TO_UTF8(Case.Prefix);

		const TCHAR* ThumbTip = Case.bFingerTips ? TEXT("thumb_04_l") : TEXT("-");
		const TCHAR* LittleTip = Case.bFingerTips ? TEXT("pinky_04_l") : TEXT("-");
		// The left hand list has 23 slots, with Hand_L filling slots 0, 1 and 18; each finger
		// takes four slots, and a tip slot stays empty ("-") when the rig has no tip bones.
		EXPECT_EQ(Names(Rig.Character->GetLeftHandJoints()),
			Prefixed(Case.Prefix, {TEXT("Hand_L"), TEXT("Hand_L"), TEXT("thumb_01_l"), TEXT("thumb_02_l"), TEXT("thumb_03_l"), ThumbTip, TEXT("index_01_l"),
									  TEXT("index_02_l"), TEXT("index_03_l"), Case.bFingerTips ? TEXT("index_04_l") : TEXT("-"), TEXT("middle_01_l"),
									  TEXT("middle_02_l"), TEXT("middle_03_l"), Case.bFingerTips ? TEXT("middle_04_l") : TEXT("-"), TEXT("ring_01_l"),
									  TEXT("ring_02_l"), TEXT("ring_03_l"), Case.bFingerTips ? TEXT("ring_04_l") : TEXT("-"), TEXT("Hand_L"), TEXT("pinky_01_l"),
									  TEXT("pinky_02_l"), TEXT("pinky_03_l"), LittleTip}));
		// The right hand must list the same slots with the side swapped; both suffix cases are
		// replaced, case-sensitively, so "Hand_L" becomes "Hand_R" and "thumb_01_l" becomes
		// "thumb_01_r", and the "mx_" prefix is untouched.
		TArray<FString> Mirrored = Names(Rig.Character->GetLeftHandJoints());
		for (FString& Name : Mirrored)
		{
			Name = Name.Replace(TEXT("_l"), TEXT("_r"), ESearchCase::CaseSensitive).Replace(TEXT("_L"), TEXT("_R"), ESearchCase::CaseSensitive);
		}
		EXPECT_EQ(Names(Rig.Character->GetRightHandJoints()), Mirrored);

		// With no frame solved, the position accessors give the rest locations of the canonical
		// bones, to within 1e-9.
		EXPECT_TRUE(Rig.Character->GetHeadPosition().Equals(CanonicalRestLocation(TEXT("head")), 1e-9));
		EXPECT_TRUE(Rig.Character->GetLeftWristPosition().Equals(CanonicalRestLocation(TEXT("Hand_L")), 1e-9));
		EXPECT_TRUE(Rig.Character->GetRightWristPosition().Equals(CanonicalRestLocation(TEXT("Hand_R")), 1e-9));
		// The Nose slot has no bone in the default mapping, so it keeps INDEX_NONE and an invalid
		// bone.
		const SolverBone* Unmapped = Rig.Body().GetSlot(Nose);
		EXPECT_EQ(Unmapped->JointIndex, INDEX_NONE) << "a joint without a default bone keeps no slot";
		EXPECT_FALSE(Unmapped->Bone.IsValid());
	}
}

TEST(CharacterSetup, RefusesToStartWithoutWhatItNeeds)
{
	struct FCase
	{
		const char* Name;
		FCanonicalRigOptions Rig;
		FString MappingPrefix;
		bool bNullMapping;
		bool bNoConsumer;
		const TCHAR* Errors;
	};
	// Each case lists, separated by "|", every line Initialize must log, in order; after any of
	// these failures there is no body solver and the getters answer with defaults.
	const FCase Cases[] = {
		{"no skeleton client", {}, TEXT(""), false, true,
			TEXT("Singleton instance of SkeletonConsumer is not set or was GCed.|Error: SkeletonConsumer instance could not be found, NoxaCharacter cannot start.")},
		{"no mapping", {}, TEXT(""), true, false, TEXT("Error: SkeletonMapping is null, NoxaCharacter cannot start.")},
		{"no neck", {.Omit = {TEXT("neck_01")}}, TEXT(""), false, false,
			TEXT("Error: The following bone names are mis-mapped or missing: neck_01: neck_01|Error: Skeleton mapping is invalid.")},
		{"mapped to bones the mesh lacks", {.Prefix = TEXT("mx_"), .Omit = {TEXT("ball_l"), TEXT("ball_r")}}, TEXT("mx_"), false, false,
			TEXT("Error: The following bone names are mis-mapped or missing: ball_l: mx_ball_l,ball_r: mx_ball_r|Error: Skeleton mapping is invalid.")},
	};
	for (const FCase& Case : Cases)
	{
		// The second argument is false, and Initialize is called below, after the case has set the
		// mapping and removed the consumer.
		FCharacterInPlay Rig(Case.Rig, false);
		Rig.Character->SkeletonMapping = Case.bNullMapping ? nullptr : MakeCanonicalMapping(Case.MappingPrefix);
		if (Case.bNoConsumer)
		{
			// Destroying the consumer and collecting garbage leaves no live instance for the
			// character's lookup of the skeleton client.
			Rig.Consumer->DestroyComponent();
			FPlayHarness::CollectGarbage();
		}
		FScopedLogCapture Log;
		Rig.Character->Initialize();
		TArray<FString> Expected;
		// The captured line count must equal the expected count exactly, and each line need only
		// end with its text, since a prefix naming the logging method comes first.
		FString(Case.Errors).ParseIntoArray(Expected, TEXT("|"));
		const TArray<FCapturedLogLine> Lines = Log.GetLines();
		ASSERT_EQ(Lines.Num(), Expected.Num()) << Case.Name;
		for (int32 Line = 0; Line < Expected.Num(); ++Line)
		{
			EXPECT_TRUE(Lines[Line].Message.EndsWith(Expected[Line])) << Case.Name << ": " << TCHAR_TO_UTF8(*Lines[Line].Message);
		}
		EXPECT_EQ(FNoxaCharacterTestAccess::Body(Rig.Character), nullptr) << Case.Name;
		EXPECT_TRUE(Rig.Character->GetLeftHandJoints().IsEmpty()) << Case.Name;

		// The log is cleared so that only the getter's own lines are counted next.
		Log.Clear();
		EXPECT_EQ(Rig.Character->GetHeadPosition(), FVector::ZeroVector) << Case.Name;
		// A failing getter logs under its own name: the prefix is "UNoxaCharacter::GetHeadPosition
		// [" followed by the error.
		EXPECT_EQ(Log.CountContaining(TEXT("UNoxaCharacter::GetHeadPosition [")), 1) << "logged as the getter";
		EXPECT_EQ(Log.CountContaining(TEXT("]: Error: Skeleton info is null.")), 1) << Case.Name;
	}
}

TEST(CharacterSetup, MissingTwistBonesAreLoggedAndLeftOut)
{
	FScopedLogCapture Log;
	FCharacterInPlay Rig({.bTwistBones = false});
	// Each missing twist bone logs one error that names it twice, as the mapped name and the bone
	// looked for, and no other error is logged.
	for (const TCHAR* Twist : {TEXT("lowerarm_twist_01_r"), TEXT("lowerarm_twist_01_l"), TEXT("lowerarm_twist_02_r"), TEXT("lowerarm_twist_02_l")})
	{
		EXPECT_EQ(Log.CountContaining(*FString::Printf(TEXT("]: Error: Bone name could not be found: %s: %s"), Twist, Twist)), 1) << TCHAR_TO_UTF8(Twist);
	}
	EXPECT_EQ(Log.CountContaining(TEXT("Error:")), 4);
	// Set-up still builds the hand solver; the twist lists stay empty and body slot 71 holds no
	// bone.
	const HandIKSolver* Hands = FNoxaCharacterTestAccess::Hands(Rig.Character);
	ASSERT_NE(Hands, nullptr);
	EXPECT_TRUE(Hands->LeftTwistBones.IsEmpty());
	EXPECT_TRUE(Hands->RightTwistWeights.IsEmpty());
	EXPECT_TRUE(Rig.Body().GetSlot(71)->Bone == nullptr);
}

TEST(CharacterSetup, ForearmTwistBonesAndTheirWeights)
{
	struct FCase
	{
		const char* Name;
		TArray<FBoneWeight> Entries;
		TArray<FString> Bones;
		TArray<float> Weights;
	};
	// Weights are scaled to add up to 1: 0.2 and 0.6 become 0.25 and 0.75. With no positive weight
	// the bones share evenly; a negative weight counts as 0, so -1 and 0.5 become 0 and 1. An
	// unknown bone is dropped, and the name is matched regardless of case but kept as given, so
	// 0.6 alone becomes 1.
	const FCase Cases[] = {
		{"the default pair", {}, {TEXT("lowerarm_twist_01_l"), TEXT("lowerarm_twist_02_l")}, {0.5f, 0.5f}},
		{"weighted", {{TEXT("lowerarm_twist_01_l"), 0.2f}, {TEXT("lowerarm_twist_02_l"), 0.6f}},
			{TEXT("lowerarm_twist_01_l"), TEXT("lowerarm_twist_02_l")}, {0.25f, 0.75f}},
		{"no positive weight", {{TEXT("lowerarm_twist_01_l"), -1.0f}, {TEXT("lowerarm_twist_02_l"), 0.0f}},
			{TEXT("lowerarm_twist_01_l"), TEXT("lowerarm_twist_02_l")}, {0.5f, 0.5f}},
		{"a negative weight counts as none", {{TEXT("lowerarm_twist_01_l"), -1.0f}, {TEXT("lowerarm_twist_02_l"), 0.5f}},
			{TEXT("lowerarm_twist_01_l"), TEXT("lowerarm_twist_02_l")}, {0.0f, 1.0f}},
		{"a bone the mesh lacks", {{TEXT("no_such_bone"), 0.2f}, {TEXT("LOWERARM_TWIST_02_L"), 0.6f}}, {TEXT("LOWERARM_TWIST_02_L")}, {1.0f}},
		{"another bone of the arm", {{TEXT("lowerarm_l"), 1.0f}}, {TEXT("lowerarm_l")}, {1.0f}},
	};
	for (const FCase& Case : Cases)
	{
		// Built without initializing, so the twist entries are set before Initialize reads them.
		FCharacterInPlay Rig({}, false);
		Rig.Character->LeftForearmTwistBones = Case.Entries;
		Rig.Character->Initialize();
		const HandIKSolver* Hands = FNoxaCharacterTestAccess::Hands(Rig.Character);
		ASSERT_NE(Hands, nullptr) << Case.Name;
		EXPECT_EQ(Names(Hands->LeftTwistBones), Case.Bones) << Case.Name;
		ASSERT_EQ(Hands->LeftTwistWeights.Num(), Case.Weights.Num()) << Case.Name;
		for (int32 Index = 0; Index < Case.Weights.Num(); ++Index)
		{
			EXPECT_FLOAT_EQ(Hands->LeftTwistWeights[Index], Case.Weights[Index]) << Case.Name;
		}
		// One rest rotation is stored per kept bone, and the right arm keeps its default pair
		// whatever the left one is given.
		EXPECT_EQ(Hands->LeftTwistRestRotations.Num(), Case.Bones.Num()) << Case.Name;
		EXPECT_EQ(Names(Hands->RightTwistBones), TArray<FString>({TEXT("lowerarm_twist_01_r"), TEXT("lowerarm_twist_02_r")})) << Case.Name;
		EXPECT_EQ(Hands->LeftLowerArm->GetName(), FName(TEXT("lowerarm_l"))) << Case.Name;
	}
}

TEST(CharacterSetup, HeadAndBoneSpaceAccessors)
{
	FCharacterInPlay Rig;
	BoneTransform Head = Rig.Bone(TEXT("head"));
	const FQuat Rest = Head.rotation();
	// The head is turned away from rest first, so the identity rotation below has to move it back.
	Head.SetRotation(FQuat(FVector::ForwardVector, 0.4));
	Rig.Character->SetHeadRotation(FQuat::Identity);
	EXPECT_LT(AngleDegrees(Head.rotation(), Rest), 1e-6) << "back to its rest world rotation";
	const FQuat Nod(FVector::RightVector, 0.3);
	Rig.Character->SetHeadRotation(Nod);
	// The given rotation is applied after the rest rotation: the head ends at Nod * Rest.
	EXPECT_LT(AngleDegrees(Rig.Character->GetHeadRotation(), Nod * Rest), 1e-6) << "the rest rotation first, then the turn";

	FScopedLogCapture Log;
	const FTransform Moved(FQuat(FVector::UpVector, 0.2), FVector(1, 2, 3));
	Rig.Character->SetBoneLocalTransformByName(TEXT("ball_l"), Moved);
	// Bone names are matched regardless of case: "BALL_L" reads what was written to "ball_l",
	// exactly.
	EXPECT_TRUE(Rig.Character->GetBoneLocalTransformByName(TEXT("BALL_L")).Equals(Moved, 0));
	Rig.Character->SetBoneLocalTransformByName(TEXT("tail"), Moved);
	EXPECT_EQ(Log.Num(), 0) << "an unknown bone takes no write, quietly";
	// Reading an unknown bone gives the identity and logs one warning naming the bone, while
	// writing one logs nothing.
	EXPECT_TRUE(Rig.Character->GetBoneLocalTransformByName(TEXT("tail")).Equals(FTransform::Identity, 0));
	EXPECT_EQ(Log.CountContaining(TEXT("UNoxaCharacter::GetBoneLocalTransformByName [")), 1);
	EXPECT_EQ(Log.CountContaining(TEXT("]: Warning: Bone name: 'tail' was not found, defaulting to identity transform.")), 1);

	// Without a skinned asset every bone read gives the identity and logs an error.
	Rig.Character->SetSkinnedAsset(nullptr);
	Log.Clear();
	EXPECT_TRUE(Rig.Character->GetBoneLocalTransformByName(TEXT("ball_l")).Equals(FTransform::Identity, 0));
	EXPECT_EQ(Log.CountContaining(TEXT("]: Error: Skinned asset is invalid, defaulting to identity transform.")), 1);
}

TEST(CharacterSetup, SolverSettingsAreReadFromTheSkeletonClientOnlyWhileItLives)
{
	FCharacterInPlay Rig;
	FScopedLogCapture Log;
	// With the client's parameters disabled, each getter returns its default and logs one warning
	// under its own name.
	Rig.Params().Enabled = false;
	EXPECT_EQ(Rig.Character->GetLeftWristPosition(), FVector::ZeroVector);
	EXPECT_EQ(Rig.Character->GetHeadRotation(), FQuat::Identity);
	EXPECT_EQ(Log.CountContaining(TEXT("UNoxaCharacter::GetLeftWristPosition [")), 1);
	EXPECT_EQ(Log.CountContaining(TEXT("UNoxaCharacter::GetHeadRotation [")), 1);
	EXPECT_EQ(Log.CountContaining(TEXT("]: Warning: Skeleton info is disabled.")), 2);

	// A second client now holds the singleton: the character keeps reading its own.
	USkeletonConsumer* Other = Rig.Play.AddComponent<USkeletonConsumer>(Rig.Play.SpawnActor<AActor>());
	ASSERT_EQ(ISingleton<USkeletonConsumer>::Instance(), Other);
	Log.Clear();
	EXPECT_EQ(Rig.Character->GetHeadPosition(), FVector::ZeroVector);
	EXPECT_EQ(Log.CountContaining(TEXT("]: Warning: Skeleton info is disabled.")), 1);

	// Once its own client is destroyed, the getter and the setter each log that the skeleton info
	// is null, though another client is live.
	Rig.Consumer->DestroyComponent();
	FPlayHarness::CollectGarbage();
	Log.Clear();
	EXPECT_EQ(Rig.Character->GetHeadPosition(), FVector::ZeroVector);
	Rig.Character->SetHeadRotation(FQuat(FVector::UpVector, 1.0));
	EXPECT_EQ(Log.CountContaining(TEXT("]: Error: Skeleton info is null.")), 2) << "its client is gone";
}

TEST(CharacterSetup, InitializingAgainReplacesAndFreesTheOldBoneTree)
{
	FCharacterInPlay Rig;
	// Weak pointers only observe; if they expire after Initialize, nothing kept the old bones
	// alive.
	const TWeakPtr<BoneTransform> OldRoot = FNoxaCharacterTestAccess::Bones(Rig.Character)[0];
	const TWeakPtr<BoneTransform> OldWrist = Rig.Character->GetLeftHandJoints()[0];
	ASSERT_TRUE(OldRoot.IsValid());
	Rig.Character->Initialize();
	EXPECT_FALSE(OldRoot.IsValid());
	EXPECT_FALSE(OldWrist.IsValid());
	// The rebuilt tree is linked: the bone at index 1 has the bone at index 0 as its parent.
	EXPECT_TRUE(FNoxaCharacterTestAccess::Bones(Rig.Character)[1]->GetParnet() == FNoxaCharacterTestAccess::Bones(Rig.Character)[0])
		<< "the new tree is linked";
}

TEST(CharacterSetup, EveryRequiredBoneIsCheckedAndOnlyThose)
{
	// Each of the 53 required names is left out of the rig in turn; each must be reported once, as
	// "name: name", and must stop set-up.
	for (const FName& Required : NoxaCharacterBones::GetRequiredCanonicalNames())
	{
		FCharacterInPlay Rig({.Omit = {Required}}, false);
		FScopedLogCapture Log;
		Rig.Character->Initialize();
		const FString Entry = Required.ToString() + TEXT(": ") + Required.ToString();
		EXPECT_EQ(Log.CountContaining(*(TEXT("]: Error: The following bone names are mis-mapped or missing: ") + Entry)), 1) << TCHAR_TO_UTF8(*Entry);
		EXPECT_EQ(FNoxaCharacterTestAccess::Body(Rig.Character), nullptr) << TCHAR_TO_UTF8(*Entry);
	}
	EXPECT_EQ(NoxaCharacterBones::GetRequiredCanonicalNames().Num(), 53);
	// A twist bone is optional: leaving one out still gives a body solver.
	for (const TCHAR* Optional : {TEXT("lowerarm_twist_01_l"), TEXT("lowerarm_twist_02_r")})
	{
		FCharacterInPlay Rig({.Omit = {Optional}});
		EXPECT_NE(FNoxaCharacterTestAccess::Body(Rig.Character), nullptr) << TCHAR_TO_UTF8(Optional);
	}
}

TEST(CharacterSetup, TheHandSolverLearnsEachHandsRestFrameAndTwistReference)
{
	FCharacterInPlay Rig;
	const HandIKSolver* Hands = FNoxaCharacterTestAccess::Hands(Rig.Character);
	ASSERT_NE(Hands, nullptr);
	ASSERT_TRUE(Hands->IsInitialized());

	const BoneTransform Wrist = Rig.Bone(TEXT("Hand_L"));
	const FVector Index = CanonicalRestLocation(TEXT("index_01_l"));
	const FVector Little = CanonicalRestLocation(TEXT("pinky_01_l"));
	// The rest offset takes the hand's frame (wrist to knuckles, across the knuckles square to it) to the wrist bone.
	const FVector Up = ((Index + Little) / 2 - Wrist.position()).GetSafeNormal();
	const FVector Knuckles = (Index - Little).GetSafeNormal();
	const FQuat HandFrame = QuatFromRightUp(Knuckles - Up * (Knuckles | Up), Up);
	EXPECT_LT(AngleDegrees(HandFrame * Hands->LeftRestOffset, Wrist.rotation()), 1e-6);
	// The stored wrist rotation is the wrist bone's local rotation at rest, not its world one.
	EXPECT_LT(AngleDegrees(Hands->LeftWristRotation, Wrist.localRotation()), 1e-6);

	// The twist reference: across the hand, square to the forearm, in the forearm bone's own space.
	const BoneTransform Forearm = Rig.Bone(TEXT("lowerarm_l"));
	const FVector Along = (Wrist.position() - Forearm.position()).GetSafeNormal();
	// The twist reference is the forearm direction crossed with the knuckle direction, then
	// carried into the forearm bone's space by undoing that bone's world rotation.
	const FVector Across = Along ^ (Index - Little).GetSafeNormal();
	const FVector Expected = Forearm.rotation().UnrotateVector(Across);
	EXPECT_TRUE(Hands->LeftTwistAxis.Equals(Expected, 1e-9)) << TCHAR_TO_UTF8(*Hands->LeftTwistAxis.ToString());

	ASSERT_EQ(Hands->LeftTwistRestRotations.Num(), 2);
	// The twist bones' rest rotations are stored as local rotations.
	EXPECT_LT(AngleDegrees(Hands->LeftTwistRestRotations[1], Rig.Bone(TEXT("lowerarm_twist_02_l")).localRotation()), 1e-6);
	EXPECT_EQ(Hands->RightLowerArm->GetName(), FName(TEXT("lowerarm_r")));
}

TEST(CharacterSetup, TheHeadTakesARotationOfAnyLengthAndIgnoresOneThatIsNone)
{
	const double NaN = std::numeric_limits<double>::quiet_NaN();
	const FQuat Nod(FVector(1, 0, 0), FMath::DegreesToRadians(40.0));
	struct FCase
	{
		const char* Name;
		FQuat Given;
		bool bTurns;
	};
	// A rotation of any length is scaled to unit length before use; zero, a length near 1.4e-6, or
	// a NaN component leaves the head at rest.
	const FCase Cases[] = {
		{"unit length", Nod, true},
		{"twice as long", FQuat(2 * Nod.X, 2 * Nod.Y, 2 * Nod.Z, 2 * Nod.W), true},
		{"a tenth as long", FQuat(0.1 * Nod.X, 0.1 * Nod.Y, 0.1 * Nod.Z, 0.1 * Nod.W), true},
		{"zero, as a message that flags a rotation and carries none", FQuat(0, 0, 0, 0), false},
		{"all but zero", FQuat(0, 0, 1e-6, 1e-6), false},
		{"not a number", FQuat(NaN, 0, 0, 1), false},
	};
	for (const FCase& Case : Cases)
	{
		// A fresh rig for each case, so a refused rotation is measured against an untouched rest.
		FHumanoidInPlay Rig;
		const BoneTransform Head = Rig.Bone(TEXT("head"));
		const FQuat Rest = Head.rotation();
		Rig.Character->SetHeadRotation(Case.Given);
		EXPECT_LT(AngleDegrees(Head.rotation(), Case.bTurns ? Nod * Rest : Rest), 1e-6) << Case.Name;
	}
}

TEST(CharacterSetup, ABoneSpaceTransformWithoutARotationIsRefused)
{
	const double Infinity = std::numeric_limits<double>::infinity();
	struct FCase
	{
		const char* Name;
		FQuat Rotation;
		bool bTaken;
	};
	// A zero, NaN or infinite rotation is refused outright: translation included, the bone keeps
	// its rest transform.
	const FCase Cases[] = {
		{"a turn", FQuat(FVector::UpVector, 0.2), true},
		{"zero", FQuat(0, 0, 0, 0), false},
		{"not a number", FQuat(std::numeric_limits<double>::quiet_NaN(), 0, 0, 1), false},
		{"infinite", FQuat(0, Infinity, 0, 1), false},
	};
	for (const FCase& Case : Cases)
	{
		FCharacterInPlay Rig;
		const FTransform Rest = Rig.Character->GetBoneLocalTransformByName(TEXT("calf_l"));
		const FTransform Given(Case.Rotation, FVector(1, 2, 3));
		Rig.Character->SetBoneLocalTransformByName(TEXT("calf_l"), Given);
		const FTransform Now = Rig.Character->GetBoneLocalTransformByName(TEXT("calf_l"));
		EXPECT_TRUE(Now.Equals(Case.bTaken ? Given : Rest, 0)) << Case.Name;
		// Foot_L hangs below calf_l, so a rotation taken in would reach its position.
		EXPECT_FALSE(Rig.Bone(TEXT("Foot_L")).position().ContainsNaN()) << Case.Name << ": the bones below stay whole";
	}
}

TEST(CharacterSetup, BoneMatricesAreReadAsTheBonesAreNowNotAsTheMeshLastRefreshed)
{
	// The arms raised sideways in a frame the mesh has not refreshed since.
	FHumanoidPose Pose;
	// The upper arms are raised 45 degrees about X, on both sides, and the solved body is given
	// the captured joint positions of that pose.
	Pose.Both(TEXT("UpperArm_L"), FQuat(FVector(1, 0, 0), FMath::DegreesToRadians(-45.0)));
	const FHumanoidRig& Humanoid = FHumanoidRig::Get();
	const TArray<FTransform> Truth = Humanoid.World(Pose);
	FHumanoidInPlay Rig;
	Rig.SolveBody(Humanoid.Capture(Pose));
	for (const TCHAR* Name : {TEXT("lowerarm_l"), TEXT("Hand_L"), TEXT("index_03_l"), TEXT("lowerarm_r")})
	{
		BoneTransform Bone = Rig.Bone(Name);
		const FMatrix Expected = Humanoid.Of(Truth, Name).ToMatrixWithScale();
		// Each bone's own matrices follow the solved pose: local to world matches the true
		// transform, and world to local takes the bone's true location to the origin.
		EXPECT_TRUE(Bone.localToWorldMatrix().Equals(Expected, 1e-6)) << TCHAR_TO_UTF8(Name);
		EXPECT_TRUE(Bone.worldToLocalMatrix().TransformPosition(Humanoid.Of(Truth, Name).GetLocation()).Equals(FVector::ZeroVector, 1e-6)) << TCHAR_TO_UTF8(Name);
		// The mesh's own matrix still shows the rest pose: it is no source of this frame's bones.
		EXPECT_GT(FVector::Dist(Rig.Character->GetBoneMatrix(Bone.GetBoneIndex()).GetOrigin(), Humanoid.Of(Truth, Name).GetLocation()), 5.0)
			<< TCHAR_TO_UTF8(Name);
	}
}

// The consumer keeps the list of a tick's pose update from tick to tick; an update begun inside
// another on that list (a delegate ticking the world, say) must leave the outer update whole.
TEST(CharacterSetup, APoseUpdateBegunInsideAnotherOnTheSameListLeavesTheOuterOneWhole)
{
	FCharacterInPlay Rig;
	// Reads ball_l from the character's solved pose, where updates are published, not from the
	// bone itself.
	const auto BallOf = [&Rig] { return Rig.Character->GetSolvedPose()[Rig.Character->GetBoneIndex(TEXT("ball_l"))].GetLocation(); };
	const FVector Before = BallOf();
	TArray<TWeakObjectPtr<UNoxaCharacter>> Kept;
	{
		Kept.Add(Rig.Character);
		// The outer update takes the list; the inner one, begun on the same list for the same
		// character, must end without publishing or closing the outer one.
		const FCharacterPoseUpdate Outer(Kept);
		{
			Kept.Add(Rig.Character);
			const FCharacterPoseUpdate Inner(Kept);
		}
		// The list is emptied once the inner update ends, while the outer one is still open.
		EXPECT_TRUE(Kept.IsEmpty());
		Rig.Character->SetBoneLocalTransformByName(TEXT("ball_l"), FTransform(FVector(1, 2, 3)));
		// A write during the outer update is held back, so the solved pose still shows the old
		// ball position.
		EXPECT_TRUE(BallOf().Equals(Before, 0)) << "published at the end of the outer update, not before";
	}
	const FVector AfterUpdate = BallOf();
	EXPECT_FALSE(AfterUpdate.Equals(Before, 1e-6)) << "published when the outer update ended";
	EXPECT_TRUE(Kept.IsEmpty());
	// With no update open, a write reaches the solved pose at once.
	Rig.Character->SetBoneLocalTransformByName(TEXT("ball_l"), FTransform(FVector(4, 5, 6)));
	EXPECT_FALSE(BallOf().Equals(AfterUpdate, 1e-6)) << "no update is left open: a later write is published at once";
}
