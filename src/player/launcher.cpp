/*
 * The launcher window's layout and logic. HitLauncher maps a window pixel to a box through fixed
 * coordinate ranges taken from the artwork, StepLauncher turns one pass of pointer position and
 * button 1 state into changed choices and a wait, redraw or start verdict, and RunLauncher polls
 * SDL about every 30 ms, feeding StepLauncher and calling Draw only when it asks for a redraw.
 * LauncherState carries the options, what was last drawn, the armed start button and the toggle
 * latch from pass to pass, so StepLauncher must see the passes in order.
 */
#include "player/launcher.h"

#include <SDL.h>

#include <cstdio>

#include "player/launcher_art.h"

namespace korvane {

namespace {

const char* const kLauncherTitle = "Korvane Engine v1.2";
const char* const kNoSurfaceMessage = "error creating surface :-S";

// Upper y limits of the resolution rows 0 ... 10 (row 11 takes everything below), of the
// aspect options 0 ... 2, and the y ranges of the four toggle boxes: the artwork's layout.
constexpr int kResolutionRowEnds[11] = {33, 63, 93, 126, 156, 189, 219, 249, 282, 313, 344};
// y in 10 ... 130 past the last end falls to option 3; for example y = 70 is above 35 and 66 but
// not 99, so option 2.
constexpr int kAspectOptionEnds[3] = {35, 66, 99};
struct Span {
    int first, last;
};
// Pixels between two spans hit no toggle.
constexpr Span kToggleSpans[kToggleCount] = {{14, 26}, {45, 57}, {76, 89}, {106, 120}};

// Both bounds inclusive.
bool In(int value, int first, int last) {
    return value >= first && value <= last;
}

// Where the small images go: their top-left corners.
constexpr int kResolutionHighlightX = 6;
// Indexed by the resolution row shown, so one entry for each row HitLauncher can return, 0 ... 11.
constexpr int kResolutionHighlightY[kResolutionRowCount] = {9,   35,  66,  97,  128, 159,
                                                            191, 222, 253, 284, 315, 347};
constexpr int kAspectHighlightX = 185;
// One entry for each aspect option HitLauncher can return, 0 ... 3.
constexpr int kAspectHighlightY[4] = {8, 39, 70, 102};
constexpr int kRendererHighlightX = 207;
constexpr int kRendererHighlightY[2] = {315, 346}; // fixed function, GLSL
constexpr int kTickX = 279;
constexpr int kTickY[kToggleCount] = {10, 40, 71, 103};
constexpr int kStartPressedX = 196, kStartPressedY = 188;

// The colour the keyed images leave undrawn.
constexpr Uint8 kKeyRed = 192, kKeyGreen = 216, kKeyBlue = 247;

// Any image may be null; Put skips null ones, and only the background is required by RunLauncher.
struct LauncherImages {
    SDL_Surface* background = nullptr;
    SDL_Surface* resolution_highlight = nullptr;
    SDL_Surface* aspect_highlight = nullptr;
    SDL_Surface* tick = nullptr;
    SDL_Surface* start_pressed = nullptr;
    SDL_Surface* renderer_highlight = nullptr;
};

// SDL_LoadBMP_RW with freesrc 1 closes the RWops itself; keyed images leave pixels of the key
// colour undrawn when blitted. Null when the bytes do not load.
SDL_Surface* LoadImage(const LauncherImageBytes& image, bool keyed) {
    SDL_RWops* source = SDL_RWFromConstMem(image.bytes, static_cast<int>(image.size));
    SDL_Surface* surface = source ? SDL_LoadBMP_RW(source, 1) : nullptr;
    if (surface && keyed)
        SDL_SetColorKey(surface, SDL_SRCCOLORKEY,
                        SDL_MapRGB(surface->format, kKeyRed, kKeyGreen, kKeyBlue));
    return surface;
}

void Put(SDL_Surface* image, SDL_Surface* screen, int x, int y) {
    if (image == nullptr)
        return;
    SDL_Rect place{static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
    SDL_BlitSurface(image, nullptr, screen, &place);
}

// Drawn back to front: black, background, the three highlights, the ticks, then the pressed start
// button on top, then the whole window is updated. The highlight indices come from state.shown and
// must be in range.
void Draw(const LauncherImages& images, const LauncherState& state, SDL_Surface* screen) {
    SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
    Put(images.background, screen, 0, 0);
    Put(images.resolution_highlight, screen, kResolutionHighlightX,
        kResolutionHighlightY[state.shown.resolution_row]);
    Put(images.aspect_highlight, screen, kAspectHighlightX,
        kAspectHighlightY[state.shown.aspect_option]);
    Put(images.renderer_highlight, screen, kRendererHighlightX,
        kRendererHighlightY[state.shown.renderer]);
    // A copy, because ToggleOf takes a non-const reference and state is const here.
    LaunchOptions options = state.options;
    for (int toggle = 0; toggle < kToggleCount; ++toggle)
        if (IsOn(ToggleOf(options, toggle)))
            Put(images.tick, screen, kTickX, kTickY[toggle]);
    if (state.shown.start_pressed)
        Put(images.start_pressed, screen, kStartPressedX, kStartPressedY);
    SDL_UpdateRect(screen, 0, 0, kLauncherWidth, kLauncherHeight);
}

} // namespace

LauncherHit HitLauncher(int x, int y) {
    // The box order decides overlaps. The resolution column has no lower y limit: y = 100 is above
    // 33, 63 and 93 but not 126, so row 3; any y above 344 gives row 11.
    if (In(x, 8, 167) && y >= 15) {
        int row = 0;
        while (row < 11 && y > kResolutionRowEnds[row])
            ++row;
        return {LauncherBox::resolution, row};
    }
    if (In(x, 186, 261) && In(y, 10, 130)) {
        int option = 0;
        while (option < 3 && y > kAspectOptionEnds[option])
            ++option;
        return {LauncherBox::aspect, option};
    }
    // y 341 ... 343 lies between the two renderer rows and hits nothing here.
    if (In(x, 212, 433)) {
        if (In(y, 316, 340))
            return {LauncherBox::renderer, 0};
        if (In(y, 344, 372))
            return {LauncherBox::renderer, 1};
    }
    if (InsideStartButton(x, y))
        return {LauncherBox::start, 0};
    if (In(x, 283, 295))
        for (int toggle = 0; toggle < kToggleCount; ++toggle)
            if (In(y, kToggleSpans[toggle].first, kToggleSpans[toggle].last))
                return {LauncherBox::toggle, toggle};
    // Nowhere: box none, choice 0.
    return {};
}

bool InsideStartButton(int x, int y) {
    return In(x, 201, 436) && In(y, 192, 243);
}

// Any index other than 0, 1 or 2, negatives included, gives the vbo toggle.
int& ToggleOf(LaunchOptions& options, int toggle) {
    switch (toggle) {
    case 0:
        return options.fullscreen;
    case 1:
        return options.antialiasing;
    case 2:
        return options.music;
    default:
        return options.vbo;
    }
}

// The shown values start equal to the default options, so the first pass finds nothing changed
// until the pointer does something.
LauncherState InitialLauncherState() {
    LauncherState state;
    state.shown.resolution_row = state.options.resolution_row;
    state.shown.aspect_option = state.options.aspect_option;
    state.shown.renderer = state.options.renderer;
    return state;
}

LauncherStep StepLauncher(LauncherState& state, int x, int y, bool button_held) {
    LaunchOptions& options = state.options;
    // A release starts only if the button was pressed over start and let go inside it; a release
    // anywhere else disarms and frees the toggle latch for the next press.
    if (!button_held) {
        if (state.armed && InsideStartButton(x, y))
            return LauncherStep::start;
        state.armed = false;
        state.toggle_latched = false;
        // The pointer may have left the button and let go between two passes, so that no
        // held pass saw it outside: the button must not go on looking pressed.
        if (state.shown.start_pressed) {
            state.shown.start_pressed = false;
            return LauncherStep::redraw;
        }
        return LauncherStep::wait;
    }

    LauncherHit hit = HitLauncher(x, y);
    bool flipped = false;
    switch (hit.box) {
    case LauncherBox::resolution:
        options.resolution_row = hit.choice;
        break;
    case LauncherBox::aspect:
        options.aspect_option = hit.choice;
        break;
    case LauncherBox::renderer:
        options.renderer = hit.choice;
        break;
    case LauncherBox::start:
        // Stays armed when the held pointer then leaves the button; only the release position
        // decides.
        state.armed = true;
        break;
    case LauncherBox::toggle:
        // One flip per press, so that a held button swept over the boxes flips only one.
        if (!state.toggle_latched) {
            int& toggle = ToggleOf(options, hit.choice);
            // Flipped by negation, so a stored 0 would not change.
            toggle = -toggle;
            state.toggle_latched = true;
            flipped = true;
        }
        break;
    case LauncherBox::none:
        break;
    }
    // The start button looks pressed only while held over it.
    LauncherView now{options.resolution_row, options.aspect_option, options.renderer,
                     hit.box == LauncherBox::start};
    // flipped is needed because the ticks are not part of LauncherView, so a toggle change would
    // otherwise draw nothing.
    bool changed = flipped || now.resolution_row != state.shown.resolution_row ||
                   now.aspect_option != state.shown.aspect_option ||
                   now.renderer != state.shown.renderer ||
                   now.start_pressed != state.shown.start_pressed;
    state.shown = now;
    return changed ? LauncherStep::redraw : LauncherStep::wait;
}

LauncherResult RunLauncher() {
    LauncherResult result;
    // May be null; checked together with the background below.
    SDL_Surface* screen = SDL_SetVideoMode(kLauncherWidth, kLauncherHeight, 24, SDL_HWSURFACE);
    SDL_WM_SetCaption(kLauncherTitle, kLauncherTitle);

    // Loaded once and never freed: the launcher runs once per process.
    LauncherImages images;
    images.background = LoadImage(kLauncher_background, false);
    images.resolution_highlight = LoadImage(kLauncher_resolution_highlight, true);
    images.aspect_highlight = LoadImage(kLauncher_aspect_highlight, true);
    images.tick = LoadImage(kLauncher_tick, true);
    images.start_pressed = LoadImage(kLauncher_start_pressed, false);
    images.renderer_highlight = LoadImage(kLauncher_renderer_highlight, true);
    // Without a window there is nothing to draw the launcher on either.
    if (images.background == nullptr || screen == nullptr) {
        std::puts(kNoSurfaceMessage);
        result.end = LauncherEnd::no_background;
        return result;
    }

    LauncherState state = InitialLauncherState();
    Draw(images, state, screen);
    // Only presses, releases and the close button matter; the pointer is read each pass.
    SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);

    for (;;) {
        SDL_Event event;
        if (SDL_PollEvent(&event) && event.type == SDL_QUIT) {
            result.end = LauncherEnd::closed;
            return result;
        }
        int x = 0, y = 0;
        // The current button state, not events: a press and release both between two passes go
        // unseen.
        bool held = (SDL_GetMouseState(&x, &y) & SDL_BUTTON(1)) != 0;
        LauncherStep step = StepLauncher(state, x, y, held);
        if (step == LauncherStep::start) {
            result.end = LauncherEnd::start;
            result.options = state.options;
            return result;
        }
        if (step == LauncherStep::redraw)
            Draw(images, state, screen);
        // About 33 passes a second.
        SDL_Delay(30);
    }
}

} // namespace korvane
