#pragma once
// Registers every resource file of the bundle (they live in a static library). Idempotent.
void InitVorenResources();
