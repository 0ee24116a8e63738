// The launcher: the small window in which the viewer picks the resolution, the display
// aspect, the renderer and four toggles, then presses start. Which box a press lands in and
// what one pass of the window does with the mouse are plain functions (tested without a
// window); RunLauncher is the SDL window around them.
#pragma once

#include "player/launch_options.h"

namespace korvane {

constexpr int kLauncherWidth = 461;
constexpr int kLauncherHeight = 384;
constexpr int kToggleCount = 4; // fullscreen, antialiasing, music, vbo

enum class LauncherBox { none, resolution, aspect, renderer, start, toggle };

// The box a press at window pixel (x, y) lands in, the boxes tested in their fixed order,
// and the choice it names (resolution row, aspect option, renderer, or toggle 0 ... 3).
struct LauncherHit {
    LauncherBox box = LauncherBox::none;
    int choice = 0;
};
LauncherHit HitLauncher(int x, int y);

// Whether (x, y) is inside the start button, where a release starts.
bool InsideStartButton(int x, int y);

// The toggle of the four (0 fullscreen, 1 antialiasing, 2 music, 3 vbo).
int& ToggleOf(LaunchOptions& options, int toggle);

// What the window shows besides the ticks.
struct LauncherView {
    int resolution_row = 0;
    int aspect_option = 0;
    int renderer = 1;
    bool start_pressed = false;
};

struct LauncherState {
    LaunchOptions options;
    LauncherView shown;          // what was last drawn
    bool armed = false;          // the start button was pressed and not yet let go
    bool toggle_latched = false; // a toggle flipped since the mouse button went down
};

// The window as it first appears: the defaults, the start button up.
LauncherState InitialLauncherState();

enum class LauncherStep { wait, redraw, start };

// One pass of the launcher with the mouse at (x, y) and button 1 held or not. Updates the
// choices, the armed start button and the toggle latch; on redraw, `shown` already holds
// what is to be drawn.
LauncherStep StepLauncher(LauncherState& state, int x, int y, bool button_held);

enum class LauncherEnd {
    start,        // the start button was released over itself: `options` holds the choice
    closed,       // the window was closed
    no_background // the background image could not be made; the message is printed
};
struct LauncherResult {
    LauncherEnd end = LauncherEnd::closed;
    LaunchOptions options;
};

// Opens the launcher window (SDL's video must be running) and runs it until the viewer
// starts or closes it. The window stays open: the player's video mode replaces it.
LauncherResult RunLauncher();

} // namespace korvane
