#pragma once
// Installs the parts of the program that the shell reaches only through its interfaces (the main
// frame's pages, the roster loader, the quiz panels).

void InstallProgramParts();
