// What an author meets: warnings for what the player reads leniently but was most likely not
// meant, which never change the status; problems and warnings of a production folder named
// by source file and line; a build that refuses what the player would refuse; the starter
// production of korpack new; the loading screen rendered on its own; and the examples of the
// format reference, built and checked as one production.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/frames.h"
#include "support/production.h"
#include "support/support.h"

namespace korvane {
namespace {

using test::BuildDocument;
using test::DocumentSections;
using test::Lines;
using test::RunResult;

constexpr char kPackage[] = "production.dpk";

DocumentSections Playable() {
    DocumentSections s;
    s.scenes = test::EmptyScene();
    s.tracks = test::TrackXml(test::LayerXml(test::LayerSpec{}));
    return s;
}

// A material with every property, as korpack new writes them, for slips to be made in.
const char kMaterial[] =
    "<material><backface_culling value=\"1\"/><depth_test value=\"1\"/><light1 value=\"1\"/>"
    "<red type=\"static\" value=\"1\"/><texture1 value=\"0\" wrapmode=\"0\"/></material>";

// Every occurrence replaced: a slip made in a start tag is made in its end tag too.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    for (; at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

RunResult Korpack(const test::TempDir& dir, std::vector<std::string> arguments) {
    return test::RunKorpack(dir.path(), std::move(arguments));
}

RunResult Korrender(const test::TempDir& dir, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {test::ProgramPath("korrender")};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    test::RunOptions options;
    options.cwd = dir.path();
    return test::RunProgram(argv, options);
}

// The average brightness of a frame, to tell a picture from a black window.
double MeanLevel(const test::Picture& picture) {
    double sum = 0;
    for (uint8_t value : picture.rgb)
        sum += value;
    return picture.rgb.empty() ? 0 : sum / static_cast<double>(picture.rgb.size());
}

// Each slip plays, and korpack check says what it most likely should have been; the
// package stays "ok" and the status 0. The player's reading is left as it is: it plays the
// same package to its end.
TEST(KorpackWarnings, SlipsAreWarnedAboutAndStillPlay) {
    DocumentSections base = Playable();
    base.lights = test::StaticLight(1, 1, 1);
    base.curves = test::kFlatCurve;
    base.materials = kMaterial;
    const std::string document = BuildDocument(base);
    const struct {
        const char* name;
        std::string from, to;
        std::string warning;
    } cases[] = {
        {"misspelled material element", "<light1 value", "<ligth1 value",
         "Warning: demo.xmlz: materials, material 1: <ligth1> is not an element the player "
         "reads in a material (did you mean <light1>?)."},
        {"misspelled flag element", "<backface_culling", "<backface_culing",
         "Warning: demo.xmlz: materials, material 1: <backface_culing> is not an element the "
         "player reads in a material (did you mean <backface_culling>?)."},
        {"misspelled section name", "materials>", "materails>",
         "Warning: demo.xmlz: materials: the section's element is <materails> (did you mean "
         "<materials>?); sections are read by position only."},
        {"section named as another", "materials>", "scenes>",
         "Warning: demo.xmlz: materials: the section's element is <scenes>, the name of the "
         "scenes section: sections are read by position only, so one is missing or out of "
         "order before here."},
        {"misspelled type word", "<red type=\"static\"", "<red type=\"statc\"",
         "Warning: demo.xmlz: materials, material 1, red: the type \"statc\" is neither "
         "\"static\" nor \"dynamic\": every word but \"static\" makes the value a curve (did "
         "you mean \"static\"?)."},
        {"misspelled camera type", "<v type=\"static\" value=\"60\"/>",
         "<v type=\"ortografic\" value=\"60\"/>",
         "Warning: demo.xmlz: tracks, track 1, layer 1, value 7: the type \"ortografic\" is "
         "neither \"static\" nor \"dynamic\" nor \"ortographic\": the value is read as a "
         "number, not a curve (did you mean \"ortographic\"?)."},
        {"misspelled attribute", "wrapmode=", "wrapmdoe=",
         "Warning: demo.xmlz: materials, material 1, texture1: the attribute \"wrapmdoe\" is "
         "not one the player reads (did you mean \"wrapmode\"?)."},
        {"number with trailing text", "length=\"100\"", "length=\"100s\"",
         "Warning: demo.xmlz: tracks, track 1, layer 1: the attribute \"length\" is \"100s\": "
         "it is read as 100, the text after the number is ignored."},
        {"text that is no number", "<v type=\"static\" value=\"100\"/>",
         "<v type=\"static\" value=\"far\"/>",
         "Warning: demo.xmlz: tracks, track 1, layer 1, value 8: the attribute \"value\" is "
         "\"far\", which is not a number: it is read as 0."},
        {"end tag of another name", "</materials>", "</materails>",
         "Warning: demo.xmlz: </materails> on line 13 closes <materials>: the names differ."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        test::WriteProductionPackage(dir / kPackage, Replaced(document, c.from, c.to));
        RunResult checked = Korpack(dir, {"check", kPackage});
        EXPECT_EQ(checked.exit_code, 0) << checked.Describe();
        EXPECT_EQ(checked.out, std::string(kPackage) + ": ok\n");
        EXPECT_EQ(Lines(checked.err), std::vector<std::string>{c.warning}) << checked.Describe();
    }

    // The player plays a package with every slip at once, to its end.
    std::string all = document;
    for (const auto& c : cases)
        if (all.find(c.from) != std::string::npos && c.to != "scenes>" && c.to != "</materails>")
            all = Replaced(all, c.from, c.to);
    test::TempDir dir;
    test::WriteProductionPackage(dir / kPackage, all);
    RunResult played = test::RunKorplayer(dir.path());
    EXPECT_EQ(played.exit_code, 0) << played.Describe();
    ASSERT_FALSE(Lines(played.out).empty()) << played.Describe();
    EXPECT_EQ(Lines(played.out).back(), "Bye!");
}

// The bundled production is the authors' example: both of its documents, every image and
// mesh they name, without a problem or a warning.
TEST(KorpackWarnings, TheShowcaseChecksWithoutAWord) {
    test::TempDir dir;
    RunResult checked = Korpack(dir, {"check", test::BuildPath("showcase/showcase.dpk")});
    EXPECT_EQ(checked.exit_code, 0) << checked.Describe();
    EXPECT_EQ(checked.err, "");
}

// An element left open moves every later item: the check says where it was opened, and
// does not go on warning about every item it moved.
TEST(KorpackWarnings, AnElementLeftOpenIsNamedWhereItOpens) {
    DocumentSections s = Playable();
    s.scenes = "<scene><object></scene>";
    const std::string document = BuildDocument(s);
    test::TempDir dir;
    test::WriteProductionPackage(dir / kPackage, document);
    RunResult checked = Korpack(dir, {"check", kPackage});
    EXPECT_EQ(checked.exit_code, 1) << checked.Describe();
    EXPECT_EQ(Lines(checked.err),
              (std::vector<std::string>{
                  "Error: demo.xmlz: tracks: the section is missing (the document has 13 "
                  "sections).",
                  "Warning: demo.xmlz: <object> on line 15 is never closed: the elements after "
                  "it are read as its children.",
              }))
        << checked.Describe();
}

// A production folder: every line names the source file and line; the build writes no
// package the player would refuse, and writes one with warnings.
TEST(KorpackFolders, ProblemsNameTheSourceLineAndStopTheBuild) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "prod");
    DocumentSections s = Playable();
    s.image_files = "\n<image filename=\"checker.png\" texture_format=\"0\" texture_filter=\"0\"/>";
    s.tracks =
        "\n" + test::TrackXml(test::LayerXml(test::LayerSpec{}) + "\n" +
                              Replaced(test::LayerXml(test::LayerSpec{}), "id=\"1\"", "id=\"7\""));
    test::WriteFile(dir / "prod/demo.xml", BuildDocument(s));

    const std::vector<std::string> problems = {
        "Error: prod/demo.xml:19: tracks, track 1, layer 2: scene 7 does not exist.",
        "Error: prod/demo.xml:10: image files, image file 1: checker.png is not in the "
        "package.",
    };
    RunResult checked = Korpack(dir, {"check", "prod"});
    EXPECT_EQ(checked.exit_code, 1) << checked.Describe();
    EXPECT_EQ(checked.out, "prod: 2 problems\n");
    EXPECT_EQ(Lines(checked.err), problems);

    RunResult built = Korpack(dir, {"build", "prod", "prod.dpk"});
    EXPECT_EQ(built.exit_code, 1) << built.Describe();
    EXPECT_EQ(built.out, "prod.dpk: 2 problems, not written\n");
    EXPECT_EQ(Lines(built.err), problems);
    EXPECT_FALSE(std::filesystem::exists(dir / "prod.dpk"));
    EXPECT_FALSE(std::filesystem::exists(dir / ".prod.dpk.unchecked"));

    // Mended, with a slip left: built, the slip named at its line.
    test::WriteFile(dir / "prod/checker.png", test::SolidPng(4, 4, {1, 2, 3}));
    s.tracks = "\n" + test::TrackXml(Replaced(test::LayerXml(test::LayerSpec{}),
                                              "space_before=\"0\"", "space_before=\"0s\""));
    test::WriteFile(dir / "prod/demo.xml", BuildDocument(s));
    built = Korpack(dir, {"build", "prod", "prod.dpk"});
    EXPECT_EQ(built.exit_code, 0) << built.Describe();
    EXPECT_EQ(built.out, "prod.dpk: ok\n");
    EXPECT_EQ(Lines(built.err),
              std::vector<std::string>{
                  "Warning: prod/demo.xml:18: tracks, track 1, layer 1: the attribute "
                  "\"space_before\" is \"0s\": it is read as 0, the text after the number is "
                  "ignored."});
    EXPECT_TRUE(std::filesystem::exists(dir / "prod.dpk"));
    RunResult package_checked = Korpack(dir, {"check", "prod.dpk"});
    EXPECT_EQ(package_checked.exit_code, 0) << package_checked.Describe();
}

// korpack new: a production that builds, checks without a word, renders its scene and its
// loading bar; and that never writes into a folder already in use.
TEST(KorpackNew, TheStarterBuildsChecksCleanAndRenders) {
    test::TempDir dir;
    RunResult made = Korpack(dir, {"new", "intro"});
    ASSERT_EQ(made.exit_code, 0) << made.Describe();
    RunResult again = Korpack(dir, {"new", "intro"});
    EXPECT_EQ(again.exit_code, 1) << again.Describe();
    EXPECT_EQ(again.err, "korpack: intro: the folder is not empty; korpack new starts a new one\n");

    RunResult checked = Korpack(dir, {"check", "intro"});
    EXPECT_EQ(checked.exit_code, 0) << checked.Describe();
    EXPECT_EQ(checked.err, "");
    RunResult built = Korpack(dir, {"build", "intro", "intro.dpk"});
    ASSERT_EQ(built.exit_code, 0) << built.Describe();
    EXPECT_EQ(built.err, "");

    RunResult rendered =
        Korrender(dir, {"--time", "0", "--time", "900", "--out", "f%d.png", "intro.dpk"});
    ASSERT_EQ(rendered.exit_code, 0) << rendered.Describe();
    EXPECT_EQ(Lines(rendered.out), (std::vector<std::string>{"time=0 layers=1 file=f0.png",
                                                             "time=900 layers=1 file=f1.png"}));
    const test::Picture first = test::LoadPng(dir / "f0.png");
    const test::Picture last = test::LoadPng(dir / "f1.png");
    ASSERT_TRUE(first.ok() && last.ok());
    // The cube stands out of the background in the middle, and it has turned and come nearer.
    EXPECT_GT(MeanLevel(first), 20.0);
    EXPECT_NE(first.rgb, last.rgb);
    EXPECT_NE(first.At(first.width / 2, first.height / 2), first.At(2, 2));

    // The loading bar grows with the percentage: at 100 % more of it is amber than at 10 %.
    RunResult loading = Korrender(
        dir, {"--loading", "--time", "10", "--time", "100", "--out", "l%d.png", "intro.dpk"});
    ASSERT_EQ(loading.exit_code, 0) << loading.Describe();
    const test::Picture early = test::LoadPng(dir / "l0.png");
    const test::Picture done = test::LoadPng(dir / "l1.png");
    ASSERT_TRUE(early.ok() && done.ok());
    const int bar_row = early.height * 8 / 10;
    auto amber = [&](const test::Picture& picture) {
        int count = 0;
        for (int x = 0; x < picture.width; ++x)
            count += picture.At(x, bar_row)[0] > 200;
        return count;
    };
    EXPECT_GT(amber(early), 0);
    EXPECT_GT(amber(done), 5 * amber(early));
}

TEST(KorrenderLoading, ThePercentageIsTheTime) {
    test::TempDir dir;
    for (const std::vector<std::string>& arguments : {
             std::vector<std::string>{"--loading", "--time", "101", "--out", "f.png", "x.dpk"},
             std::vector<std::string>{"--loading", "--from", "0", "--to", "150", "--fps", "25",
                                      "--out", "f%d.png", "x.dpk"},
             std::vector<std::string>{"--loading", "--from", "0", "--to", "end", "--fps", "25",
                                      "--video", "f.mp4", "x.dpk"},
         }) {
        RunResult run = Korrender(dir, arguments);
        EXPECT_EQ(run.exit_code, 2) << run.Describe();
    }
    // A package without a loading screen has none to show.
    test::WriteProductionPackage(dir / kPackage, BuildDocument(Playable()));
    RunResult run = Korrender(dir, {"--loading", "--time", "50", "--out", "f.png", kPackage});
    EXPECT_EQ(run.exit_code, 1) << run.Describe();
    EXPECT_EQ(Lines(run.err).back(),
              std::string("Error: ") + kPackage +
                  ": the package holds no loading.xmlz, so there is no loading screen.");
}

// The examples of docs/format.md, each section's in order, are one production: it builds,
// checks without a problem or a warning, and every layer draws.
TEST(FormatReference, TheExamplesAreOneProductionThatPlays) {
    std::ifstream in(test::SourcePath("docs/format.md"));
    ASSERT_TRUE(in);
    std::string document = "<?xml version=\"1.0\"?>\n<production>\n";
    std::string line;
    bool in_example = false;
    int examples = 0;
    while (std::getline(in, line)) {
        if (line == "```xml") {
            in_example = true;
            ++examples;
        } else if (line == "```") {
            in_example = false;
        } else if (in_example) {
            document += line + "\n";
        }
    }
    document += "</production>\n";
    EXPECT_EQ(examples, 15); // one per section

    test::TempDir dir;
    std::filesystem::create_directories(dir / "prod");
    test::WriteFile(dir / "prod/demo.xml", document);
    RunResult made = Korpack(dir, {"new", "starter"});
    ASSERT_EQ(made.exit_code, 0) << made.Describe();
    std::filesystem::copy_file(dir / "starter/cube.obj", dir / "prod/cube.obj");
    test::WriteFile(dir / "prod/wall.png", test::QuartersPng(64));
    test::WriteFile(dir / "prod/sky.png", test::SolidPng(32, 32, {90, 140, 220}));

    RunResult built = Korpack(dir, {"build", "prod", "prod.dpk"});
    ASSERT_EQ(built.exit_code, 0) << built.Describe();
    EXPECT_EQ(built.err, "") << document;
    // The cubes, the wave, and the wave with the 2D plasma over it.
    for (const char* time : {"250", "550", "750"}) {
        RunResult rendered = Korrender(dir, {"--time", time, "--out", "f.png", "prod.dpk"});
        ASSERT_EQ(rendered.exit_code, 0) << rendered.Describe();
        const int layers = std::string(time) == "750" ? 2 : 1;
        EXPECT_EQ(rendered.out, std::string("time=") + time + " layers=" + std::to_string(layers) +
                                    " file=f.png\n");
    }
}

} // namespace
} // namespace korvane
