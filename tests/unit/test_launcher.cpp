// The launcher's decisions without a window: which box a press lands in, what one pass does
// with the mouse, and the images it carries.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "player/launcher.h"
#include "player/launcher_art.h"

using namespace korvane;

namespace {

// One expected hit: the box a press at x, y lands in, and the row or option inside it. The choice
// is only compared for boxes that carry one.
struct HitCase {
    int x, y;
    LauncherBox box;
    int choice;
};

// Gives each box a name so that a failed comparison prints words; a value outside the listed ones
// prints "?".
const char* BoxName(LauncherBox box) {
    switch (box) {
    case LauncherBox::none:
        return "none";
    case LauncherBox::resolution:
        return "resolution";
    case LauncherBox::aspect:
        return "aspect";
    case LauncherBox::renderer:
        return "renderer";
    case LauncherBox::start:
        return "start";
    case LauncherBox::toggle:
        return "toggle";
    }
    return "?";
}

// Options as fullscreen, antialiasing, music, vbo.
std::vector<int> Toggles(LaunchOptions options) {
    // Reads every toggle by its index through ToggleOf, in the order the comment above gives. A
    // toggle reads 1 while on and -1 once flipped, as the tests below expect.
    std::vector<int> toggles;
    for (int t = 0; t < kToggleCount; ++t)
        toggles.push_back(ToggleOf(options, t));
    return toggles;
}

} // namespace

TEST(LauncherHit, BoxesAndTheirBoundaries) {
    using B = LauncherBox;
    // Each box is probed at its first and last pixel inside and at one pixel past, so a limit
    // moved by one fails here. The resolution rows differ in height: row 0 ends at 33, row 1 at
    // 63, row 3 at 126, and row 11 runs from 345 to 383.
    const HitCase cases[] = {
        // The resolution column: nothing above y 15, then rows by their upper limits.
        {8, 14, B::none, 0},
        {8, 15, B::resolution, 0},
        {167, 33, B::resolution, 0},
        {100, 34, B::resolution, 1},
        {100, 63, B::resolution, 1},
        {100, 64, B::resolution, 2},
        {100, 93, B::resolution, 2},
        {100, 126, B::resolution, 3},
        {100, 127, B::resolution, 4},
        {100, 156, B::resolution, 4},
        {100, 189, B::resolution, 5},
        {100, 219, B::resolution, 6},
        {100, 249, B::resolution, 7},
        {100, 282, B::resolution, 8},
        {100, 313, B::resolution, 9},
        {100, 344, B::resolution, 10},
        {100, 345, B::resolution, 11},
        {100, 383, B::resolution, 11},
        {7, 100, B::none, 0},
        {168, 100, B::none, 0},
        // The aspect column.
        {186, 10, B::aspect, 0},
        {261, 35, B::aspect, 0},
        {220, 36, B::aspect, 1},
        {220, 66, B::aspect, 1},
        {220, 67, B::aspect, 2},
        {220, 99, B::aspect, 2},
        {220, 100, B::aspect, 3},
        {220, 130, B::aspect, 3},
        {220, 9, B::none, 0},
        {220, 131, B::none, 0},
        {185, 50, B::none, 0},
        {262, 50, B::none, 0},
        // The renderer box, and the rows between and around its two halves falling through.
        {300, 330, B::renderer, 0},
        {212, 316, B::renderer, 0},
        {433, 340, B::renderer, 0},
        {212, 344, B::renderer, 1},
        {433, 372, B::renderer, 1},
        {300, 342, B::none, 0},
        {300, 315, B::none, 0},
        {300, 373, B::none, 0},
        {211, 330, B::none, 0},
        {434, 360, B::none, 0},
        // The start button: its corners, and just outside.
        {201, 192, B::start, 0},
        {436, 243, B::start, 0},
        {300, 220, B::start, 0},
        {200, 220, B::none, 0},
        {437, 220, B::none, 0},
        {300, 191, B::none, 0},
        {300, 244, B::none, 0},
        // The four toggles, each box's limits.
        {283, 14, B::toggle, 0},
        {295, 26, B::toggle, 0},
        {289, 45, B::toggle, 1},
        {289, 57, B::toggle, 1},
        {289, 76, B::toggle, 2},
        {289, 89, B::toggle, 2},
        {289, 106, B::toggle, 3},
        {289, 120, B::toggle, 3},
        {289, 13, B::none, 0},
        {289, 27, B::none, 0},
        {289, 121, B::none, 0},
        {282, 20, B::none, 0},
        {296, 20, B::none, 0},
        // Labels of the toggles and the empty areas answer to nothing.
        {350, 20, B::none, 0},
        {320, 160, B::none, 0},
        {0, 0, B::none, 0},
        {460, 383, B::none, 0},
        {-5, -5, B::none, 0},
    };
    // The box is compared by name. The choice is compared only when the box matched and is one
    // with choices, since none and start carry no choice.
    for (const HitCase& c : cases) {
        LauncherHit hit = HitLauncher(c.x, c.y);
        EXPECT_EQ(BoxName(hit.box), std::string(BoxName(c.box))) << "at " << c.x << ", " << c.y;
        if (hit.box == c.box && c.box != B::none && c.box != B::start) {
            EXPECT_EQ(hit.choice, c.choice) << "at " << c.x << ", " << c.y;
        }
    }
}

// The defaults are the first resolution row, the first aspect option, renderer 1, all four toggles
// on, nothing armed and the start button drawn up. The shown copy starts at the same renderer.
TEST(LauncherStep, StartsFromTheDefaultsWithEverythingOnAndTheButtonUp) {
    LauncherState state = InitialLauncherState();
    EXPECT_EQ(state.options.resolution_row, 0);
    EXPECT_EQ(state.options.aspect_option, 0);
    EXPECT_EQ(state.options.renderer, 1);
    EXPECT_EQ(Toggles(state.options), (std::vector<int>{1, 1, 1, 1}));
    EXPECT_FALSE(state.armed);
    EXPECT_FALSE(state.shown.start_pressed);
    EXPECT_EQ(state.shown.renderer, 1);
}

// Sequences of passes (pointer position, button held) and what each pass decides.
TEST(LauncherStep, PassesAndTheirDecisions) {
    using S = LauncherStep;
    // One pass of the launcher: the pointer position, whether the button is held, and the decision
    // StepLauncher must return.
    struct Pass {
        int x, y;
        bool held;
        LauncherStep step;
    };
    // The options after the last pass, with toggles at 1 when on and -1 when flipped.
    struct Chosen {
        int row, aspect, renderer;
        std::vector<int> toggles;
    };
    struct Case {
        const char* name;
        std::vector<Pass> passes;
        Chosen chosen;
    };
    // Pressing row 0, which is already chosen, changes and draws nothing, while a held drag from
    // row 1 to row 11 redraws on each new row. In a held sweep only the press that first lands on
    // a toggle flips it, and moving onto toggles 1 to 3 while still held waits. Releasing between
    // presses flips toggle 0, then flips toggle 1 to -1 and back to 1. Latched on toggle 2, the
    // held pointer still chooses row 1 but reaches toggle 3 without flipping it.
    const Case cases[] = {
        {"a row is chosen once; holding on it changes nothing more",
         {{80, 50, true, S::redraw}, {80, 50, true, S::wait}, {80, 50, false, S::wait}},
         {1, 0, 1, {1, 1, 1, 1}}},
        {"pressing the chosen row again draws nothing",
         {{80, 20, true, S::wait}, {80, 20, false, S::wait}},
         {0, 0, 1, {1, 1, 1, 1}}},
        {"dragging down the list follows the pointer",
         {{80, 50, true, S::redraw}, {80, 80, true, S::redraw}, {80, 360, true, S::redraw}},
         {11, 0, 1, {1, 1, 1, 1}}},
        {"aspect and renderer",
         {{220, 110, true, S::redraw}, {220, 110, false, S::wait}, {300, 330, true, S::redraw}},
         {0, 3, 0, {1, 1, 1, 1}}},
        {"the renderer's gap chooses nothing",
         {{300, 342, true, S::wait}},
         {0, 0, 1, {1, 1, 1, 1}}},
        {"a held sweep over the four toggles flips only the first",
         {{289, 20, true, S::redraw},
          {289, 51, true, S::wait},
          {289, 82, true, S::wait},
          {289, 113, true, S::wait}},
         {0, 0, 1, {-1, 1, 1, 1}}},
        {"letting go between presses flips each",
         {{289, 20, true, S::redraw},
          {289, 20, false, S::wait},
          {289, 51, true, S::redraw},
          {289, 51, false, S::wait},
          {289, 51, true, S::redraw}},
         {0, 0, 1, {-1, 1, 1, 1}}},
        {"a toggle latched by a press stays latched while other boxes are pressed",
         {{289, 82, true, S::redraw}, {80, 50, true, S::redraw}, {289, 113, true, S::wait}},
         {1, 0, 1, {1, 1, -1, 1}}},
        {"releasing anywhere but the button after a choice does not start",
         {{80, 50, true, S::redraw}, {300, 220, false, S::wait}},
         {1, 0, 1, {1, 1, 1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the defaults, so no case inherits another's choices.
        LauncherState state = InitialLauncherState();
        for (size_t i = 0; i < c.passes.size(); ++i) {
            const Pass& p = c.passes[i];
            // Decisions are compared as ints so that a mismatch prints numbers.
            EXPECT_EQ(static_cast<int>(StepLauncher(state, p.x, p.y, p.held)),
                      static_cast<int>(p.step))
                << "pass " << i << " at " << p.x << ", " << p.y;
        }
        // The options and the shown copy must agree after the passes, so what is drawn follows
        // every choice made.
        const Chosen& want = c.chosen;
        EXPECT_EQ(state.options.resolution_row, want.row);
        EXPECT_EQ(state.options.aspect_option, want.aspect);
        EXPECT_EQ(state.options.renderer, want.renderer);
        EXPECT_EQ(Toggles(state.options), want.toggles);
        EXPECT_EQ(state.shown.resolution_row, want.row);
        EXPECT_EQ(state.shown.aspect_option, want.aspect);
        EXPECT_EQ(state.shown.renderer, want.renderer);
    }
}

TEST(LauncherStep, TheStartButtonStartsOnlyWhenLetGoOverItself) {
    using S = LauncherStep;
    // Adds to each pass whether the start button is drawn pressed after it.
    struct Pass {
        int x, y;
        bool held;
        LauncherStep step;
        bool shown_pressed;
    };
    struct Case {
        const char* name;
        std::vector<Pass> passes;
    };
    // A press on the button arms it and draws it down. Moving off while held draws it up but keeps
    // it armed, and letting go outside disarms it, so a later release pass over the button does
    // nothing. Only a fresh press there, followed by a release at its corner (436, 243), starts. A
    // release with no press on the button before it, as in the last case, does not start either.
    const Case cases[] = {
        {"pressed and let go inside",
         {{300, 220, true, S::redraw, true},
          {300, 220, true, S::wait, true},
          {300, 220, false, S::start, true}}},
        {"let go outside, then pressed and let go inside",
         {{300, 220, true, S::redraw, true},
          {320, 160, true, S::redraw, false}, // still armed, drawn up
          {320, 160, false, S::wait, false},
          {300, 220, false, S::wait, false}, // disarmed: coming back up does not start
          {300, 220, true, S::redraw, true},
          {436, 243, false, S::start, true}}},
        {"dragged away and back while held still starts",
         {{300, 220, true, S::redraw, true},
          {80, 50, true, S::redraw, false},
          {300, 220, true, S::redraw, true},
          {300, 220, false, S::start, true}}},
        {"armed, moved onto another box and let go there",
         {{300, 220, true, S::redraw, true},
          {300, 330, true, S::redraw, false},
          {300, 330, false, S::wait, false},
          {300, 220, false, S::wait, false}}},
        {"let go outside with no held pass between: the button is drawn up again",
         {{300, 220, true, S::redraw, true}, {320, 160, false, S::redraw, false}}},
        {"a press that began elsewhere and is let go over the button does not start",
         {{80, 50, true, S::redraw, false}, {300, 220, false, S::wait, false}}},
    };
    // Each case gets fresh defaults, and the drawn state of the button is checked after every
    // pass, not only at the end.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LauncherState state = InitialLauncherState();
        for (size_t i = 0; i < c.passes.size(); ++i) {
            const Pass& p = c.passes[i];
            EXPECT_EQ(static_cast<int>(StepLauncher(state, p.x, p.y, p.held)),
                      static_cast<int>(p.step))
                << "pass " << i;
            EXPECT_EQ(state.shown.start_pressed, p.shown_pressed) << "pass " << i;
        }
    }
}

TEST(LauncherStep, PressesAndReleasesInAnyOrderKeepTheStateInRange) {
    // Pixels in and around the window, pressed and let go in a fixed pseudo-random order:
    // the choices stay within their tables (they index the drawing positions) and the
    // toggles stay +1 or -1.
    LauncherState state = InitialLauncherState();
    // A fixed seed gives the same 20000 passes on every run.
    uint32_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        // A linear congruential step whose unsigned arithmetic wraps modulo 2^32.
        seed = seed * 1103515245u + 12345u;
        // x runs from -10 to 469 and y from -10 to 389, so the pointer also leaves the 461 x 384
        // background on every side.
        int x = static_cast<int>((seed >> 8) % 480) - 10;
        int y = static_cast<int>((seed >> 16) % 400) - 10;
        // The button is held when either top bit of the seed is set, which happens on about three
        // passes in four.
        bool held = (seed >> 30) != 0;
        // A start ends that launcher run, so the state is reset as for a new one and the passes go
        // on.
        if (StepLauncher(state, x, y, held) == LauncherStep::start)
            state = InitialLauncherState();
        // ASSERT stops at the first pass that is out of range instead of reporting thousands.
        ASSERT_GE(state.shown.resolution_row, 0);
        ASSERT_LT(state.shown.resolution_row, kResolutionRowCount);
        ASSERT_GE(state.shown.aspect_option, 0);
        ASSERT_LE(state.shown.aspect_option, 3);
        ASSERT_TRUE(state.shown.renderer == 0 || state.shown.renderer == 1);
        for (int t : Toggles(state.options))
            ASSERT_TRUE(t == 1 || t == -1);
    }
}

// The images are 16-colour BMP files of their fixed sizes; the keyed ones carry the key
// colour in their palette and use it, the others need not.
TEST(LauncherArt, SixSixteenColourBitmapsOfTheirSizes) {
    // One image: its bytes, the size it must have, and whether it is drawn with a key colour.
    struct Case {
        const char* name;
        const LauncherImageBytes& image;
        int width, height;
        bool keyed;
    };
    const Case cases[] = {
        {"background", kLauncher_background, 461, 384, false},
        {"resolution highlight", kLauncher_resolution_highlight, 162, 27, true},
        {"aspect highlight", kLauncher_aspect_highlight, 75, 27, true},
        {"tick", kLauncher_tick, 22, 22, true},
        {"start pressed", kLauncher_start_pressed, 247, 62, false},
        {"renderer highlight", kLauncher_renderer_highlight, 228, 29, true},
    };
    // Little-endian readers for the BMP header fields.
    auto u16 = [](const unsigned char* p) { return p[0] | p[1] << 8; };
    auto u32 = [](const unsigned char* p) {
        // The top byte is cast before shifting by 24, so a byte of 128 or more does not shift into
        // the sign bit of an int.
        return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3])
                                                                          << 24;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned char* b = c.image.bytes;
        // The 118 bytes are the 14-byte file header, the 40-byte info header and 16 palette
        // entries of 4 bytes.
        ASSERT_GE(c.image.size, 118u);
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        // Offset 2 holds the file size, 18 and 22 the width and height, 28 the bits per pixel (4
        // for 16 colours) and 30 the compression, 0 for none.
        EXPECT_EQ(u32(b + 2), c.image.size);
        EXPECT_EQ(static_cast<int>(u32(b + 18)), c.width);
        EXPECT_EQ(static_cast<int>(u32(b + 22)), c.height);
        EXPECT_EQ(u16(b + 28), 4);
        EXPECT_EQ(u32(b + 30), 0u) << "uncompressed";
        // Rows are padded to whole 4-byte words. 461 pixels take 1844 bits, and (1844 + 31) / 32 =
        // 58 words, or 232 bytes, while 22 pixels take 12 bytes.
        uint32_t row_bytes = (static_cast<uint32_t>(c.width) * 4 + 31) / 32 * 4;
        // Offset 10 holds where the pixel rows begin, and the rows must end exactly at the end of
        // the file.
        uint32_t offset = u32(b + 10);
        ASSERT_EQ(offset + row_bytes * static_cast<uint32_t>(c.height), c.image.size);
        // Which palette index holds the key colour (stored blue, green, red).
        int key = -1;
        // The palette starts at byte 54, right after the two headers, with 4 bytes per entry. If
        // more than one entry matches, the last one counts, and with no match key stays -1, which
        // no 4-bit index can equal.
        for (int i = 0; i < 16; ++i) {
            const unsigned char* entry = b + 54 + 4 * i;
            if (entry[0] == 247 && entry[1] == 216 && entry[2] == 192)
                key = i;
        }
        bool key_used = false, other_used = false;
        // Only the width's pixels of each row are read, so padding bytes never count as used
        // colours.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                // Each byte holds two pixels: even x in the high four bits and odd x in the low
                // four.
                unsigned char byte = b[offset + static_cast<uint32_t>(y) * row_bytes + x / 2];
                int index = x % 2 == 0 ? byte >> 4 : byte & 15;
                (index == key ? key_used : other_used) = true;
            }
        // Every image must draw with at least one colour other than the key.
        EXPECT_TRUE(other_used);
        // Unkeyed images may carry the key colour in their palette but must not use it. With no
        // key entry, key_used stays false.
        EXPECT_EQ(key_used, c.keyed) << "only the keyed images have see-through pixels";
    }
}
