#pragma once
// The profile configuration (basic.ini) that shared getters and setters use, set once after it is
// opened. GUI thread.

#include <util/config-file.h>

void SetBasicConfig(config_t *config);
config_t *GetBasicConfig();
