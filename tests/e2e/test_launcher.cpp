// korplayer's launcher on a real display, clicked with xdotool as a viewer clicks it: the
// start button, the toggles, the choices taking effect in the player, and closing it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <chrono>
#include <stb_image_write.h>
#include <string>
#include <thread>
#include <vector>

#include "support/frames.h"
#include "support/launcher.h"
#include "support/production.h"
#include "support/support.h"
#include "support/x11.h"

using korvane::kToggleCount;
using namespace korvane::test;

namespace {

const char* const kBanner = "Korvane Engine v1.2";
const std::string kRule(74, '=');

// A production whose first frame draws nothing: the player ends right after its report.
void WriteQuickProduction(const std::string& path) {
    DocumentSections sections;
    LayerSpec layer;
    layer.scene = 0;
    sections.tracks = "<track>" + LayerXml(layer) + "</track>";
    WriteProductionPackage(path, BuildDocument(sections));
}

// A production that plays for a quarter of an hour unless it is stopped.
void WriteLongProduction(const std::string& path) {
    WriteEmptyProduction(path, 90000);
}

// The lines of the capability report, between its two rules.
std::vector<std::string> Report(const std::string& out) {
    std::vector<std::string> report;
    bool inside = false;
    for (const auto& line : Lines(out)) {
        if (line == kRule) {
            if (inside)
                return report;
            inside = true;
        } else if (inside) {
            report.push_back(line);
        }
    }
    return {};
}

// Whether the picture shows an amber selection mark along the top edge of a highlight
// placed at (x, y).
bool MarkAt(const Picture& picture, int x, int y, int width) {
    int amber = 0;
    for (int px = x + 10; px < x + width - 10; ++px)
        for (int py = y; py < y + 3; ++py) {
            auto [r, g, b] = picture.At(px, py);
            if (r > 200 && g > 120 && g < 200 && b < 100)
                ++amber;
        }
    return amber > width / 2;
}

struct WindowSize {
    int width = 0, height = 0;
    // Whether the picture is drawn inside this window: in fullscreen the player draws into
    // a window of the screen's size of its own, and its titled window stays empty.
    bool drawn_inside = false;
};

WindowSize SizeOf(const std::string& display_name, unsigned long window) {
    WindowSize size;
    Display* display = XOpenDisplay(display_name.c_str());
    if (!display)
        return size;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes)) {
        size.width = attributes.width;
        size.height = attributes.height;
    }
    Window root, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i)
            if (XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable && attributes.width == size.width &&
                attributes.height == size.height)
                size.drawn_inside = true;
        if (children)
            XFree(children);
    }
    XCloseDisplay(display);
    return size;
}

} // namespace

TEST(Launcher, StartLetGoOutsideDoesNotStartThenLetGoInsideDoes) {
    TempDir dir; // no package: once started, the player says so and ends
    Picture up, held_inside, held_outside;
    bool showing_after_outside = false, ended_after_outside = true;
    RunOptions options;
    options.launcher = [&](LauncherWindow& launcher) {
        up = launcher.Capture();
        launcher.Press(kStartPoint);
        held_inside = launcher.Capture();
        launcher.MoveHeld(kOutsidePoint);
        held_outside = launcher.Capture();
        launcher.Release();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        showing_after_outside = launcher.Showing();
        ended_after_outside = launcher.Ended();
        launcher.Start();
    };
    RunResult run = RunKorplayer(dir.path(), options);
    ASSERT_TRUE(up.ok() && held_inside.ok() && held_outside.ok()) << run.Describe();
    EXPECT_NE(held_inside.At(kStartPoint.x, kStartPoint.y), up.At(kStartPoint.x, kStartPoint.y))
        << "held inside, the button looks pressed";
    EXPECT_EQ(held_outside.rgb, up.rgb) << "held outside, the button looks up again";
    EXPECT_TRUE(showing_after_outside) << "let go outside: the launcher stays";
    EXPECT_FALSE(ended_after_outside);
    EXPECT_EQ(run.exit_code, 1) << run.Describe();
    EXPECT_EQ(Lines(run.out), (std::vector<std::string>{kBanner, "Sux... no dpk file."}));
}

TEST(Launcher, HeldSweepOverTheTicksFlipsOnlyTheFirst) {
    TempDir dir;
    std::vector<bool> at_first, after_sweep, after_second_press;
    RunOptions options;
    options.launcher = [&](LauncherWindow& launcher) {
        auto ticks = [&] {
            std::vector<bool> shown;
            for (int toggle = 0; toggle < kToggleCount; ++toggle)
                shown.push_back(launcher.TickShown(toggle));
            return shown;
        };
        at_first = ticks();
        launcher.Press(TogglePoint(0));
        for (int toggle = 1; toggle < kToggleCount; ++toggle)
            launcher.MoveHeld(TogglePoint(toggle));
        launcher.Release();
        after_sweep = ticks();
        launcher.Click(TogglePoint(1));
        after_second_press = ticks();
        launcher.Start();
    };
    RunResult run = RunKorplayer(dir.path(), options);
    EXPECT_EQ(at_first, (std::vector<bool>{true, true, true, true})) << run.Describe();
    EXPECT_EQ(after_sweep, (std::vector<bool>{false, true, true, true}));
    EXPECT_EQ(after_second_press, (std::vector<bool>{false, false, true, true}))
        << "a new press flips the next";
    EXPECT_EQ(run.exit_code, 1) << run.Describe();
}

TEST(Launcher, FullscreenOffAndRowOneGiveA320By240Window) {
    TempDir dir;
    WriteLongProduction(dir / "long.dpk");
    WindowSize size;
    RunOptions options;
    options.launcher = [&](LauncherWindow& launcher) {
        launcher.Click(TogglePoint(0));
        launcher.Click(ResolutionRowPoint(1));
        launcher.Start();
        // The player's OpenGL window, once it has taken its size; then Escape, again every
        // fifth of a second until the player ends (the window may not listen to keys yet).
        bool measured = false;
        for (int attempt = 0; attempt < 600 && !launcher.Ended(); ++attempt) {
            unsigned long window = launcher.CurrentWindow();
            if (window != 0 && !measured) {
                size = SizeOf(launcher.display(), window);
                if (size.width == 320) {
                    // The picture's own window is mapped with the mode; look once more.
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    size = SizeOf(launcher.display(), window);
                    measured = true;
                }
            }
            // A window that never takes the size is ended too, after half a minute.
            measured = measured || attempt >= 100;
            if (window != 0 && measured)
                PressKey(launcher.display(), window, "Escape");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    };
    RunResult run = RunKorplayer(dir.path(), options);
    EXPECT_EQ(size.width, 320) << run.Describe();
    EXPECT_EQ(size.height, 240);
    EXPECT_TRUE(size.drawn_inside) << "drawn in the window, not fullscreen";
    EXPECT_EQ(run.exit_code, 0) << run.Describe();
    ASSERT_FALSE(Lines(run.out).empty());
    EXPECT_EQ(Lines(run.out).back(), "Bye!");
}

TEST(Launcher, FixedFunctionRendererAndNoVboShowInTheReport) {
    TempDir dir;
    WriteQuickProduction(dir / "quick.dpk");
    bool glsl_marked_first = false, fixed_marked = false, glsl_marked_after = true;
    RunOptions options;
    options.launcher = [&](LauncherWindow& launcher) {
        glsl_marked_first = MarkAt(launcher.Capture(), 207, 346, 228);
        launcher.Click({300, 330});
        Picture chosen = launcher.Capture();
        fixed_marked = MarkAt(chosen, 207, 315, 228);
        glsl_marked_after = MarkAt(chosen, 207, 346, 228);
        launcher.Click(TogglePoint(3));
        launcher.Start();
    };
    RunResult run = RunKorplayer(dir.path(), options);
    EXPECT_TRUE(glsl_marked_first);
    EXPECT_TRUE(fixed_marked) << "the renderer highlight moved to y 315";
    EXPECT_FALSE(glsl_marked_after);
    EXPECT_EQ(run.exit_code, 0) << run.Describe();
    std::vector<std::string> report = Report(run.out);
    ASSERT_FALSE(report.empty()) << run.Describe();
    EXPECT_EQ(report.front(), "PBO support detected.") << "VBO off: no VBO line";
    EXPECT_EQ(report.back(), "Using 4 texture units + NV_texture_env_combine4.");
}

TEST(Launcher, ClosingItSaysByeAndNeverLooksForThePackage) {
    TempDir dir;
    WriteQuickProduction(dir / "quick.dpk");
    RunOptions options;
    options.launcher = [](LauncherWindow& launcher) { launcher.Close(); };
    RunResult run = RunKorplayer(dir.path(), options);
    EXPECT_EQ(run.exit_code, 0) << run.Describe();
    EXPECT_EQ(Lines(run.out), (std::vector<std::string>{kBanner, "Bye!"}));
    EXPECT_EQ(run.err, "");
}

// The window as it first appears, against its golden picture (the README shows the same).
TEST(Launcher, ShowsItsArtwork) {
    TempDir dir;
    Picture first;
    RunOptions options;
    options.launcher = [&](LauncherWindow& launcher) {
        first = launcher.Capture();
        launcher.Close();
    };
    RunResult run = RunKorplayer(dir.path(), options);
    ASSERT_TRUE(first.ok()) << run.Describe();
    std::string path = BuildPath("tests/launcher.png");
    ASSERT_TRUE(stbi_write_png(path.c_str(), first.width, first.height, 3, first.rgb.data(),
                               first.width * 3));
    ExpectMatchesGolden(path, "launcher.png", GoldenTolerance{});
}
