#pragma once
// libobs for tests: started on the X display of the test (xcb), with a canvas, audio and the
// modules the program stages in the build tree.

#include <QString>

#include <obs.hpp>

#include <cstdint>

namespace mediatest {

// obs_startup, audio and video reset. False with the reason in error.
bool Start(uint32_t width = 1280, uint32_t height = 720, uint32_t fps = 30, QString *error = nullptr);
// Loads the staged modules (standard ones and ours) from the build tree.
void LoadStagedModules();
void Stop();

QString PluginDir();

// One frame of the program output (channel 0) converted to RGB, read through a raw video callback.
struct Rgb {
    int r = 0, g = 0, b = 0;
};
// Colour of the output pixel at (x, y) of the next frame; false when no frame came within timeoutMs.
bool OutputPixel(int x, int y, Rgb &rgb, int timeoutMs = 5000);
bool Near(const Rgb &a, int r, int g, int b, int tolerance = 24);

// A colour source (image-source module) of the size and ARGB colour; a new reference.
OBSSource ColorSource(const char *name, uint32_t argb, uint32_t width, uint32_t height);

} // namespace mediatest
