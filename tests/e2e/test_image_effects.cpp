// 2D-effect textures on screen through korrender: a "Test 2d effect" fills the picture, and
// each frame shows the texels of the frame's own time on both renderers, from memory and
// through pixel buffers, on drivers that have them and on older ones where -forcepbo turns
// them on. The bundled production's effects look the same on both renderers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/frames.h"
#include "support/production.h"
#include "support/support.h"

namespace korvane {
namespace {

using test::LoadPng;
using test::Picture;
using test::RunResult;

// One square filling the orthographic picture, showing effect 1 (kind 0, 64 x 64, nearest)
// alone. Its first parameter is the time in hundredths of a second, the second 0, so a frame
// at time t shows the counts from base = t: red base + row, green base + column and blue
// base + row + column (mod 255).
std::string TestEffectProduction() {
    test::DocumentSections s;
    s.mesh_files = "<mesh filename=\"square.mesh\"/>";
    s.curves = "<c type=\"0\" loop_type=\"0\" loop_begin=\"0\" loop_end=\"0\">"
               "<s type=\"1\" length=\"100000\"><p>1</p><p>0</p></s></c>";
    s.effect_textures = "<effect name=\"counts\" type=\"0\" resolution=\"64x64\" bpp=\"24\" "
                        "texture_format=\"0\" texture_filter=\"0\"><p>1</p><p>0</p></effect>";
    s.texture_references = "<r type=\"2\" id=\"1\"/>";
    s.materials =
        "<material><backface_culling value=\"0\"/><depth_test value=\"1\"/>"
        "<normalization value=\"0\"/><wireframe value=\"0\"/><blend_function value=\"2\"/>"
        "<fogtype value=\"0\"/><red type=\"static\" value=\"1\"/><green type=\"static\" "
        "value=\"1\"/><blue type=\"static\" value=\"1\"/><alpha type=\"static\" value=\"1\"/>"
        "<linewidth type=\"static\" value=\"1\"/><fogstart type=\"static\" value=\"0\"/>"
        "<fogend type=\"static\" value=\"0\"/><light1 value=\"0\"/><light2 value=\"0\"/>"
        "<fogcolor value=\"0\"/>"
        "<texture1 value=\"1\" wrapmode=\"1\" cgenmode=\"0\" rotation=\"0\" function=\"2\"/>"
        "<texture2 value=\"0\" wrapmode=\"0\" cgenmode=\"0\" rotation=\"0\" function=\"0\"/>"
        "<texture3 value=\"0\" wrapmode=\"0\" cgenmode=\"0\" rotation=\"0\" function=\"0\"/>"
        "<enable_glsl value=\"0\"/></material>";
    std::string square = "<object type=\"0\" object=\"1\" material=\"1\" font=\"0\" text=\"\">" +
                         test::StaticValue(0.5f) + test::StaticValue(0.5f) + test::StaticValue(0) +
                         test::Repeat(test::StaticValue(0), 3) +
                         test::Repeat(test::StaticValue(1), 3) +
                         "<visibility value=\"0\"/><offset value=\"0\"/><billboard "
                         "value=\"0\"/></object>";
    s.scenes = "<scene>" + square + "</scene>";
    test::LayerSpec layer;
    layer.length = 70000;
    layer.camera = test::Repeat(test::StaticValue(0), 6) + "<v type=\"ortographic\"/>" +
                   test::StaticValue(100) + test::StaticValue(1.7777778f);
    s.tracks = test::TrackXml(test::LayerXml(layer));
    return test::BuildDocument(s);
}

// How a frame's pixels sit against the counts of one base: blue = red + green - base holds
// for every texel and, the relation being linear, for every blend of texels a linear filter
// makes (up to its rounding); red and green run from base to base + 63.
void ExpectCountsOf(const Picture& picture, int base) {
    int worst = 0, red_low = 255, red_high = 0, green_low = 255, green_high = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const std::array<int, 3> c = picture.At(x, y);
            worst = std::max(worst, std::abs(c[2] - (c[0] + c[1] - base)));
            red_low = std::min(red_low, c[0]);
            red_high = std::max(red_high, c[0]);
            green_low = std::min(green_low, c[1]);
            green_high = std::max(green_high, c[1]);
        }
    EXPECT_LE(worst, 2) << "blue against red + green - " << base;
    EXPECT_NEAR(red_low, base, 2);
    EXPECT_NEAR(red_high, base + 63, 2);
    EXPECT_NEAR(green_low, base, 2);
    EXPECT_NEAR(green_high, base + 63, 2);
}

class KorrenderEffects : public testing::Test {
  protected:
    test::TempDir dir;

    RunResult Render(const std::string& package, uint32_t time, const std::string& name,
                     std::vector<std::string> extra, const test::RunOptions& base_options) {
        std::vector<std::string> arguments = {
            test::ProgramPath("korrender"), "--size", "320x180", "--time",
            std::to_string(time),           "--out",  dir / name};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back(package);
        test::RunOptions options = base_options;
        options.cwd = dir.path();
        return test::RunProgram(arguments, options);
    }
};

TEST_F(KorrenderEffects, FramesShowTheTexelsOfTheirTimeOnEveryPath) {
    const std::string package = dir / "effects.dpk";
    test::WriteProductionPackage(package, TestEffectProduction(), "",
                                 {{"square.mesh", test::SquareMeshEntry()}});
    struct Path {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::pair<std::string, std::string>> env;
    };
    const Path paths[] = {
        {"fixed function, pixel buffers", {"--renderer", "fixed"}, {}},
        {"fixed function, no pixel buffers",
         {"--renderer", "fixed"},
         {{"MESA_EXTENSION_OVERRIDE", "-GL_ARB_pixel_buffer_object"}}},
        {"fixed function, OpenGL 2.0 with --forcepbo",
         {"--renderer", "fixed", "--forcepbo"},
         {{"MESA_GL_VERSION_OVERRIDE", "2.0"}}},
        {"fixed function, OpenGL 1.4 with --forcepbo, without vertex buffers",
         {"--renderer", "fixed", "--forcepbo", "--no-vbo"},
         {{"MESA_GL_VERSION_OVERRIDE", "1.4"}}},
        {"shaders", {"--renderer", "glsl"}, {}},
        {"shaders, OpenGL 2.0 with --forcepbo",
         {"--renderer", "glsl", "--forcepbo"},
         {{"MESA_GL_VERSION_OVERRIDE", "2.0"}}},
    };
    int n = 0;
    for (const Path& path : paths) {
        test::RunOptions options;
        options.set_env = path.env;
        // 65535 is the time an effect holds after loading: its first use there keeps the
        // image of time 0.
        for (uint32_t time : {300u, 310u, 65535u}) {
            SCOPED_TRACE(std::string(path.name) + ", time " + std::to_string(time));
            const std::string name = "frame" + std::to_string(n++) + ".png";
            RunResult run = Render(package, time, name, path.arguments, options);
            ASSERT_EQ(run.exit_code, 0) << run.Describe();
            const Picture picture = LoadPng(dir / name);
            ASSERT_TRUE(picture.ok());
            ExpectCountsOf(picture, time == 65535u ? 0 : static_cast<int>(time % 255));
        }
    }
}

// The bundled production's effects (plasmas, cells, a normal-mapped surface) over the
// forms: the same on both renderers within the rounding of the shading paths.
TEST_F(KorrenderEffects, TheShowcaseEffectsLookTheSameOnBothRenderers) {
    const std::string package = test::BuildPath("showcase/showcase.dpk");
    ASSERT_TRUE(std::filesystem::exists(package)) << package;
    for (uint32_t time : {850u, 1450u}) {
        SCOPED_TRACE("time " + std::to_string(time));
        const std::string t = std::to_string(time);
        ASSERT_EQ(
            Render(package, time, "fixed" + t + ".png", {"--renderer", "fixed"}, {}).exit_code, 0);
        ASSERT_EQ(Render(package, time, "glsl" + t + ".png", {"--renderer", "glsl"}, {}).exit_code,
                  0);
        const Picture fixed = LoadPng(dir / ("fixed" + t + ".png"));
        const Picture glsl = LoadPng(dir / ("glsl" + t + ".png"));
        ASSERT_TRUE(fixed.ok() && glsl.ok());
        const test::Difference d = test::Compare(fixed, glsl);
        EXPECT_LE(d.mean, 0.5) << d.Describe();
        EXPECT_LE(d.over_8, 0.01) << d.Describe();
    }
}

} // namespace
} // namespace korvane
