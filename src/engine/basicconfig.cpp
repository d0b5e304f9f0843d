/*
 * Keeps one plain config pointer, null until set, never closed here.
 */
#include "engine/basicconfig.h"

static config_t *basicConfig = nullptr;

void SetBasicConfig(config_t *config) { basicConfig = config; }
config_t *GetBasicConfig() { return basicConfig; }
