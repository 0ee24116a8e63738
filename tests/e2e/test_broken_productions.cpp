// Productions the player cannot play, one per kind of problem, through `korpack check` and
// through korplayer on a real display: both name the same line, and the player ends with
// status 1 before it draws anything. And a small production that the player loads, plays
// to its end and leaves with the benchmark line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/package.h"
#include "support/frames.h"
#include "support/production.h"
#include "support/support.h"

namespace korvane {
namespace {

using test::BuildDocument;
using test::DocumentSections;
using test::EmptyScene;
using test::LayerSpec;
using test::LayerXml;
using test::Lines;
using test::RunResult;

// The package name that Check and Render pass relative to the temporary directory, and that
// korpack check repeats in its "1 problem" and "ok" summary lines.
constexpr char kPackage[] = "production.dpk";

using test::Repeat;

using test::TrackXml;

// Sets only the scene handle and the two timings; the other LayerSpec fields keep their defaults.
// The expected messages count timings in hundredths of a second, so Layer(1, 0, 100) plays scene 1
// for one second.
LayerSpec Layer(uint32_t scene, int32_t space_before, int32_t length) {
    LayerSpec layer;
    layer.scene = scene;
    layer.space_before = space_before;
    layer.length = length;
    return layer;
}

// One scene drawn by one layer of a second.
DocumentSections Playable() {
    // Every broken case starts from this and changes one section, so the changed section is the
    // only problem the programs can report.
    DocumentSections s;
    s.scenes = EmptyScene();
    s.tracks = TrackXml(LayerXml(Layer(1, 0, 100)));
    return s;
}

// A build of the three programs: the plain one, and when the build has them, the same
// programs under AddressSanitizer and UndefinedBehaviorSanitizer (leaks are not looked for:
// the GL driver and SDL keep memory until the process ends).
struct Programs {
    const char* name;
    std::string korplayer, korpack, korrender;
    // Variables set in each run of this build's programs; empty for the plain build.
    std::vector<std::pair<std::string, std::string>> env;
};

std::vector<Programs> ProgramBuilds() {
    // The plain build is always first, and the default arguments below use front(), so a test that
    // passes no Programs runs the plain programs only.
    std::vector<Programs> builds = {{"plain",
                                     test::ProgramPath("korplayer"),
                                     test::ProgramPath("korpack"),
                                     test::ProgramPath("korrender"),
                                     {}}};
#ifdef KORVANE_ASAN_PROGRAMS
    // The sanitized build is added only when the build defines this macro as the directory of
    // those programs.
    const std::string dir = KORVANE_ASAN_PROGRAMS;
    builds.push_back({"sanitized",
                      dir + "/korplayer",
                      dir + "/korpack",
                      dir + "/korrender",
                      {{"ASAN_OPTIONS", "detect_leaks=0"}}});
#endif
    return builds;
}

// The working directory is the temporary directory, so the relative kPackage name and other
// relative paths resolve inside it.
RunResult RunIn(const test::TempDir& dir, const std::vector<std::string>& argv,
                const Programs& programs = ProgramBuilds().front()) {
    test::RunOptions options;
    options.cwd = dir.path();
    options.set_env = programs.env;
    return test::RunProgram(argv, options);
}

RunResult Check(const test::TempDir& dir, const Programs& programs = ProgramBuilds().front()) {
    return RunIn(dir, {programs.korpack, "check", kPackage}, programs);
}

// Unlike RunIn, this does not set a working directory: the directory goes to RunKorplayer as an
// argument, together with the build's environment and korplayer path.
RunResult Play(const test::TempDir& dir, const Programs& programs = ProgramBuilds().front()) {
    test::RunOptions options;
    options.set_env = programs.env;
    return test::RunKorplayer(dir.path(), options, {}, nullptr, programs.korplayer);
}

RunResult Render(const test::TempDir& dir, const Programs& programs) {
    // Asks for one frame at time 0, written as frame.png in the directory; for broken productions
    // the test expects that file never to appear.
    return RunIn(dir, {programs.korrender, "--time", "0", "--out", dir / "frame.png", kPackage},
                 programs);
}

// One unplayable production. demo is the demo.xmlz text, line is the exact error line that all
// three programs must name, loading is the loading.xmlz text, and extra lists further package
// entries.
struct Broken {
    const char* name;
    std::string demo;
    std::string line;
    std::string loading = "";
    test::PackageEntries extra = {};
};

std::vector<Broken> BrokenProductions() {
    std::vector<Broken> cases;
    DocumentSections s;

    // Thirteen empty sections and no tracks section, so the message counts 13 and names tracks as
    // the missing one.
    cases.push_back({"missing section", "<production>" + Repeat("<s/>", 13) + "</production>",
                     "Error: demo.xmlz: tracks: the section is missing (the document has 13 "
                     "sections)."});

    s = Playable();
    std::string layer = LayerXml(Layer(1, 0, 100));
    // Removes the length attribute from the layer markup. 13 is the size of the text `
    // length="100"`: one space, six letters, the equals sign, two quotes and three digits.
    layer.erase(layer.find(" length=\"100\""), 13);
    s.tracks = TrackXml(layer);
    cases.push_back({"missing attribute", BuildDocument(s),
                     "Error: demo.xmlz: tracks, track 1, layer 1: the attribute \"length\" is "
                     "missing."});

    s = Playable();
    // Two valid layers come first, so the error names layer 3. Its handle 7 names nothing because
    // the document has only one scene.
    s.tracks = TrackXml(LayerXml(Layer(1, 0, 100)) + LayerXml(Layer(1, 0, 100)) +
                        LayerXml(Layer(7, 0, 100)));
    cases.push_back({"handle that names nothing", BuildDocument(s),
                     "Error: demo.xmlz: tracks, track 1, layer 3: scene 7 does not exist."});

    s = Playable();
    // 256 layers, one more than the 255 the message allows.
    s.tracks = TrackXml(Repeat(LayerXml(Layer(1, 0, 1)), 256));
    cases.push_back({"too many layers", BuildDocument(s),
                     "Error: demo.xmlz: tracks, track 1: the track has 256 layers, at most 255 "
                     "are allowed."});

    s = Playable();
    // The tracks section is present but empty, which the message reports as having no track rather
    // than as missing.
    s.tracks = "";
    cases.push_back(
        {"no track", BuildDocument(s), "Error: demo.xmlz: tracks: the section has no track."});

    s = Playable();
    // 17 segments, one more than the 16 a curve may hold.
    s.curves = "<c type=\"0\" loop_type=\"0\" loop_begin=\"0\" loop_end=\"0\">" +
               Repeat("<s type=\"0\" length=\"1\"><p>1</p></s>", 17) + "</c>";
    cases.push_back({"too many segments", BuildDocument(s),
                     "Error: demo.xmlz: curves, curve 1: the curve has 17 segments, at most 16 "
                     "are allowed."});

    s = Playable();
    // Layers follow each other: layer 2 starts at 2000000 and ends at 2000000 + 200000 = 2200000,
    // past 2160000. Layer 1 alone stays under the limit, so only layer 2 is named.
    s.tracks = TrackXml(LayerXml(Layer(1, 0, 2000000)) + LayerXml(Layer(1, 0, 200000)));
    cases.push_back({"longer than six hours", BuildDocument(s),
                     "Error: demo.xmlz: tracks, track 1, layer 2: the layer ends at 2200000 "
                     "hundredths of a second, after the longest production the player takes "
                     "(2160000)."});

    s = Playable();
    // Layer 1 ends at 100 + 100 = 200. For layer 2, space_before + length is 0 + -300 = -300,
    // which is the sum the message quotes.
    s.tracks = TrackXml(LayerXml(Layer(1, 100, 100)) + LayerXml(Layer(1, 0, -300)));
    cases.push_back({"negative length", BuildDocument(s),
                     "Error: demo.xmlz: tracks, track 1, layer 2: space_before + length is "
                     "-300, so the layer would end before it starts."});

    s = Playable();
    // A music file is named without its offset attribute.
    s.music_attributes = "file=\"music.ogg\"";
    cases.push_back({"music file without offset", BuildDocument(s),
                     "Error: demo.xmlz: music: the attribute \"offset\" is missing."});

    s = Playable();
    // Type 7 is outside the 0 to 4 range the message gives for 2D effects.
    s.effect_textures = "<effect name=\"plasma\" type=\"7\" resolution=\"64x64\" bpp=\"24\" "
                        "texture_format=\"0\" texture_filter=\"0\"/>";
    cases.push_back({"2D effect of no known kind", BuildDocument(s),
                     "Error: demo.xmlz: 2D-effect textures, 2D-effect texture 1: type 7 is not a "
                     "2D effect (0 to 4)."});

    // Fonts, text objects and manipulator entries.
    const std::string glyph = "<g model=\"0\" material=\"0\" bitmap=\"0\" offset=\"0\" "
                              "width=\"1\"/>";
    // Exactly 87 glyphs, the count the font check expects. It is used where the font must be valid
    // so that only the scene is wrong.
    const std::string font = "<font>" + Repeat(glyph, 87) + "</font>";
    // The part every object in these scenes starts with, ahead of its manipulators.
    const std::string fixed =
        Repeat(test::StaticValue(0), 9) + "<v value=\"0\"/><o value=\"0\"/><b value=\"0\"/>";
    // Builds a one-scene, one-object scenes section from the object's attributes and its
    // manipulator markup.
    auto scene_of = [&](const std::string& attributes, const std::string& manipulators) {
        return "<scene><object " + attributes + ">" + fixed + manipulators + "</object></scene>";
    };
    // An object of type 2 that names font 1; each case appends its own text attribute.
    const std::string text_object = "type=\"2\" object=\"0\" material=\"0\" font=\"1\" ";

    s = Playable();
    // 86 glyphs, one short of the 87 expected.
    s.fonts = "<font>" + Repeat(glyph, 86) + "</font>";
    cases.push_back({"font with fewer than 87 glyphs", BuildDocument(s),
                     "Error: demo.xmlz: fonts, font 1: the font has 86 glyphs, 87 expected."});

    s = Playable();
    // Glyph 13 is the only one that names material 4. There are 12 + 1 + 74 = 87 glyphs, so the
    // count is right and only the material fails.
    s.fonts = "<font>" + Repeat(glyph, 12) +
              "<g model=\"0\" material=\"4\" bitmap=\"0\" offset=\"0\" width=\"1\"/>" +
              Repeat(glyph, 74) + "</font>";
    cases.push_back({"glyph naming a missing material", BuildDocument(s),
                     "Error: demo.xmlz: fonts, font 1: glyph 13 (\xc3\xa9): material 4 does not "
                     "exist."});

    s = Playable();
    s.fonts = font;
    // 32 bytes of text, one more than the 31 that fit. The font is valid here, so the length is
    // the only problem.
    s.scenes = scene_of(text_object + "text=\"" + std::string(32, 'x') + "\"", "");
    cases.push_back({"text over 31 bytes", BuildDocument(s),
                     "Error: demo.xmlz: scenes, scene 1: object 1: the text is 32 bytes long, at "
                     "most 31 fit."});

    s = Playable();
    // No fonts section is set in this case, so font 1 names nothing.
    s.scenes = scene_of(text_object + "text=\"Hi\"", "");
    cases.push_back({"font that names nothing", BuildDocument(s),
                     "Error: demo.xmlz: scenes, scene 1: object 1: font 1 does not exist."});

    s = Playable();
    s.mesh_files = "<mesh filename=\"square.mesh\"/>";
    s.materials = "<m/>";
    // A model object that names mesh file 1 and material 1, both of which the two lines above
    // declare.
    const std::string model_object = "type=\"0\" object=\"1\" material=\"1\" font=\"0\" text=\"\"";
    // Eight manipulators of type 4, each with one static value: one more than the 7 allowed.
    s.scenes = scene_of(model_object, Repeat("<m type=\"4\">" + test::StaticValue(1) + "</m>", 8));
    // The mesh is in the package, so that the manipulators are the only problem.
    const test::PackageEntries square = {{"square.mesh", test::SquareMeshEntry()}};
    // The empty string keeps the loading document at its default so that extra can carry the mesh
    // entry.
    cases.push_back({"eight manipulators", BuildDocument(s),
                     "Error: demo.xmlz: scenes, scene 1: object 1: the object has 8 manipulators, "
                     "at most 7 are allowed.",
                     "", square});
    // s still holds the mesh file and material from above; only the scene changes, here to one
    // manipulator with 17 parameters.
    s.scenes = scene_of(model_object, "<m type=\"0\">" + Repeat(test::StaticValue(1), 17) + "</m>");
    cases.push_back({"seventeen manipulator parameters", BuildDocument(s),
                     "Error: demo.xmlz: scenes, scene 1: object 1, manipulator 1: the manipulator "
                     "has 17 parameters, at most 16 are allowed.",
                     "", square});
    // The manipulator's second model names mesh file 2, while only one mesh file is declared.
    s.scenes = scene_of(model_object, "<m type=\"3\"><manipulator type=\"0\" model=\"2\"/>" +
                                          Repeat(test::StaticValue(1), 12) + "</m>");
    cases.push_back({"second model that names nothing", BuildDocument(s),
                     "Error: demo.xmlz: scenes, scene 1: object 1, manipulator 1, second model: "
                     "mesh file 2 does not exist.",
                     "", square});

    // What loading reads from the package: every entry an item names is fetched and
    // decoded by korpack check as loading does, so a package check passes is one that loads.
    const std::vector<uint8_t> png = test::SolidPng(4, 4, {200, 100, 50});
    // The last 20 bytes of the PNG are cut off, so decoding runs out of data, as the expected
    // "(outofdata)" says.
    const std::vector<uint8_t> truncated_png(png.begin(), png.end() - 20);
    // A playable document whose only image file is name. Whether that file is in the package
    // depends on each case's extra entries.
    const auto image_of = [&](const std::string& name) {
        DocumentSections with = Playable();
        with.image_files =
            "<image filename=\"" + name + "\" texture_format=\"0\" texture_filter=\"2\"/>";
        return BuildDocument(with);
    };
    cases.push_back({"image not in the package", image_of("checker.png"),
                     "Error: demo.xmlz: image files, image file 1: checker.png is not in the "
                     "package."});
    // The package holds checker.png but the document names chekcer.png. A near match is still
    // reported as not in the package.
    cases.push_back({"misspelled image name",
                     image_of("chekcer.png"),
                     "Error: demo.xmlz: image files, image file 1: chekcer.png is not in the "
                     "package.",
                     "",
                     {{"checker.png", png}}});
    cases.push_back({"image that does not decode",
                     image_of("checker.png"),
                     "Error: demo.xmlz: image files, image file 1: checker.png cannot be decoded "
                     "(outofdata).",
                     "",
                     {{"checker.png", truncated_png}}});

    s = Playable();
    s.mesh_files = "<mesh filename=\"rings.mesh\"/>";
    cases.push_back({"mesh file not in the package", BuildDocument(s),
                     "Error: demo.xmlz: mesh files, mesh file 1: rings.mesh: not in the "
                     "package."});
    std::vector<uint8_t> short_mesh = test::SquareMeshEntry();
    // Keeps only the first half of a valid mesh entry.
    short_mesh.resize(short_mesh.size() / 2);
    // The same document as the case above, but now with the halved entry in the package. The error
    // therefore moves from a missing file to a damaged zlib stream.
    cases.push_back({"mesh file cut short",
                     BuildDocument(s),
                     "Error: demo.xmlz: mesh files, mesh file 1: rings.mesh: the zlib stream is "
                     "damaged or holds more than 144 bytes.",
                     "",
                     {{"rings.mesh", short_mesh}}});

    const auto cube_of = [&](const std::string& faces) {
        DocumentSections with = Playable();
        with.cube_maps = "<cube " + faces + " texture_format=\"0\" texture_filter=\"1\"/>";
        return BuildDocument(with);
    };
    // Only face yp names b.png; the other five faces share a.png.
    const std::string six = "xp=\"a.png\" xn=\"a.png\" yp=\"b.png\" yn=\"a.png\" "
                            "zp=\"a.png\" zn=\"a.png\"";
    // Only a.png is in the package, so face yp is the one missing file.
    cases.push_back({"cube face not in the package",
                     cube_of(six),
                     "Error: demo.xmlz: cube maps, cube map 1: face yp: b.png is not in the "
                     "package.",
                     "",
                     {{"a.png", png}}});
    // a.png is 4 x 4 and b.png is 2 x 2, so the message sets face yp against face xp.
    cases.push_back({"cube faces of two sizes",
                     cube_of(six),
                     "Error: demo.xmlz: cube maps, cube map 1: face yp is 2 x 2 and face xp 4 x "
                     "4: cube faces must all be one size.",
                     "",
                     {{"a.png", png}, {"b.png", test::SolidPng(2, 2, {0, 0, 0})}}});

    // The loading document has one light with no parts. The demo document is valid, so the error
    // must name loading.xmlz.
    DocumentSections loading = Playable();
    loading.lights = "<light/>";
    cases.push_back({"broken loading screen", BuildDocument(Playable()),
                     "Error: loading.xmlz: lights, light 1: the light has 0 parts, 3 expected.",
                     BuildDocument(loading)});
    return cases;
}

// For each build and case, the package is checked, played and rendered. Check prints the line
// alone on stderr with a one-problem summary. The player's last stdout line is the same line, with
// no "Bye!". The renderer keeps stdout empty, ends stderr with that line and writes no frame.
TEST(BrokenProductions, CheckPlayerAndRendererNameTheSameProblem) {
    for (const Programs& programs : ProgramBuilds()) {
        for (const Broken& c : BrokenProductions()) {
            SCOPED_TRACE(std::string(programs.name) + ": " + c.name);
            test::TempDir dir;
            // Each case gets a fresh directory, so the frame.png check cannot see a file from an
            // earlier case.
            test::WriteProductionPackage(dir / kPackage, c.demo, c.loading, c.extra);

            RunResult checked = Check(dir, programs);
            EXPECT_EQ(checked.exit_code, 1) << checked.Describe();
            EXPECT_EQ(checked.err, c.line + "\n");
            EXPECT_EQ(checked.out, std::string(kPackage) + ": 1 problem\n");

            RunResult played = Play(dir, programs);
            EXPECT_EQ(played.exit_code, 1) << played.Describe();
            std::vector<std::string> lines = Lines(played.out);
            // This guards lines.back(). As an ASSERT it returns from the whole test body, so the
            // remaining cases and builds are skipped too.
            ASSERT_FALSE(lines.empty()) << played.Describe();
            EXPECT_EQ(lines.back(), c.line) << played.Describe();
            EXPECT_EQ(played.out.find("Bye!"), std::string::npos);

            RunResult rendered = Render(dir, programs);
            EXPECT_EQ(rendered.exit_code, 1) << rendered.Describe();
            EXPECT_EQ(rendered.out, "");
            ASSERT_FALSE(Lines(rendered.err).empty()) << rendered.Describe();
            EXPECT_EQ(Lines(rendered.err).back(), c.line) << rendered.Describe();
            EXPECT_FALSE(std::filesystem::exists(dir / "frame.png"));
        }
    }
}

TEST(BrokenProductions, DamagedDocumentIsNamed) {
    test::TempDir dir;
    PackageFileList list;
    // The size prefix promises 64 bytes; the stream is not zlib at all.
    AppendPackageFile(list, "demo.xmlz", std::nullopt).contents =
        std::vector<uint8_t>{64, 0, 0, 0, 'n', 'o', 't', ' ', 'z', 'l', 'i', 'b'};
    ASSERT_TRUE(WritePackage(list, dir / kPackage, nullptr).ok());

    RunResult checked = Check(dir);
    EXPECT_EQ(checked.exit_code, 1) << checked.Describe();
    ASSERT_EQ(Lines(checked.err).size(), 1u) << checked.Describe();
    const std::string line = Lines(checked.err)[0];
    // rfind with position 0 equals 0 only when the line starts with the prefix. Only the prefix is
    // pinned; the rest of the decoder's wording is not.
    EXPECT_EQ(line.rfind("Error: demo.xmlz: ", 0), 0u) << line;

    RunResult played = Play(dir);
    EXPECT_EQ(played.exit_code, 1) << played.Describe();
    ASSERT_FALSE(Lines(played.out).empty());
    // Whatever check said, the player must end with the very same line.
    EXPECT_EQ(Lines(played.out).back(), line);
}

TEST(BrokenProductions, CheckRefusesADamagedPackage) {
    test::TempDir dir;
    // The file holds only a header and one record, with no entry data after them. Check must fail
    // with a message prefixed by "korpack: " and the package name, and print nothing on stdout.
    test::WriteFile(dir / kPackage,
                    std::string("DP\x01", 3) + test::PackageRecord("demo.xmlz", 200, 300));
    RunResult checked = Check(dir);
    EXPECT_EQ(checked.exit_code, 1) << checked.Describe();
    EXPECT_EQ(checked.err.rfind(std::string("korpack: ") + kPackage + ": ", 0), 0u)
        << checked.Describe();
    EXPECT_EQ(checked.out, "");
}

TEST(PlayableProductions, PlaysToTheEndAfterItsLoadingScreen) {
    test::TempDir dir;
    DocumentSections loading = Playable();
    loading.tracks = TrackXml(LayerXml(Layer(1, 0, 100)));
    test::WriteProductionPackage(dir / kPackage, BuildDocument(Playable()), BuildDocument(loading));

    RunResult checked = Check(dir);
    EXPECT_EQ(checked.exit_code, 0) << checked.Describe();
    EXPECT_EQ(checked.out, std::string(kPackage) + ": ok\n");
    EXPECT_EQ(checked.err, "");

    RunResult played = Play(dir);
    EXPECT_EQ(played.exit_code, 0) << played.Describe();
    std::vector<std::string> lines = Lines(played.out);
    ASSERT_GE(lines.size(), 2u) << played.Describe();
    EXPECT_EQ(lines.back(), "Bye!");
    // The line just before "Bye!" must be the benchmark result, so playing reached the end.
    EXPECT_EQ(lines[lines.size() - 2].rfind("Benchmark result: ", 0), 0u) << played.Describe();
    EXPECT_EQ(played.out.find("Error"), std::string::npos) << played.Describe();
}

// Readings that play, but perhaps not as the author meant: korpack check says what happens
// in warning lines and still finds the package playable; the player plays the layer whose
// space_before is negative from time 0, 50 hundredths of a second into it.
TEST(PlayableProductions, WarningsLeaveTheStatusAlone) {
    test::TempDir dir;
    DocumentSections s = Playable();
    // Type 300 is outside 0 to 255, which check reports only as a warning.
    s.dynamic_meshes = "<d type=\"300\"/>";
    // space_before + length is -50 + 150 = 100. Both rendered times, 0 and 100, therefore expect
    // one layer.
    s.tracks = TrackXml(LayerXml(Layer(1, -50, 150)));
    test::WriteProductionPackage(dir / kPackage, BuildDocument(s), "");

    RunResult checked = Check(dir);
    EXPECT_EQ(checked.exit_code, 0) << checked.Describe();
    EXPECT_EQ(checked.out, std::string(kPackage) + ": ok\n");
    EXPECT_EQ(Lines(checked.err),
              (std::vector<std::string>{
                  "Warning: demo.xmlz: dynamic meshes, dynamic mesh 1: type 300 is outside 0 to "
                  "255: the mesh is of no known kind and stays empty (it is not read as type 44).",
                  "Warning: demo.xmlz: tracks, track 1, layer 1: space_before is -50, so the "
                  "first 50 hundredths of a second of the layer are skipped: it is drawn from "
                  "its start at its local time 50."}))
        << checked.Describe();

    // No Programs argument is given, so only the plain korrender runs here.
    for (const char* time : {"0", "100"}) {
        RunResult rendered = RunIn(dir, {test::ProgramPath("korrender"), "--time", time, "--out",
                                         dir / "f.png", kPackage});
        EXPECT_EQ(rendered.exit_code, 0) << rendered.Describe();
        EXPECT_NE(rendered.out.find(std::string("time=") + time + " layers=1"), std::string::npos)
            << rendered.Describe();
    }
}

TEST(PlayableProductions, WithoutDemoDocumentThePlayerEndsAtOnce) {
    test::TempDir dir;
    PackageFileList list;
    // The package holds loading.xmlz alone; check warns, and the status stays 0.
    AppendPackageFile(list, "loading.xmlz", std::nullopt).contents =
        test::CompressedDocumentBytes(BuildDocument(Playable()));
    ASSERT_TRUE(WritePackage(list, dir / kPackage, nullptr).ok());

    RunResult checked = Check(dir);
    EXPECT_EQ(checked.exit_code, 0) << checked.Describe();
    EXPECT_EQ(checked.err, "Warning: demo.xmlz: the package holds no demo.xmlz, so the player "
                           "has nothing to play.\n");

    RunResult played = Play(dir);
    EXPECT_EQ(played.exit_code, 0) << played.Describe();
    ASSERT_FALSE(Lines(played.out).empty());
    EXPECT_EQ(Lines(played.out).back(), "Bye!");
    // Nothing was played, so no benchmark line may appear.
    EXPECT_EQ(played.out.find("Benchmark"), std::string::npos) << played.Describe();
}

} // namespace
} // namespace korvane
