// The start-up every program that plays a production shares: the player's banner and its
// package in the working folder, then, once the window is open, the program-wide tables,
// GLEW and the renderer set-up, the loading of both documents with the loading screen, and
// the black window each offline frame starts from. korplayer and korrender both go through
// it, so that a frame rendered offline is drawn exactly as the player draws it; the
// launcher hands in its choices (RendererChoices), the music set-up takes the demo's
// LoadResult, and another platform replaces only what opens the window and the GL entry
// points.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>

#include "frame/renderer_setup.h"
#include "frame/targets.h"
#include "load/loader.h"

namespace korvane {

struct Project;

// The player's first line, on every platform (the Windows build writes it at the top of its
// log), and its last on the orderly end.
extern const char* const kBanner;
extern const char* const kByeMessage;

// The package being played, closed when the player lets it go.
struct PackageFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using PackageFile = std::unique_ptr<std::FILE, PackageFileCloser>;

// Finds the package in the working folder, the first entry in the order the listing returns
// them whose name ends in "dpk", and opens it, saying so on `messages` ("Found NAME." and
// "Starting the demo."). False, after "Sux... no dpk file.", when the folder holds none. A
// package that cannot be opened is left null in `package`: loading reports it.
bool OpenPackage(std::FILE* messages, PackageFile& package);

// Builds the tables that must exist before the first document loads: the cosine table
// (texture filters, dynamic meshes, 2D effects) and the Maze generator's tiles.
void BuildProductionTables();

// The frames a production is drawn with: its own, and its loading screen's, which always
// runs on the loading copy of the RenderCaps.
struct ProductionFrames {
    FrameSettings demo;
    FrameSettings loading;
};

// The line StartRenderer prints without OpenGL 1.3; the Windows build shows it in a message
// box as well.
extern const char* const kNoOpenGl13Message;

// Starts the renderer in the open OpenGL window: GLEW, then the set-up of SetUpRenderer with
// its capability report on `report`. The renderer is decided here, once, from the choices.
// Without OpenGL 1.3 it prints the line saying so on `messages` and returns false; the caller
// ends the program. Desktop builds only: OpenGL ES 2 has no GLEW and a fixed set-up.
bool StartRenderer(const RendererChoices& choices, uint32_t window_width, uint32_t window_height,
                   const Viewport& viewport, std::FILE* report, std::FILE* messages,
                   const std::function<void()>& swap, ProductionFrames& frames);

// What the loading screen is shown with. Without one (korrender) nothing is drawn while the
// production loads.
struct LoadingScreenHost {
    std::function<uint32_t()> ticks; // milliseconds
    std::function<void()> swap;
};

// The loading screen is drawn only when more than this many milliseconds have passed since
// it was last drawn.
constexpr uint32_t kLoadingFrameInterval = 50;

// Loads "loading.xmlz" into the loading project, then "demo.xmlz" into the demo project,
// playing the loading project at the load percentage while the demo loads. Returns the first
// failure (status kFailed with its error line), else the demo's result (kAbsent when the
// package has no demo), whose tree and music element the music set-up reads.
LoadResult LoadProduction(std::FILE* package, Project& loading_project, Project& demo_project,
                          const ProductionFrames& frames, bool read_music,
                          const LoadingScreenHost* screen);

// Clears the window to black, colour and depth, whatever earlier frames left in the back
// buffer, leaving the renderer's own state (scissor, clear colour) as it was: every frame
// rendered offline (korrender, the Pi build's frame test, the benchmarks) starts from it.
void ClearWindow();

} // namespace korvane
