// korplayer of the Raspberry Pi build: plays the one production packaged in the working folder
// on OpenGL ES 2. There is no launcher and no choice: the picture fills the display, music is
// on and the generated shaders draw. The program's single thread of control, in the order the
// player runs: the environment, the banner, the projects, the package, the tables, SDL's audio
// and timer, the EGL context on the display, loading, playback and shutdown.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <bcm_host.h>

#include "frame/targets.h"
#include "gl/gl.h"
#include "model/project.h"
#include "player/audio_environment.h"
#include "player/platform/rpi_egl.h"
#include "player/platform/rpi_renderer.h"
#include "player/play.h"
#include "player/start_up.h"

using namespace korvane;

namespace {

EglDisplayState egl_state;

void Swap() {
    SwapEglBuffers(egl_state);
}

} // namespace

int main() {
    // Line by line, so that every message is out even when the process ends at once.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    FixAudioDriverEnvironment(stdout);
    std::puts(kBanner);

    std::unique_ptr<Project> loading_project = CreateProject();
    std::unique_ptr<Project> demo_project = CreateProject();

    // SDL's video only comes and goes: the picture is EGL's, on the display itself.
    SDL_Init(SDL_INIT_VIDEO);
    SDL_GetVideoInfo();

    PackageFile package;
    if (!OpenPackage(stdout, package))
        return 1;

    BuildProductionTables();

    // As with antialiasing on; the shader path always.
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 2);
    SDL_Init(SDL_INIT_AUDIO);
    SDL_Init(SDL_INIT_TIMER);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    bcm_host_init();

    raspberry_init_ogl(&egl_state);

    // The picture fills the display, in the display's own shape.
    const uint32_t window_width = egl_state.screen_width;
    const uint32_t window_height = egl_state.screen_height;
    const float display_aspect =
        static_cast<float>(window_width) / static_cast<float>(window_height);
    const Viewport viewport = ComputeViewport(static_cast<uint16_t>(window_width),
                                              static_cast<uint16_t>(window_height), display_aspect);
    ProductionFrames frames;
    StartRaspberryRenderer(window_width, window_height, viewport, Swap, frames);

    // Music is always on.
    PlayerShell shell;
    shell.swap = Swap;
    return LoadAndPlay(std::move(package), std::move(loading_project), std::move(demo_project),
                       frames, true, shell);
}
