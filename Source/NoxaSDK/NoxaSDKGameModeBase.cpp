#include "NoxaSDKGameModeBase.h"
