#include "player/play.h"

#include <SDL.h>

#include <cstdlib>
#include <string>

#include "frame/timeline.h"
#include "load/loader.h"
#include "model/project.h"
#include "player/main_loop.h"
#include "player/music.h"

namespace korvane {

namespace {

// A production that cannot be played: its error line, and the end before anything of it
// is drawn.
int Unplayable(const std::string& error, std::unique_ptr<Project> loading_project,
               std::unique_ptr<Project> demo_project) {
    std::puts(error.c_str());
    DestroyProject(std::move(loading_project));
    DestroyProject(std::move(demo_project));
    SDL_Quit();
    return 1;
}

} // namespace

int EndPlayer(std::unique_ptr<Project> demo_project, const PlayerShell& shell) {
    std::puts(kByeMessage);
    if (shell.at_end)
        shell.at_end();
    DestroyProject(std::move(demo_project));
    SDL_Quit();
    return 0;
}

int LoadAndPlay(PackageFile package, std::unique_ptr<Project> loading_project,
                std::unique_ptr<Project> demo_project, ProductionFrames& frames, bool music_on,
                const PlayerShell& shell) {
    LoadingScreenHost loading_screen;
    loading_screen.ticks = [] { return static_cast<uint32_t>(SDL_GetTicks()); };
    loading_screen.swap = shell.swap;
    LoadResult demo = LoadProduction(package.get(), *loading_project, *demo_project, frames,
                                     music_on, &loading_screen);
    if (demo.status == LoadStatus::kFailed)
        return Unplayable(demo.error, std::move(loading_project), std::move(demo_project));

    // Music set-up, only with music on: the element's file, the device opened paused. A file
    // that cannot be played leaves the wall clock; a device that cannot be opened ends here.
    MusicState music = MusicState::none;
    if (music_on && demo.music != nullptr)
        music = StartMusic(GetXmlAttribute(*demo.music, "file"), stdout, stderr);
    if (music == MusicState::device_failed)
        return 1;

    DestroyProject(std::move(loading_project));
    demo.root.reset();

    // Without a production there is nothing to play: the player ends at once.
    if (demo.status == LoadStatus::kAbsent) {
        package.reset();
        return EndPlayer(std::move(demo_project), shell);
    }

    PlaybackHost host;
    host.render = [&](uint32_t time) { return RenderProject(*demo_project, time, frames.demo); };
    host.ticks = [] { return static_cast<uint32_t>(SDL_GetTicks()); };
    // Keyboard and quit events come from SDL on every platform.
    host.poll_event = [] {
        SDL_Event event;
        if (!SDL_PollEvent(&event))
            return HostEvent::none;
        return event.type == SDL_QUIT ? HostEvent::quit : HostEvent::other;
    };
    host.escape_down = [] { return SDL_GetKeyState(nullptr)[SDLK_ESCAPE] != 0; };
    host.swap = shell.swap;
    host.delay = [](uint32_t ms) { SDL_Delay(ms); };

    PlaybackSettings settings;
    settings.music = music == MusicState::playing;
    if (settings.music)
        AttachMusic(host);
    settings.music_offset = demo_project->music_offset;
    settings.audio_buffer_out = shell.audio_buffer_out;
    PlaybackResult result = RunPlayback(host, settings);
    if (result.end == PlaybackEnd::quit) {
        // Closing the window ends the process at once: no "Bye!" and no clean-up.
        std::fflush(stdout);
        std::_Exit(0);
    }
    package.reset();
    return EndPlayer(std::move(demo_project), shell);
}

} // namespace korvane
