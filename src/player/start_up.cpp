/*
 * Runs the shared start-up in order. OpenPackage finds and opens the first package the directory
 * listing yields, and BuildProductionTables fills the tables before any document loads.
 * StartRenderer, on desktop builds only, checks the GL version through GLEW and may swap the GLSL
 * renderer for fixed function. LoadProduction loads the loading document, then the demo, redrawing
 * the loading screen from the demo's progress callback. The loading frame is a copy of the demo
 * frame with its own caps, and ClearWindow restores the scissor test and clear colour it changes.
 */
#include "player/start_up.h"

#include <dirent.h>

#include <string>

#include "data/package.h"
#include "frame/timeline.h"
#include "gl/gl.h"
#include "math/cosine_table.h"
#include "model/project.h"
#include "texture/generators.h"

namespace korvane {

const char* const kBanner = "Korvane Engine v1.2";
const char* const kByeMessage = "Bye!";

namespace {

const char* const kFoundMessage = "Found %s.\n";
const char* const kStartingMessage = "Starting the demo.";
const char* const kNoPackageMessage = "Sux... no dpk file.";

std::string FindPackageName() {
    std::string found;
    DIR* listing = opendir(".");
    if (listing == nullptr)
        return found;
    // Stops at the first match, so with several packages the one played depends on the listing's
    // order; the listing is closed on both the found and not-found paths.
    while (dirent* entry = readdir(listing)) {
        if (IsPackageName(entry->d_name)) {
            found = entry->d_name;
            break;
        }
    }
    closedir(listing);
    return found;
}

} // namespace

bool OpenPackage(std::FILE* messages, PackageFile& package) {
    const std::string package_name = FindPackageName();
    if (package_name.empty()) {
        std::fprintf(messages, "%s\n", kNoPackageMessage);
        return false;
    }
    std::fprintf(messages, kFoundMessage, package_name.c_str());
    package.reset(std::fopen(package_name.c_str(), "rb"));
    std::fprintf(messages, "%s\n", kStartingMessage);
    return true;
}

#if !defined(KORVANE_GLES2)
const char* const kNoOpenGl13Message =
    "Error: OpenGL 1.3 required, please install a proper OpenGL driver.";
namespace {

const char* const kNoShadersMessage =
    "Warning: the driver offers no OpenGL 2.0 shaders, so the fixed function renderer draws "
    "instead of the GLSL one.";

} // namespace
#endif

void BuildProductionTables() {
    BuildCosineTable();
    BuildMazeTileTables();
}

#if !defined(KORVANE_GLES2)
bool StartRenderer(const RendererChoices& choices, uint32_t window_width, uint32_t window_height,
                   const Viewport& viewport, std::FILE* report, std::FILE* messages,
                   const std::function<void()>& swap, ProductionFrames& frames) {
    // Not glewExperimental: it would raise version flags whenever the entry points
    // resolve, and the capability checks must see the version the driver reports.
    if (glewInit() != GLEW_OK || !GLEW_VERSION_1_3) {
        std::fprintf(messages, "%s\n", kNoOpenGl13Message);
        return false;
    }
    // The shader path calls OpenGL 2.0's entry points, which such a driver leaves null: it
    // draws with fixed function rather than ending in a crash at the first material.
    RendererChoices chosen = choices;
    // The choices are copied so the caller's stay as given; the renderer actually chosen, not the
    // one requested, goes into both frames.
    if (chosen.renderer == Renderer::kGlsl && !GLEW_VERSION_2_0) {
        std::fprintf(messages, "%s\n", kNoShadersMessage);
        chosen.renderer = Renderer::kFixed;
    }
    SetUpRenderer(chosen, viewport, report, swap);
    frames.demo.window_width = window_width;
    frames.demo.window_height = window_height;
    frames.demo.viewport = viewport;
    frames.demo.caps = GetRenderCaps();
    frames.demo.renderer = chosen.renderer;
    frames.loading = frames.demo;
    frames.loading.caps = GetLoadingRenderCaps();
    return true;
}
#endif

LoadResult LoadProduction(std::FILE* package, Project& loading_project, Project& demo_project,
                          const ProductionFrames& frames, bool read_music,
                          const LoadingScreenHost* screen) {
    // The loading screen's own production first, without progress.
    LoadOptions loading_options;
    loading_options.caps = frames.loading.caps;
    loading_options.renderer = frames.loading.renderer;
    LoadResult loading = LoadProject(loading_project, package, kLoadingDocument, loading_options);
    // Only a failed loading document stops here, before the demo is read; an absent one lets the
    // demo load go on.
    if (loading.status == LoadStatus::kFailed)
        return loading;

    // Then the production itself, with the loading project played at the load percentage as
    // its time, at most once every 50 ms.
    LoadOptions demo_options;
    demo_options.caps = frames.demo.caps;
    demo_options.renderer = frames.demo.renderer;
    demo_options.read_music = read_music;
    uint32_t last_frame = 0;
    if (screen != nullptr) {
        demo_options.progress = [&](uint32_t percent) {
            // With last_frame at 1000, a call at 1050 is skipped and one at 1051 draws. last_frame
            // is read again after the swap, so drawing time does not count toward the next
            // interval.
            if (screen->ticks() - last_frame <= kLoadingFrameInterval)
                return;
            RenderProject(loading_project, percent, frames.loading);
            screen->swap();
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            last_frame = screen->ticks();
        };
        // Starts the interval when the demo load begins, so progress calls in the first 50 ms draw
        // nothing.
        last_frame = screen->ticks();
    }
    return LoadProject(demo_project, package, kDemoDocument, demo_options);
}

void ClearWindow() {
    GLfloat clear_colour[4];
    // The clear colour and scissor state are read first so that the black clear leaves them as the
    // renderer set them; a scissor test left on would clear only part of the window.
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear_colour);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    glClearColor(clear_colour[0], clear_colour[1], clear_colour[2], clear_colour[3]);
}

} // namespace korvane
