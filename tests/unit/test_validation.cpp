// Checking documents before they are built: one broken document per kind of problem, each
// with the exact line it gives, and the lenient readings that stay accepted.
#include "load/validation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/xml.h"
#include "support/production.h"

namespace korvane {
namespace {

using test::BuildDocument;
using test::DocumentSections;
using test::DynamicValue;
using test::EmptyScene;
using test::LayerSpec;
using test::LayerXml;
using test::StaticLight;
using test::StaticValue;

using test::kFlatCurve;
using test::Repeat;
using test::TrackXml;

// Removes the first occurrence of part; a part not found fails the test, and the text then comes
// back unchanged.
std::string Without(std::string text, const std::string& part) {
    size_t at = text.find(part);
    EXPECT_NE(at, std::string::npos) << part;
    if (at != std::string::npos)
        text.erase(at, part.size());
    return text;
}

// A production that passes every check: three curves, two lights, two scenes, an image file
// and a cube map to refer to, and one track of one layer.
DocumentSections Valid() {
    DocumentSections s;
    // Three curves, so dynamic values may name curves 1 to 3 and curve 4 names nothing.
    s.curves = Repeat(kFlatCurve, 3);
    s.lights = StaticLight(1, 0, 0) + StaticLight(0, 1, 0);
    // One image file and one cube map, so rtex 1 names each of them and rtex 2 names nothing.
    s.image_files = "<image filename=\"a.png\" texture_format=\"0\" texture_filter=\"1\"/>";
    s.cube_maps = "<cube xp=\"\" xn=\"\" yp=\"\" yn=\"\" zp=\"\" zn=\"\" texture_format=\"0\" "
                  "texture_filter=\"1\"/>";
    // Two scenes: scenes 1 and 2 exist, and 3 and 7 do not.
    s.scenes = EmptyScene() + EmptyScene();
    // The default layer carries id="1" and length="100", which the cases below remove or replace.
    s.tracks = TrackXml(LayerXml({}));
    return s;
}

LayerSpec Layer(uint32_t scene, int32_t space_before, int32_t length) {
    LayerSpec layer;
    layer.scene = scene;
    layer.space_before = space_before;
    layer.length = length;
    return layer;
}

// A layer whose camera is the given run of values; a camera needs exactly nine.
LayerSpec WithCamera(const std::string& camera) {
    LayerSpec layer;
    layer.camera = camera;
    return layer;
}

// A layer of the given type with the given rtex; types 1 and 5 name an image file through rtex and
// type 3 a cube map.
LayerSpec OfType(int type, uint32_t rtex) {
    LayerSpec layer;
    layer.type = type;
    layer.rtex = rtex;
    return layer;
}

// The given number of static values, each of value 0.
std::string Statics(int count) {
    return Repeat(StaticValue(0), count);
}

// Fails the test when the returned result and the problem list disagree: the document passes
// exactly when no line was given.
std::vector<std::string> Check(const std::string& xml, bool read_music = true) {
    std::vector<std::string> problems;
    auto root = ParseXml(xml.c_str());
    bool ok = ValidateDocument(*root, "demo.xmlz", read_music, problems);
    EXPECT_EQ(ok, problems.empty());
    return problems;
}

// One document that must give exactly one line; read_music stays true unless a case sets it.
struct BrokenCase {
    const char* name;
    std::string xml;
    std::string line;
    bool read_music = true;
};

std::vector<BrokenCase> BrokenDocuments() {
    std::vector<BrokenCase> cases;
    auto add = [&](const char* name, DocumentSections s, const std::string& line) {
        cases.push_back({name, BuildDocument(s), line});
    };
    DocumentSections s;

    // Missing sections.
    cases.push_back({"thirteen sections", "<p>" + Repeat("<s/>", 13) + "</p>",
                     "Error: demo.xmlz: tracks: the section is missing (the document has 13 "
                     "sections)."});
    // With a 14th section and music read, the 15th, music, is the one missing.
    cases.push_back({"no music with music on", "<p>" + Repeat("<s/>", 13) + "<t><track/></t></p>",
                     "Error: demo.xmlz: music: the section is missing (the document has 14 "
                     "sections)."});
    // An empty text has no sections at all, and the first one looked for is the texture operators
    // section.
    cases.push_back({"no element at all", "",
                     "Error: demo.xmlz: texture operators: the section is missing (the document "
                     "has 0 sections)."});

    // Missing attributes and children.
    s = Valid();
    s.tracks = TrackXml(Without(LayerXml({}), " length=\"100\""));
    add("layer without length", s,
        "Error: demo.xmlz: tracks, track 1, layer 1: the attribute \"length\" is missing.");
    s = Valid();
    // A type 1 layer must carry rtex.
    s.tracks = TrackXml(Without(LayerXml(OfType(1, 1)), " rtex=\"1\""));
    add("texture target without rtex", s,
        "Error: demo.xmlz: tracks, track 1, layer 1: the attribute \"rtex\" is missing.");
    s = Valid();
    s.tracks = TrackXml(LayerXml(WithCamera(Statics(8))));
    add("camera of eight values", s,
        "Error: demo.xmlz: tracks, track 1, layer 1: the camera has 8 values, 9 expected.");
    s = Valid();
    s.tracks = TrackXml(LayerXml(WithCamera(Statics(9) + StaticValue(1))));
    add("camera of ten values", s,
        "Error: demo.xmlz: tracks, track 1, layer 1: the camera has 10 values, 9 expected.");
    s = Valid();
    // The seventh camera value is the projection (field of view); a static value there must have a
    // value.
    s.tracks = TrackXml(LayerXml(WithCamera(Statics(6) + "<v type=\"static\"/>" + Statics(2))));
    add("field of view without value", s,
        "Error: demo.xmlz: tracks, track 1, layer 1, camera projection: the attribute \"value\" "
        "is missing.");
    s = Valid();
    // The second camera value is position y; every camera value needs a type.
    s.tracks = TrackXml(LayerXml(WithCamera(Statics(1) + "<v value=\"1\"/>" + Statics(7))));
    add("camera value without type", s,
        "Error: demo.xmlz: tracks, track 1, layer 1, camera position y: the attribute \"type\" "
        "is missing.");
    s = Valid();
    s.curves = "<c type=\"0\" loop_type=\"0\" loop_begin=\"0\"/>";
    add("curve without loop_end", s,
        "Error: demo.xmlz: curves, curve 1: the attribute \"loop_end\" is missing.");
    s = Valid();
    // Curves and segments are numbered from 1: the broken segment is segment 1 of curve 2.
    s.curves = std::string(kFlatCurve) +
               "<c type=\"0\" loop_type=\"0\" loop_begin=\"0\" loop_end=\"0\"><s type=\"1\"/></c>";
    add("segment without length", s,
        "Error: demo.xmlz: curves, curve 2, segment 1: the attribute \"length\" is missing.");
    s = Valid();
    // A light has three parts, ambient, diffuse and position, and this one lacks the third.
    s.lights = "<light><a>" + Statics(3) + "</a><d>" + Statics(3) + "</d></light>";
    add("light of two parts", s,
        "Error: demo.xmlz: lights, light 1: the light has 2 parts, 3 expected.");
    s = Valid();
    s.lights = "<light><a>" + Statics(3) + "</a><d>" + Statics(2) + "</d><p>" + Statics(3) +
               "</p></light>";
    add("diffuse colour of two values", s,
        "Error: demo.xmlz: lights, light 1: the diffuse colour has 2 values, 3 expected.");
    s = Valid();
    // A dynamic value needs a value naming its curve.
    s.lights = "<light><a>" + Statics(3) + "</a><d>" + Statics(1) + "<v type=\"dynamic\"/>" +
               Statics(1) + "</d><p>" + Statics(3) + "</p></light>";
    add("light value without value", s,
        "Error: demo.xmlz: lights, light 1, diffuse colour, value 2: the attribute \"value\" is "
        "missing.");
    s = Valid();
    // A music file without an offset is a problem; an offset without a file is not.
    s.music_attributes = "file=\"music.ogg\"";
    add("music file without offset", s,
        "Error: demo.xmlz: music: the attribute \"offset\" is missing.");

    // Handles that name nothing.
    s = Valid();
    s.tracks = TrackXml(LayerXml({}) + LayerXml({}) + LayerXml(Layer(7, 0, 100)));
    add("scene", s, "Error: demo.xmlz: tracks, track 1, layer 3: scene 7 does not exist.");
    s = Valid();
    // 65536 + 1 does not wrap to scene 1; the handle is reported as written.
    s.tracks = TrackXml(LayerXml(Layer(65537, 0, 100)));
    add("scene past the width of its field", s,
        "Error: demo.xmlz: tracks, track 1, layer 1: scene 65537 does not exist.");
    s = Valid();
    s.tracks = TrackXml(LayerXml({}));
    // The first id="1" in the default layer is its scene, replaced with -1.
    s.tracks.replace(s.tracks.find("id=\"1\""), 6, "id=\"-1\"");
    add("negative scene", s,
        "Error: demo.xmlz: tracks, track 1, layer 1: scene -1 does not exist.");
    s = Valid();
    LayerSpec lit;
    // Only lights 1 and 2 exist.
    lit.clear_light = 3;
    s.tracks = TrackXml(LayerXml(lit));
    add("clear colour", s, "Error: demo.xmlz: tracks, track 1, layer 1: light 3 does not exist.");
    s = Valid();
    s.tracks = TrackXml(LayerXml({}) + LayerXml(OfType(5, 2)));
    add("texture target", s,
        "Error: demo.xmlz: tracks, track 1, layer 2: image file 2 does not exist.");
    s = Valid();
    s.tracks = TrackXml(LayerXml(OfType(3, 2)));
    add("cube map target", s,
        "Error: demo.xmlz: tracks, track 1, layer 1: cube map 2 does not exist.");
    s = Valid();
    // The fifth camera value is rotation y, and curve 4 is one past the three curves.
    s.tracks = TrackXml(LayerXml(WithCamera(Statics(4) + DynamicValue(4) + Statics(4))));
    add("camera curve", s,
        "Error: demo.xmlz: tracks, track 1, layer 1, camera rotation y: curve 4 does not exist.");
    s = Valid();
    // For a curve, 0 is not "none": a dynamic value of 0 names nothing.
    s.tracks = TrackXml(LayerXml(WithCamera(Statics(6) + DynamicValue(0) + Statics(2))));
    add("camera curve 0", s,
        "Error: demo.xmlz: tracks, track 1, layer 1, camera projection: curve 0 does not exist.");
    s = Valid();
    // The third value of the position part names curve 9, with only three curves.
    s.lights = "<light><a>" + Statics(3) + "</a><d>" + Statics(3) + "</d><p>" + Statics(2) +
               DynamicValue(9) + "</p></light>";
    add("light curve", s,
        "Error: demo.xmlz: lights, light 1, position, value 3: curve 9 does not exist.");

    // Counts beyond a capacity.
    s = Valid();
    // 256 layers against the 255 a track may hold.
    s.tracks = TrackXml(Repeat(LayerXml(Layer(1, 0, 1)), 256));
    add("256 layers", s,
        "Error: demo.xmlz: tracks, track 1: the track has 256 layers, at most 255 are allowed.");
    s = Valid();
    s.tracks = "";
    add("no track", s, "Error: demo.xmlz: tracks: the section has no track.");
    s = Valid();
    // 17 segments against 16.
    s.curves = "<c type=\"0\" loop_type=\"0\" loop_begin=\"0\" loop_end=\"0\">" +
               Repeat("<s type=\"0\" length=\"1\"><p>1</p></s>", 17) + "</c>";
    add("17 segments", s,
        "Error: demo.xmlz: curves, curve 1: the curve has 17 segments, at most 16 are allowed.");
    s = Valid();
    // The third curve's segment has 25 parameters against 24.
    s.curves = std::string(kFlatCurve) + kFlatCurve +
               "<c type=\"0\" loop_type=\"0\" loop_begin=\"0\" loop_end=\"0\"><s type=\"4\" "
               "length=\"9\">" +
               Repeat("<p>0</p>", 25) + "</s></c>";
    add("25 parameters", s,
        "Error: demo.xmlz: curves, curve 3, segment 1: the segment has 25 parameters, at most 24 "
        "are allowed.");
    s = Valid();
    // 4097 curves against 4096 items in a section.
    s.curves = Repeat(kFlatCurve, 4097);
    add("4097 curves", s,
        "Error: demo.xmlz: curves: the section has 4097 items, at most 4096 are allowed.");

    // Items are numbered from 1 in every section.
    s = Valid();
    s.mesh_files = "<mesh/>";
    add("mesh file without filename", s,
        "Error: demo.xmlz: mesh files, mesh file 1: the attribute \"filename\" is missing.");
    s = Valid();
    s.dynamic_meshes = "<d type=\"1\"/><d/>";
    add("dynamic mesh without type", s,
        "Error: demo.xmlz: dynamic meshes, dynamic mesh 2: the attribute \"type\" is missing.");

    // Time lines the timeline cannot hold.
    s = Valid();
    // Layers follow one another: layer 1 ends at 100 + 1080000 = 1080100, and layer 2 then ends at
    // 1080100 + 1079901 = 2160001, one past the 2160000 of six hours.
    s.tracks = TrackXml(LayerXml(Layer(1, 100, 1080000)) + LayerXml(Layer(1, 0, 1079901)));
    add("longer than six hours", s,
        "Error: demo.xmlz: tracks, track 1, layer 2: the layer ends at 2160001 hundredths of a "
        "second, after the longest production the player takes (2160000).");
    s = Valid();
    // The end is summed without wrapping: 2147483647 * 2 = 4294967294 is reported whole.
    s.tracks = TrackXml(LayerXml(Layer(1, 2147483647, 2147483647)));
    add("lengths that overflow 32 bits", s,
        "Error: demo.xmlz: tracks, track 1, layer 1: the layer ends at 4294967294 hundredths of "
        "a second, after the longest production the player takes (2160000).");
    s = Valid();
    // Layer 2 ends at 10 - 20 = -10 from where layer 1 ends.
    s.tracks = TrackXml(LayerXml({}) + LayerXml(Layer(1, 10, -20)));
    add("negative length", s,
        "Error: demo.xmlz: tracks, track 1, layer 2: space_before + length is -10, so the layer "
        "would end before it starts.");
    return cases;
}

TEST(ValidationTest, EachKindOfProblemGivesItsLine) {
    for (const BrokenCase& c : BrokenDocuments()) {
        SCOPED_TRACE(c.name);
        // Each broken document must give its one line and no other.
        EXPECT_EQ(Check(c.xml, c.read_music), std::vector<std::string>{c.line});
    }
}

TEST(ValidationTest, EveryProblemIsReportedInDocumentOrder) {
    DocumentSections s = Valid();
    // A curve missing two attributes gives a line for each.
    s.curves = "<c type=\"0\" loop_type=\"0\"/>";
    LayerSpec layer = Layer(3, 0, 100);
    // Scene 3 and light 5 both name nothing, and both are reported for the one layer.
    layer.clear_light = 5;
    s.tracks = TrackXml(LayerXml(layer)) + TrackXml(LayerXml(WithCamera(Statics(2))));
    EXPECT_EQ(Check(BuildDocument(s)),
              (std::vector<std::string>{
                  "Error: demo.xmlz: curves, curve 1: the attribute \"loop_begin\" is missing.",
                  "Error: demo.xmlz: curves, curve 1: the attribute \"loop_end\" is missing.",
                  "Error: demo.xmlz: tracks, track 1, layer 1: scene 3 does not exist.",
                  "Error: demo.xmlz: tracks, track 1, layer 1: light 5 does not exist.",
                  "Error: demo.xmlz: tracks, track 2, layer 1: the camera has 2 values, 9 "
                  "expected.",
              }));
}

TEST(ValidationTest, AfterABrokenTimeLineLaterLayersAreNotMeasured) {
    // One line for the layer that broke the track, none for those after it; other tracks
    // are measured on their own.
    DocumentSections s = Valid();
    // Track 2's single layer ends at exactly 2160000, the longest allowed, so it gives no line.
    s.tracks = TrackXml(LayerXml(Layer(1, 0, -5)) + LayerXml(Layer(1, 0, 2160000))) +
               TrackXml(LayerXml(Layer(1, 0, 2160000)));
    EXPECT_EQ(Check(BuildDocument(s)),
              (std::vector<std::string>{"Error: demo.xmlz: tracks, track 1, layer 1: "
                                        "space_before + length is -5, so the layer would end "
                                        "before it starts."}));
}

TEST(ValidationTest, LenientReadingsStayAccepted) {
    struct Case {
        const char* name;
        std::string xml;
        bool read_music;
    };
    std::vector<Case> cases;
    DocumentSections s = Valid();
    cases.push_back({"a valid production", BuildDocument(s), true});
    // With music off, a document without the music section passes.
    cases.push_back(
        {"no music section with music off", Without(BuildDocument(s), "<music />"), false});

    s = Valid();
    std::string layer = LayerXml(Layer(1, 0, 100));
    size_t at = layer.find("id=\"1\"");
    // The scene and the length are both replaced with text that is not a plain number, and the
    // document still passes.
    layer.replace(at, 6, "id=\"scene\"");
    at = layer.find("length=\"100\"");
    // The 12 characters replaced are exactly length="100".
    layer.replace(at, 12, "length=\" 250 hundredths\"");
    s.tracks = TrackXml(layer);
    cases.push_back({"text that is not a number reads 0", BuildDocument(s), true});

    s = Valid();
    // "Dynamic", capitalised, and "curve" are not the dynamic type, so 99 names no curve and gives
    // no line; the projection typed "ortographic" needs no value.
    s.tracks = TrackXml(
        LayerXml(WithCamera("<v type=\"Dynamic\" value=\"99\"/><v type=\"curve\" value=\"1\"/>" +
                            Statics(4) + "<v type=\"ortographic\"/>" + Statics(2))));
    cases.push_back(
        {"unknown type words are static, ortographic reads no value", BuildDocument(s), true});

    s = Valid();
    s.tracks = TrackXml(LayerXml(
        WithCamera(Statics(2) + DynamicValue(3) + Statics(3) + DynamicValue(1) + Statics(2))));
    cases.push_back({"dynamic values naming existing curves", BuildDocument(s), true});

    s = Valid();
    // Types 0, 4 and 7 take no rtex, so 9 is not looked up; rtex 0 on type 1 is none, and rtex 1
    // names the one cube map or image file.
    s.tracks = TrackXml(LayerXml(OfType(0, 9)) + LayerXml(OfType(4, 9)) + LayerXml(OfType(7, 9)) +
                        LayerXml(OfType(1, 0)) + LayerXml(OfType(3, 1)) + LayerXml(OfType(2, 1)));
    cases.push_back({"rtex is only a handle for target types; 0 is none", BuildDocument(s), true});

    s = Valid();
    // The 25th track names scene 99 and has length -1, yet it is not checked.
    s.tracks = Repeat(TrackXml(LayerXml({})), 24) + TrackXml(LayerXml(Layer(99, 0, -1)));
    cases.push_back({"tracks past the 24th are ignored", BuildDocument(s), true});

    s = Valid();
    // Layer 1 ends at -50 + 100 = 50, layer 2 adds nothing, and layer 3 ends at 50 + 2159950 =
    // 2160000, exactly the limit; scene 0 is accepted.
    s.tracks = TrackXml(LayerXml(Layer(1, -50, 100)) + LayerXml(Layer(0, 0, 0)) +
                        LayerXml(Layer(1, 0, 2160000 - 50)));
    cases.push_back({"a negative space_before within the layer, and exactly six hours",
                     BuildDocument(s), true});

    s = Valid();
    // 255 layers, the most a track may hold.
    s.tracks = TrackXml(Repeat(LayerXml(Layer(1, 0, 1)), 255));
    cases.push_back({"255 layers", BuildDocument(s), true});

    s = Valid();
    s.music_attributes = "offset=\"500\"";
    cases.push_back({"an offset without a music file", BuildDocument(s), true});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Check(c.xml, c.read_music), std::vector<std::string>{});
    }
}

// Readings that play, but not as an author might think: a warning line each, in document
// order, and never a problem.
TEST(ValidationTest, ReadingsThatPlayUnexpectedlyAreWarnedAbout) {
    struct Case {
        const char* name;
        DocumentSections s;
        size_t problems;
        std::vector<std::string> warnings;
    };
    std::vector<Case> cases;
    DocumentSections s = Valid();
    cases.push_back({"a valid production", s, 0, {}});

    s = Valid();
    // In track 1 layers 1 and 3 start before the end of the previous layer; track 2's first layer
    // ends at -5, which is a problem.
    s.tracks = TrackXml(LayerXml(Layer(1, -50, 150)) + LayerXml(Layer(1, 0, 100)) +
                        LayerXml(Layer(1, -100, 100))) +
               TrackXml(LayerXml(Layer(1, 0, -5)) + LayerXml(Layer(1, -20, 30)));
    // Track 2 starts with a broken layer: a problem, and the warning after it still comes.
    cases.push_back({"negative space_before",
                     s,
                     1,
                     {"Warning: demo.xmlz: tracks, track 1, layer 1: space_before is -50, so the "
                      "first 50 hundredths of a second of the layer are skipped: it is drawn "
                      "from its start at its local time 50.",
                      "Warning: demo.xmlz: tracks, track 1, layer 3: space_before is -100, so the "
                      "first 100 hundredths of a second of the layer are skipped: it is drawn "
                      "from its start at its local time 100.",
                      "Warning: demo.xmlz: tracks, track 2, layer 2: space_before is -20, so the "
                      "first 20 hundredths of a second of the layer are skipped: it is drawn "
                      "from its start at its local time 20."}});

    s = Valid();
    // Types 258 and -254 are outside a byte and warned about, while 255 and 2 are not; both would
    // give type 2 if cut to a byte, and the warning says they are not read that way.
    s.dynamic_meshes = "<d type=\"258\"><p>0</p></d><d type=\"255\"/><d type=\"2\"/>"
                       "<d type=\"-254\"/>";
    cases.push_back({"dynamic-mesh types that do not fit a byte",
                     s,
                     0,
                     {"Warning: demo.xmlz: dynamic meshes, dynamic mesh 1: type 258 is outside 0 "
                      "to 255: the mesh is of no known kind and stays empty (it is not read as "
                      "type 2).",
                      "Warning: demo.xmlz: dynamic meshes, dynamic mesh 4: type -254 is outside "
                      "0 to 255: the mesh is of no known kind and stays empty (it is not read as "
                      "type 2)."}});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> problems, warnings;
        auto root = ParseXml(BuildDocument(c.s).c_str());
        // Warnings go to their own list and never make the document fail; only problems do.
        EXPECT_EQ(ValidateDocument(*root, "demo.xmlz", true, problems, &warnings), c.problems == 0);
        EXPECT_EQ(problems.size(), c.problems);
        EXPECT_EQ(warnings, c.warnings);
    }
}

} // namespace
} // namespace korvane
