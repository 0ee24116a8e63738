// What both players do once their window and renderer are up: load the production behind
// its loading screen, start its music, play it and end. The players differ only in how a
// frame reaches the screen and, on Windows, in the display log that takes the audio
// device's line and is closed at the end; PlayerShell carries those.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>

#include "player/start_up.h"

namespace korvane {

struct Project;

struct PlayerShell {
    std::function<void()> swap;            // shows the frame just drawn
    std::FILE* audio_buffer_out = nullptr; // the audio buffer line's own stream, if not stdout
    std::function<void()> at_end;          // after "Bye!", before the projects are released
};

// The orderly end: "Bye!", the shell's own end, the demo project released and SDL closed;
// status 0.
int EndPlayer(std::unique_ptr<Project> demo_project, const PlayerShell& shell);

// Loads the production from `package` (the loading screen drawn with `frames`), starts its
// music when `music_on` and plays it until it draws nothing more or Escape is pressed, then
// ends as EndPlayer does. A production that cannot be played prints its error line and a
// music device that cannot be opened its own; both give status 1. Closing the window ends
// the process at once, without "Bye!".
int LoadAndPlay(PackageFile package, std::unique_ptr<Project> loading_project,
                std::unique_ptr<Project> demo_project, ProductionFrames& frames, bool music_on,
                const PlayerShell& shell);

} // namespace korvane
