/*
 * Lists the device platforms as a reflected, byte-sized enum whose display names match the member
 * names.
 */
#pragma once

#include "CoreMinimal.h"
#include "PlatformType.generated.h"

/* Members are numbered in order, from 0 for PC to 12 for HtcFocus3, so inserting one before the
   end shifts the numbers of those after it. */
UENUM()
enum class EPlatformTypes : uint8
{
	PC UMETA(DisplayName = "PC"),
	HoloLens UMETA(DisplayName = "HoloLens"),
	HoloLens2 UMETA(DisplayName = "HoloLens2"),
	Android UMETA(DisplayName = "Android"),
	MagicLeap UMETA(DisplayName = "MagicLeap"),
	OculusRift UMETA(DisplayName = "OculusRift"),
	OculusQuest UMETA(DisplayName = "OculusQuest"),
	HtcVive UMETA(DisplayName = "HtcVive"),
	OpenXrTethered UMETA(DisplayName = "OpenXrTethered"),
	OpenXrMobile UMETA(DisplayName = "OpenXrMobile"),
	PicoNeo3Pro UMETA(DisplayName = "PicoNeo3Pro"),
	OvrTethered UMETA(DisplayName = "OvrTethered"),
	HtcFocus3 UMETA(DisplayName = "HtcFocus3")
};
