// korplayer and korrender stay up on what can befall them while playing: a GL error in the
// middle of a frame, and the player's window resized, hidden (as minimising hides it) and
// shown again. Both play to their normal end. (A stalled or vanished audio device is
// driven through the frame loop in the unit tests: SDL's drivers here cannot be stalled
// from outside.)
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/frames.h"
#include "support/launcher.h"
#include "support/production.h"
#include "support/support.h"

namespace korvane {
namespace {

using test::Lines;
using test::RunResult;

// An unlit material without culling; a line width of 0 is refused by GL with an error
// (GL_INVALID_VALUE) each time a wireframe object of it is drawn.
std::string MaterialXml(bool wireframe, float line_width) {
    std::string xml = "<material><backface_culling value=\"0\"/><depth_test value=\"0\"/>"
                      "<normalization value=\"0\"/><wireframe value=\"" +
                      std::string(wireframe ? "1" : "0") +
                      "\"/><blend_function value=\"2\"/><fogtype value=\"0\"/>";
    for (const char* name : {"red", "green", "blue", "alpha"})
        xml += std::string("<") + name + " type=\"static\" value=\"1\"/>";
    xml += "<linewidth type=\"static\" value=\"" + std::to_string(line_width) + "\"/>";
    xml += "<fogstart type=\"static\" value=\"0\"/><fogend type=\"static\" value=\"0\"/>"
           "<light1 value=\"0\"/><light2 value=\"0\"/><fogcolor value=\"0\"/>";
    for (int stage = 1; stage <= 3; ++stage)
        xml += "<texture" + std::to_string(stage) +
               " value=\"0\" wrapmode=\"0\" cgenmode=\"0\" rotation=\"0\" function=\"0\"/>";
    return xml + "<enable_glsl value=\"0\"/></material>";
}

std::string SquareXml(int material, float x, float y) {
    std::string xml = "<object type=\"0\" object=\"1\" material=\"" + std::to_string(material) +
                      "\" font=\"0\" text=\"\">";
    for (float v : {x, y, 0.0f, 0.0f, 0.0f, 0.0f, 0.3f, 0.5f, 1.0f})
        xml += test::StaticValue(v);
    return xml + "<visibility value=\"0\"/><offset value=\"0\"/><billboard value=\"0\"/></object>";
}

// Two seconds of a scene drawn through an orthographic camera on black: a wireframe square
// on the left whose line width GL refuses, then a solid white square on the right, drawn
// after the error in the same frame.
void WriteGlErrorProduction(const std::string& path) {
    test::DocumentSections s;
    s.mesh_files = "<mesh filename=\"square.mesh\"/>";
    s.lights = test::StaticLight(0, 0, 0);
    s.materials = MaterialXml(true, 0.0f) + MaterialXml(false, 1.0f);
    s.scenes = "<scene>" + SquareXml(1, 0.25f, 0.5f) + SquareXml(2, 0.75f, 0.5f) + "</scene>";
    test::LayerSpec layer;
    layer.length = 200;
    layer.clear_light = 1;
    layer.camera = test::Repeat(test::StaticValue(0), 6) + "<v type=\"ortographic\"/>" +
                   test::StaticValue(100) + test::StaticValue(1.7777778f);
    s.tracks = test::TrackXml(test::LayerXml(layer));
    test::WriteProductionPackage(path, test::BuildDocument(s), "",
                                 {{"square.mesh", test::SquareMeshEntry()}});
}

bool Contains(const std::vector<std::string>& lines, const std::string& start) {
    for (const std::string& line : lines)
        if (line.rfind(start, 0) == 0)
            return true;
    return false;
}

// Mesa names the refused call on standard error when MESA_DEBUG is set, which shows that
// the error did happen mid-frame.
const std::pair<std::string, std::string> kMesaDebug = {"MESA_DEBUG", "1"};

TEST(StayingUp, KorrenderDrawsTheRestOfAFrameAfterAGlError) {
    test::TempDir dir;
    WriteGlErrorProduction(dir / "error.dpk");
    for (const char* renderer : {"fixed", "glsl"}) {
        SCOPED_TRACE(renderer);
        test::RunOptions options;
        options.set_env = {kMesaDebug};
        const std::string frame = dir / (std::string(renderer) + "%02d.png");
        RunResult run = test::RunProgram({test::ProgramPath("korrender"), "--renderer", renderer,
                                          "--size", "320x180", "--from", "0", "--to", "150",
                                          "--fps", "2", "--out", frame, dir / "error.dpk"},
                                         options);
        ASSERT_EQ(run.exit_code, 0) << run.Describe();
        EXPECT_NE(run.err.find("GL_INVALID_VALUE"), std::string::npos)
            << "the line width was not refused: " << run.Describe();
        EXPECT_EQ(Lines(run.out).size(), 4u) << run.Describe();
        for (int k = 0; k < 4; ++k) {
            char name[64];
            std::snprintf(name, sizeof name, "%s%02d.png", renderer, k);
            test::Picture picture = test::LoadPng(dir / name);
            ASSERT_TRUE(picture.ok()) << name;
            test::ExpectPixelNear(picture, 240, 90, {255, 255, 255},
                                  std::string(name) + ": the square drawn after the error");
        }
    }
}

TEST(StayingUp, KorplayerPlaysToItsEndThroughGlErrors) {
    test::TempDir dir;
    WriteGlErrorProduction(dir / "error.dpk");
    test::RunOptions options;
    options.set_env = {kMesaDebug};
    RunResult run = test::RunKorplayer(dir.path(), options);
    EXPECT_EQ(run.exit_code, 0) << run.Describe();
    EXPECT_NE(run.err.find("GL_INVALID_VALUE"), std::string::npos) << run.Describe();
    EXPECT_TRUE(Contains(Lines(run.out), "Benchmark result: ")) << run.Describe();
    ASSERT_FALSE(Lines(run.out).empty());
    EXPECT_EQ(Lines(run.out).back(), "Bye!");
}

// xdotool on the player's window while it plays: made small, hidden (a minimised window is
// unmapped), shown again, made large. The player goes on to the end of its production.
TEST(StayingUp, KorplayerPlaysOnWhenItsWindowIsResizedHiddenAndShown) {
    test::TempDir dir;
    test::WriteEmptyProduction(dir / "four_seconds.dpk", 400);
    int acted = 0;
    test::RunOptions options;
    options.launcher = [&](test::LauncherWindow& launcher) {
        launcher.Start();
        const std::vector<std::vector<std::string>> steps = {
            {"windowsize", "", "160", "90"}, {"windowunmap", ""}, {"windowmap", ""},
            {"windowsize", "", "900", "700"}};
        // The window is looked for once: hidden, it is not found by its title.
        unsigned long window = 0;
        for (int attempt = 0; attempt < 50 && window == 0 && !launcher.Ended(); ++attempt)
            window = launcher.CurrentWindow();
        for (const auto& step : steps) {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            if (window == 0 || launcher.Ended())
                return;
            std::vector<std::string> argv = {"/usr/bin/xdotool"};
            for (const std::string& word : step)
                argv.push_back(word.empty() ? std::to_string(window) : word);
            test::RunOptions xdotool;
            xdotool.set_env = {{"DISPLAY", launcher.display()}};
            if (test::RunProgram(argv, xdotool).exit_code == 0)
                ++acted;
        }
    };
    RunResult run = test::RunKorplayer(dir.path(), options);
    EXPECT_EQ(acted, 4) << "each step reached the window while the player played";
    EXPECT_EQ(run.exit_code, 0) << run.Describe();
    EXPECT_TRUE(Contains(Lines(run.out), "Benchmark result: ")) << run.Describe();
    ASSERT_FALSE(Lines(run.out).empty());
    EXPECT_EQ(Lines(run.out).back(), "Bye!");
}

} // namespace
} // namespace korvane
