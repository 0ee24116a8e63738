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
#include "frame/timeline.h"
#include "gl/gl.h"
#include "load/loader.h"
#include "model/project.h"
#include "player/audio_environment.h"
#include "player/main_loop.h"
#include "player/music.h"
#include "player/platform/rpi_egl.h"
#include "player/platform/rpi_renderer.h"
#include "player/start_up.h"

using namespace korvane;

namespace {

EglDisplayState egl_state;

void Swap() {
    SwapEglBuffers(egl_state);
}

// A production that cannot be played: its error line, and the end before anything of it is
// drawn.
int Unplayable(const std::string& error, std::unique_ptr<Project> loading_project,
               std::unique_ptr<Project> demo_project) {
    std::puts(error.c_str());
    DestroyProject(std::move(loading_project));
    DestroyProject(std::move(demo_project));
    SDL_Quit();
    return 1;
}

// The orderly end: the "Bye!" path.
int Shutdown(std::unique_ptr<Project> demo_project) {
    std::puts(kByeMessage);
    DestroyProject(std::move(demo_project));
    SDL_Quit();
    return 0;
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

    LoadingScreenHost loading_screen;
    loading_screen.ticks = [] { return static_cast<uint32_t>(SDL_GetTicks()); };
    loading_screen.swap = Swap;
    LoadResult demo = LoadProduction(package.get(), *loading_project, *demo_project, frames, true,
                                     &loading_screen);
    if (demo.status == LoadStatus::kFailed)
        return Unplayable(demo.error, std::move(loading_project), std::move(demo_project));

    // Music is always on: the element's file, the device opened paused. A file that cannot be
    // played leaves the wall clock; a device that cannot be opened ends here.
    MusicState music = MusicState::none;
    if (demo.music != nullptr)
        music = StartMusic(GetXmlAttribute(*demo.music, "file"), stdout, stderr);
    if (music == MusicState::device_failed)
        return 1;

    DestroyProject(std::move(loading_project));
    demo.root.reset();

    // Without a production there is nothing to play: the player ends at once.
    if (demo.status == LoadStatus::kAbsent) {
        package.reset();
        return Shutdown(std::move(demo_project));
    }

    PlaybackHost host;
    host.render = [&](uint32_t time) { return RenderProject(*demo_project, time, frames.demo); };
    host.ticks = [] { return static_cast<uint32_t>(SDL_GetTicks()); };
    // Keyboard and quit events still come from SDL.
    host.poll_event = [] {
        SDL_Event event;
        if (!SDL_PollEvent(&event))
            return HostEvent::none;
        return event.type == SDL_QUIT ? HostEvent::quit : HostEvent::other;
    };
    host.escape_down = [] { return SDL_GetKeyState(nullptr)[SDLK_ESCAPE] != 0; };
    host.swap = Swap;
    host.delay = [](uint32_t ms) { SDL_Delay(ms); };

    PlaybackSettings settings;
    settings.music = music == MusicState::playing;
    if (settings.music)
        AttachMusic(host);
    settings.music_offset = demo_project->music_offset;
    PlaybackResult result = RunPlayback(host, settings);
    if (result.end == PlaybackEnd::quit) {
        std::fflush(stdout);
        std::_Exit(0);
    }
    package.reset();
    return Shutdown(std::move(demo_project));
}
