#pragma once

#include "Logging/LogMacros.h"

/** The headless player's own lines. */
DECLARE_LOG_CATEGORY_EXTERN(LogHeadlessPlayer, Log, All);
