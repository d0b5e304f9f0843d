#pragma once
// Maps the Windows font names that the style sheets use onto the fonts installed here.

void InstallFontSubstitutions();
