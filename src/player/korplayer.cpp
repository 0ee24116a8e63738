// korplayer: plays the one production packaged in the working folder. This file is the
// program's single thread of control, in the order the player runs: the environment,
// the banner, the projects, the window, the package, loading, playback and shutdown.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "frame/renderer_setup.h"
#include "frame/targets.h"
#include "model/project.h"
#include "player/audio_environment.h"
#include "player/launch_options.h"
#include "player/launcher.h"
#include "player/play.h"
#include "player/start_up.h"
#include "player/video_mode.h"
#if defined(_WIN32)
#include "player/platform/display_log.h"
#endif

using namespace korvane;

namespace {

const char* const kNoDisplayMessage = "Error: cannot open a window: %s.\n";

#if defined(_WIN32)
// The Windows build's diagnostics: standard output goes to "demo.log", kept open for the run.
DisplayLog g_display_log;

void StartDisplayLog() {
    g_display_log = OpenDisplayLog(kDisplayLogName, kBanner);
    // Without a log the diagnostics are silenced, not left to whatever SDL made of stdout.
    if (!RouteStandardOutput(g_display_log))
        std::freopen("NUL", "w", stdout);
}
#endif

// What differs in playing from the Pi build: the window's swap and, on Windows, the display
// log.
PlayerShell DesktopShell() {
    PlayerShell shell;
    shell.swap = [] { SDL_GL_SwapBuffers(); };
#if defined(_WIN32)
    shell.audio_buffer_out = g_display_log.file;
    shell.at_end = [] { CloseDisplayLog(g_display_log); };
#endif
    return shell;
}

} // namespace

int main(int argc, char** argv) {
    // Line by line, so that every message is out even when the process ends at once.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bool force_pbo = argc > 1 && std::strncmp(argv[1], "-forcepbo", 9) == 0;

#if defined(_WIN32)
    // No audio-driver fix-up on Windows; the banner opens the display log.
    StartDisplayLog();
#else
    FixAudioDriverEnvironment(stdout);
    std::puts(kBanner);
#endif

    std::unique_ptr<Project> loading_project = CreateProject();
    std::unique_ptr<Project> demo_project = CreateProject();

    // Only the X11 driver can make an OpenGL window; without this SDL would fall back to
    // drivers that draw text art on the terminal when there is no display.
#if !defined(_WIN32)
    setenv("SDL_VIDEODRIVER", "x11", 0);
#endif
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        const char* display = std::getenv("DISPLAY");
        std::printf(kNoDisplayMessage, display && *display ? SDL_GetError() : "DISPLAY is not set");
        return 1;
    }
    Resolution desktop{0, 0};
    if (const SDL_VideoInfo* info = SDL_GetVideoInfo()) {
        desktop.width = static_cast<uint32_t>(info->current_w);
        desktop.height = static_cast<uint32_t>(info->current_h);
    }

    LauncherResult launched = RunLauncher();
    if (launched.end == LauncherEnd::closed)
        return EndPlayer(std::move(demo_project), DesktopShell());
    if (launched.end == LauncherEnd::no_background)
        return 1;
    LaunchOptions options = launched.options;

    PackageFile package;
    if (!OpenPackage(stdout, package))
        return 1;

    BuildProductionTables();

    Resolution window = WindowSizeOf(options.resolution_row, desktop);
    float display_aspect = DisplayAspectOf(options.aspect_option, window);

    bool antialiasing = IsOn(options.antialiasing);
    if (antialiasing) {
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 2);
    }
    if (IsOn(options.music))
        SDL_Init(SDL_INIT_AUDIO);
    SDL_Init(SDL_INIT_TIMER);

    VideoModeCalls video_calls;
    video_calls.set_mode = [](uint32_t width, uint32_t height, uint32_t flags) {
        return SDL_SetVideoMode(static_cast<int>(width), static_cast<int>(height), 24, flags) !=
               nullptr;
    };
    video_calls.set_multisample = [](int buffers, int samples) {
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, buffers);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
    };
    video_calls.quit = [] { SDL_Quit(); };
    VideoModeOutcome video_mode = OpenVideoMode(video_calls, window.width, window.height,
                                                IsOn(options.fullscreen), antialiasing, stdout);
    if (video_mode != VideoModeOutcome::opened) {
#if defined(_WIN32)
        ShowFatalError(VideoModeFailureMessage(video_mode), SystemMessageBox);
#endif
        return 0;
    }
    // With row 0 the mode takes the desktop's size; the surface says what was granted.
    if (const SDL_Surface* surface = SDL_GetVideoSurface()) {
        window.width = static_cast<uint32_t>(surface->w);
        window.height = static_cast<uint32_t>(surface->h);
        if (options.aspect_option == 0)
            display_aspect = DisplayAspectOf(0, window);
    }

    Viewport viewport = ComputeViewport(static_cast<uint16_t>(window.width),
                                        static_cast<uint16_t>(window.height), display_aspect);
    RendererChoices choices;
    choices.vbo_toggle = IsOn(options.vbo);
    choices.force_pbo = force_pbo;
    choices.renderer = options.renderer == 1 ? Renderer::kGlsl : Renderer::kFixed;
    ProductionFrames frames;
    if (!StartRenderer(
            choices, window.width, window.height, viewport, stdout, stdout,
            [] { SDL_GL_SwapBuffers(); }, frames)) {
#if defined(_WIN32)
        ShowFatalError(kNoOpenGl13Message, SystemMessageBox);
#endif
        SDL_Quit();
        return 0;
    }
    if (IsOn(options.fullscreen))
        SDL_ShowCursor(0);

    return LoadAndPlay(std::move(package), std::move(loading_project), std::move(demo_project),
                       frames, IsOn(options.music), DesktopShell());
}
