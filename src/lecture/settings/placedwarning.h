#pragma once
// Warnings to the libobs log in the form "file(line)-<function>: text", which the log readers
// of the support team search for.

// Any thread. file may be a path: only its last part is written.
void PlacedWarning(const char *file, int line, const char *function, const char *text);
