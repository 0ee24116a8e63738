// The Raspberry Pi build (rpi/korplayer) as it runs here: on Mesa's EGL and OpenGL ES 2, its
// display's element an X window of the screen's size on a private X server. It plays
// productions from start to end with the Pi's start-up messages, takes the KTX twins of
// images, refuses damaged twins with a named line, and draws the frames the desktop's shader
// path draws (its frames read back from its window, the desktop's from korrender).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "data/package.h"
#include "player/private_display.h"
#include "support/frames.h"
#include "support/production.h"
#include "support/support.h"
#include "texture/ktx_twin.h"

namespace korvane {
namespace {

using test::Compare;
using test::Difference;
using test::Picture;
using test::RunResult;

std::string PiPlayer() {
    return test::BuildPath("rpi/korplayer");
}

// A textured square over a clear colour, seen through an orthographic camera, for `length`
// hundredths of a second: the image quarters.png (format 0, linear) on material 1.
std::string TexturedProduction(int32_t length) {
    test::DocumentSections s;
    s.mesh_files = "<mesh filename=\"square.mesh\"/>";
    s.lights = test::StaticLight(0.1f, 0.15f, 0.3f);
    s.image_files = "<image filename=\"quarters.png\" texture_format=\"0\" texture_filter=\"1\"/>";
    s.texture_references = "<r type=\"1\" id=\"1\"/>";
    s.materials =
        "<material><backface_culling value=\"0\"/><depth_test value=\"1\"/>"
        "<normalization value=\"0\"/><wireframe value=\"0\"/><blend_function value=\"2\"/>"
        "<fogtype value=\"0\"/><red type=\"static\" value=\"1\"/>"
        "<green type=\"static\" value=\"1\"/><blue type=\"static\" value=\"1\"/>"
        "<alpha type=\"static\" value=\"1\"/><linewidth type=\"static\" value=\"1\"/>"
        "<fogstart type=\"static\" value=\"0\"/><fogend type=\"static\" value=\"0\"/>"
        "<light1 value=\"0\"/><light2 value=\"0\"/><fogcolor value=\"0\"/>"
        "<texture1 value=\"1\" wrapmode=\"0\" cgenmode=\"0\" rotation=\"0\" function=\"0\"/>"
        "<texture2 value=\"0\" wrapmode=\"0\" cgenmode=\"0\" rotation=\"0\" function=\"0\"/>"
        "<texture3 value=\"0\" wrapmode=\"0\" cgenmode=\"0\" rotation=\"0\" function=\"0\"/>"
        "<enable_glsl value=\"0\"/><vertex_shader/><fragment_shader/></material>";
    s.scenes = "<scene><object type=\"0\" object=\"1\" material=\"1\" font=\"0\" text=\"\">";
    for (float v : {0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 20.0f, 0.6f, 0.6f, 0.6f})
        s.scenes += test::StaticValue(v);
    s.scenes += "<visibility value=\"0\"/><offset value=\"0\"/><billboard value=\"0\"/></object>"
                "</scene>";
    test::LayerSpec layer;
    layer.clear_light = 1;
    layer.length = length;
    layer.camera = test::Repeat(test::StaticValue(0), 6) + "<v type=\"ortographic\"/>" +
                   test::StaticValue(100) + test::StaticValue(1.7777778f);
    s.tracks = test::TrackXml(test::LayerXml(layer));
    return test::BuildDocument(s);
}

// ETC1 levels of a full chain of size x size, every byte the level's number: any bytes make
// a twin GL takes.
std::vector<uint8_t> TwinBytes(uint32_t size) {
    std::vector<std::vector<uint8_t>> levels;
    for (uint32_t i = 0; i < FullChainLevels(size, size); ++i) {
        const uint32_t side = std::max<uint32_t>(size >> i, 1);
        levels.emplace_back(Etc1LevelBytes(side, side), static_cast<uint8_t>(i));
    }
    return WriteKtxTwin(size, size, levels);
}

class RaspberryPi : public testing::Test {
  protected:
    test::TempDir dir;

    void SetUp() override {
        if (!std::filesystem::exists(PiPlayer()))
            GTEST_SKIP() << "the Pi player is built only where EGL and OpenGL ES 2 are installed";
    }

    std::string Path(const std::string& name) const { return dir / name; }

    // Runs the Pi player in `folder` on a private X server of its own, silently.
    RunResult Play(const std::string& folder, int timeout_seconds = 120, bool with_display = true) {
        PrivateDisplay display;
        test::RunOptions options;
        options.cwd = folder;
        options.timeout_seconds = timeout_seconds;
        options.set_env.emplace_back("SDL_AUDIODRIVER", "dummy");
        if (with_display) {
            std::string error;
            EXPECT_TRUE(display.Start(1024, 768, error)) << error;
            options.set_env.emplace_back("DISPLAY", display.name());
            options.set_env.emplace_back("LIBGL_ALWAYS_SOFTWARE", "1");
        } else {
            options.unset_env.push_back("DISPLAY");
        }
        return test::RunProgram({PiPlayer()}, options);
    }

    // A package of the textured production in a folder of its own, with the extra entries.
    std::string WriteTextured(int32_t length, const test::PackageEntries& extra = {}) {
        test::PackageEntries entries = {{"square.mesh", test::SquareMeshEntry()},
                                        {"quarters.png", test::QuartersPng(64)}};
        entries.insert(entries.end(), extra.begin(), extra.end());
        test::WriteProductionPackage(Path("demo.dpk"), TexturedProduction(length), "", entries);
        return dir.path();
    }
};

TEST_F(RaspberryPi, PlaysAProductionToItsEndWithoutALauncher) {
    const RunResult run = Play(WriteTextured(100));
    ASSERT_EQ(run.exit_code, 0) << run.Describe();
    const std::vector<std::string> lines = test::Lines(run.out);
    ASSERT_GE(lines.size(), 4u) << run.Describe();
    // No launcher, no capability report: the package, then playback to its end.
    EXPECT_EQ(
        std::vector<std::string>(lines.begin(), lines.begin() + 3),
        (std::vector<std::string>{"Korvane Engine v1.2", "Found demo.dpk.", "Starting the demo."}))
        << run.Describe();
    EXPECT_NE(run.out.find("\nBenchmark result: "), std::string::npos) << run.Describe();
    EXPECT_EQ(lines.back(), "Bye!") << run.Describe();
    EXPECT_EQ(run.out.find("=========="), std::string::npos) << run.Describe();
    EXPECT_EQ(run.out.find("width = "), std::string::npos) << "no twin, no KTX upload";
}

TEST_F(RaspberryPi, UploadsEveryLevelOfAnImagesKtxTwin) {
    const RunResult run = Play(WriteTextured(50, {{"quarters.ktx", TwinBytes(64)}}));
    ASSERT_EQ(run.exit_code, 0) << run.Describe();
    std::vector<std::string> ktx_lines;
    for (const std::string& line : test::Lines(run.out))
        if (line.find(" = ") != std::string::npos)
            ktx_lines.push_back(line);
    EXPECT_EQ(ktx_lines,
              (std::vector<std::string>{"width = 64", "height = 64", "number of mipmaps = 7",
                                        "bytes of key value data = 0", "current mipmap size = 2048",
                                        "current mipmap size = 512", "current mipmap size = 128",
                                        "current mipmap size = 32", "current mipmap size = 8",
                                        "current mipmap size = 8", "current mipmap size = 8"}))
        << run.Describe();
}

// A twin from outside is checked before anything of it reaches GL: one line naming the
// document, the item, the twin and its damage, and the end before anything is drawn.
TEST_F(RaspberryPi, RefusesADamagedTwinWithANamedLine) {
    std::vector<uint8_t> truncated = TwinBytes(64);
    truncated.resize(truncated.size() - 100);
    const RunResult run = Play(WriteTextured(50, {{"quarters.ktx", truncated}}));
    EXPECT_EQ(run.exit_code, 1) << run.Describe();
    EXPECT_EQ(test::Lines(run.out).back(),
              "Error: demo.xmlz: image files, image file 1: quarters.ktx is damaged: mipmap "
              "level 2 runs past the end of the file.")
        << run.Describe();
    EXPECT_EQ(run.out.find("width = "), std::string::npos) << run.Describe();
}

// Without a display EGL cannot be initialised: the start-up ends at its second step with the
// step's assertion.
TEST_F(RaspberryPi, EndsAtTheFailedStepOfItsEglSetUp) {
    const RunResult run = Play(WriteTextured(50), 60, false);
    EXPECT_EQ(run.signal, SIGABRT) << run.Describe();
    EXPECT_NE(run.err.find("raspberry_init_ogl: Assertion `((EGLBoolean)0) != result' failed."),
              std::string::npos)
        << run.Describe();
    EXPECT_NE(run.out.find("Starting the demo."), std::string::npos) << run.Describe();
}

// The showcase as it ships, with the KTX twins of its images and its music.
TEST_F(RaspberryPi, PlaysTheShowcaseOnItsTwins) {
    const RunResult run = Play(test::BuildPath("showcase"), 400);
    ASSERT_EQ(run.exit_code, 0) << run.Describe();
    const std::vector<std::string> lines = test::Lines(run.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Found showcase.dpk."), lines.end());
    EXPECT_NE(run.out.find("\nAudio buffer size:"), std::string::npos) << run.Describe();
    EXPECT_NE(run.out.find("\nnumber of mipmaps = "), std::string::npos) << run.Describe();
    // Every generated program compiles and links as an OpenGL ES 2 program.
    EXPECT_EQ(run.out.find("does not link"), std::string::npos) << run.Describe();
    EXPECT_NE(run.out.find("\nBenchmark result: "), std::string::npos) << run.Describe();
    EXPECT_EQ(lines.back(), "Bye!") << run.Describe();
}

// The Pi's frames against the desktop's shader path, on the showcase without its twins (ETC1
// is lossy): within the tolerance the shader path keeps against the fixed-function path. The
// desktop renders without non-power-of-two textures and generic compression, as the Pi's fixed
// capabilities have neither, so that both draw their render targets at the same sizes.
TEST_F(RaspberryPi, FramesMatchTheDesktopShaderPath) {
    // The showcase's entries but its twins, packed anew.
    const std::string unpacked = Path("unpacked");
    std::filesystem::create_directory(unpacked);
    RunResult extract = test::RunKorpack(
        dir.path(), {"extract", test::BuildPath("showcase/showcase.dpk"), unpacked + "/"});
    ASSERT_EQ(extract.exit_code, 0) << extract.Describe();
    std::vector<std::string> create = {"create", Path("plain.dpk")};
    for (const auto& item : std::filesystem::directory_iterator(unpacked))
        if (item.path().extension() != ".ktx")
            create.push_back(item.path().string());
    std::sort(create.begin() + 2, create.end());
    RunResult created = test::RunKorpack(dir.path(), create);
    ASSERT_EQ(created.exit_code, 0) << created.Describe();

    const std::vector<uint32_t> times = {300, 1250, 1700, 2250, 2500, 3100, 3400, 3950};
    PrivateDisplay display;
    std::string error;
    ASSERT_TRUE(display.Start(1024, 768, error)) << error;
    test::RunOptions options;
    options.cwd = dir.path();
    options.timeout_seconds = 300;
    options.set_env = {{"DISPLAY", display.name()}, {"LIBGL_ALWAYS_SOFTWARE", "1"}};
    std::vector<std::string> pi = {test::BuildPath("tests/rpi_frames"), Path("plain.dpk"),
                                   Path("pi%03d.png")};
    std::vector<std::string> desktop = {test::ProgramPath("korrender"), "--renderer", "glsl",
                                        "--size", "1024x768"};
    for (uint32_t time : times) {
        pi.push_back(std::to_string(time));
        desktop.insert(desktop.end(), {"--time", std::to_string(time)});
    }
    desktop.insert(desktop.end(), {"--out", Path("desktop%03d.png"), Path("plain.dpk")});
    const RunResult pi_run = test::RunProgram(pi, options);
    ASSERT_EQ(pi_run.exit_code, 0) << pi_run.Describe();
    ASSERT_NE(pi_run.out.find("size=1024x768"), std::string::npos) << pi_run.Describe();
    options.set_env.emplace_back("MESA_EXTENSION_OVERRIDE",
                                 "-GL_ARB_texture_non_power_of_two -GL_ARB_pixel_buffer_object");
    options.set_env.emplace_back("MESA_GL_VERSION_OVERRIDE", "2.1");
    const RunResult desktop_run = test::RunProgram(desktop, options);
    ASSERT_EQ(desktop_run.exit_code, 0) << desktop_run.Describe();

    for (size_t i = 0; i < times.size(); ++i) {
        SCOPED_TRACE("time " + std::to_string(times[i]));
        char name[32];
        std::snprintf(name, sizeof name, "%03zu.png", i);
        const Picture on_pi = test::LoadPng(Path(std::string("pi") + name));
        const Picture on_desktop = test::LoadPng(Path(std::string("desktop") + name));
        ASSERT_TRUE(on_pi.ok() && on_desktop.ok());
        ASSERT_EQ(on_pi.width, on_desktop.width);
        ASSERT_EQ(on_pi.height, on_desktop.height);
        const Difference d = Compare(on_pi, on_desktop);
        EXPECT_LE(d.mean, 0.5) << d.Describe();
        EXPECT_LE(d.over_2, 0.025) << d.Describe();
        EXPECT_LE(d.over_8, 0.01) << d.Describe();
    }
}

} // namespace
} // namespace korvane
