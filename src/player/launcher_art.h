// The launcher's six images, 16-colour BMP files held in the program. They are drawn at
// build time by launcher_art/make_launcher_art.cpp, which lays them out around the
// launcher's fixed positions and hit boxes.
#pragma once

#include <cstddef>

namespace korvane {

struct LauncherImageBytes {
    const unsigned char* bytes;
    size_t size;
};

extern const LauncherImageBytes kLauncher_background;           // 461 x 384
extern const LauncherImageBytes kLauncher_resolution_highlight; // 162 x 27, keyed
extern const LauncherImageBytes kLauncher_aspect_highlight;     // 75 x 27, keyed
extern const LauncherImageBytes kLauncher_tick;                 // 22 x 22, keyed
extern const LauncherImageBytes kLauncher_start_pressed;        // 247 x 62
extern const LauncherImageBytes kLauncher_renderer_highlight;   // 228 x 29, keyed

} // namespace korvane
