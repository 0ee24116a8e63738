// korpack font as an author runs it on a real font (DejaVu Sans): the glyph meshes are closed
// solids with outward normals whose counters stay open, the font element reads as a fonts
// item, and files that are not fonts are named in one line.
#include "data/xml.h"
#include "draw/text.h"
#include "mesh/mesh_file.h"
#include "model/checker.h"
#include "support/frames.h"
#include "support/production.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace korvane {
namespace {

using test::RunResult;

constexpr char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

using Point = std::array<float, 3>;

Point PointOf(const MeshData& mesh, uint32_t index) {
    return {mesh.positions[3 * index], mesh.positions[3 * index + 1],
            mesh.positions[3 * index + 2]};
}

// Positions compared on a grid far finer than the glyphs' detail: walls and faces have
// vertices of their own at the same places.
std::array<long, 3> Key(const Point& p) {
    return {std::lround(p[0] * 1e5f), std::lround(p[1] * 1e5f), std::lround(p[2] * 1e5f)};
}

Point Minus(const Point& a, const Point& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Point Cross(const Point& a, const Point& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float Dot(const Point& a, const Point& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// A closed, consistently wound surface: every edge between two places is crossed once in
// each direction (edges of no length, from triangles along straight runs, aside).
std::string OpenEdges(const MeshData& mesh) {
    std::map<std::pair<std::array<long, 3>, std::array<long, 3>>, int> edges;
    for (uint32_t t = 0; t < mesh.index_count; t += 3)
        for (int e = 0; e < 3; ++e) {
            const auto a = Key(PointOf(mesh, mesh.indices[t + e]));
            const auto b = Key(PointOf(mesh, mesh.indices[t + (e + 1) % 3]));
            if (a != b)
                ++edges[{a, b}];
        }
    int open = 0;
    for (const auto& [edge, count] : edges) {
        auto reverse = edges.find({edge.second, edge.first});
        if (reverse == edges.end() || reverse->second != count)
            ++open;
    }
    return open == 0 ? ""
                     : std::to_string(open) + " of " + std::to_string(edges.size()) +
                           " edges are not matched by one the other way";
}

// Six times the enclosed volume: positive when the triangles face outward.
double SignedVolume(const MeshData& mesh) {
    double volume = 0.0;
    for (uint32_t t = 0; t < mesh.index_count; t += 3) {
        const Point a = PointOf(mesh, mesh.indices[t]);
        const Point b = PointOf(mesh, mesh.indices[t + 1]);
        const Point c = PointOf(mesh, mesh.indices[t + 2]);
        volume += Dot(a, Cross(b, c));
    }
    return volume;
}

// Whether the front face (the triangles facing +z) covers a point of the xy plane.
bool FrontCovers(const MeshData& mesh, float x, float y) {
    for (uint32_t t = 0; t < mesh.index_count; t += 3) {
        const Point a = PointOf(mesh, mesh.indices[t]);
        const Point b = PointOf(mesh, mesh.indices[t + 1]);
        const Point c = PointOf(mesh, mesh.indices[t + 2]);
        if (a[2] <= 0 || b[2] <= 0 || c[2] <= 0)
            continue;
        auto side = [&](const Point& p, const Point& q) {
            return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0]);
        };
        if (side(a, b) >= 0 && side(b, c) >= 0 && side(c, a) >= 0)
            return true;
    }
    return false;
}

class KorpackFont : public testing::Test {
  protected:
    test::TempDir dir;

    RunResult Run(std::vector<std::string> arguments) {
        return test::RunKorpack(dir.path(), std::move(arguments));
    }
    MeshData Glyph(int glyph) {
        char name[32];
        std::snprintf(name, sizeof name, "glyphs/glyph_%02d.mesh", glyph);
        const std::vector<uint8_t> bytes = test::ReadFileBytes(dir / name);
        MeshData mesh;
        MeshFileResult decoded = DecodeMeshFile(bytes.data(), bytes.size(), name, mesh);
        EXPECT_TRUE(decoded.ok()) << decoded.error;
        return mesh;
    }
};

TEST_F(KorpackFont, GlyphsAreClosedSolidsFacingOutward) {
    RunResult made = Run({"font", kDejaVuSans, "glyphs", "--depth", "0.25"});
    ASSERT_EQ(made.exit_code, 0) << made.Describe();
    EXPECT_EQ(made.err, "") << "DejaVu Sans has every glyph of the alphabet";
    for (int g = 0; g < kGlyphCount; ++g) {
        SCOPED_TRACE(std::string("glyph ") + kGlyphCharacters[g]);
        char name[32];
        std::snprintf(name, sizeof name, "glyph_%02d.mesh", g);
        const bool exists = std::filesystem::exists(dir / (std::string("glyphs/") + name));
        EXPECT_EQ(exists, g != kSpaceGlyph) << "the space has no outline, so no mesh";
        if (!exists)
            continue;
        const MeshData mesh = Glyph(g);
        ASSERT_GT(mesh.index_count, 0u);
        EXPECT_EQ(OpenEdges(mesh), "");
        EXPECT_GT(SignedVolume(mesh), 0.0) << "triangles wound to face outward";
        // Every triangle's vertex normals lean the way its winding faces.
        int against = 0;
        float min_z = 1, max_z = -1;
        for (uint32_t t = 0; t < mesh.index_count; t += 3) {
            const Point a = PointOf(mesh, mesh.indices[t]);
            const Point face = Cross(Minus(PointOf(mesh, mesh.indices[t + 1]), a),
                                     Minus(PointOf(mesh, mesh.indices[t + 2]), a));
            if (Dot(face, face) < 1e-14f)
                continue;
            for (int k = 0; k < 3; ++k) {
                const uint32_t v = mesh.indices[t + k];
                const Point normal = {mesh.normals[3 * v], mesh.normals[3 * v + 1],
                                      mesh.normals[3 * v + 2]};
                if (Dot(normal, face) <= 0)
                    ++against;
            }
        }
        for (uint32_t v = 0; v < mesh.vertex_count; ++v) {
            min_z = std::min(min_z, mesh.positions[3 * v + 2]);
            max_z = std::max(max_z, mesh.positions[3 * v + 2]);
        }
        EXPECT_EQ(against, 0);
        EXPECT_FLOAT_EQ(min_z, -0.125f);
        EXPECT_FLOAT_EQ(max_z, 0.125f);
    }
}

TEST_F(KorpackFont, CountersStayOpen) {
    RunResult made = Run({"font", kDejaVuSans, "glyphs"});
    ASSERT_EQ(made.exit_code, 0) << made.Describe();
    // "o" (34): its middle is empty, its ring is not; "A" (1): the triangle above the bar is
    // empty, the bar below it is not; "ő" (40): between the accent and the letter is empty.
    const MeshData o = Glyph(34);
    EXPECT_FALSE(FrontCovers(o, 0.0f, 0.27f)) << "the middle of o";
    EXPECT_TRUE(FrontCovers(o, -0.21f, 0.27f)) << "the left of the ring of o";
    const MeshData a = Glyph(1);
    EXPECT_FALSE(FrontCovers(a, 0.0f, 0.4f)) << "the counter of A";
    EXPECT_TRUE(FrontCovers(a, 0.0f, 0.7f)) << "the apex of A";
    EXPECT_TRUE(FrontCovers(a, 0.0f, 0.2f)) << "the bar of A";
    EXPECT_FALSE(FrontCovers(a, 0.0f, 0.05f)) << "between the legs of A";
    const MeshData o_accent = Glyph(40);
    EXPECT_FALSE(FrontCovers(o_accent, 0.0f, 0.27f));
    EXPECT_FALSE(FrontCovers(o_accent, -0.25f, 0.6f)) << "between o and its accent";
}

TEST_F(KorpackFont, TheFontElementReadsAsAFontsItem) {
    RunResult made = Run({"font", kDejaVuSans, "glyphs", "--first-model", "5", "--material", "3"});
    ASSERT_EQ(made.exit_code, 0) << made.Describe();
    const std::string text = test::ReadFileText(dir / "glyphs/font.txt");
    auto root = ParseXml(("<all>" + text + "</all>").c_str());
    ASSERT_TRUE(root && root->first_child);
    std::vector<std::string> meshes;
    const XmlNode* font = nullptr;
    for (const XmlNode* node = root->first_child->first_child.get(); node != nullptr;
         node = node->next_sibling.get()) {
        if (node->name && *node->name == "mesh")
            meshes.push_back(GetXmlAttribute(*node, "filename"));
        else if (node->name && *node->name == "font")
            font = node;
    }
    ASSERT_EQ(meshes.size(), 86u);
    EXPECT_EQ(meshes.front(), "glyph_00.mesh");
    ASSERT_NE(font, nullptr);
    FontReferences references;
    references.mesh_files = 4 + 86;
    references.materials = 3;
    std::vector<std::string> problems;
    ValidateFontElement(*font, references, Checker(problems));
    EXPECT_EQ(problems, std::vector<std::string>{});

    // Glyphs in alphabet order; the space has no mesh and only its advance.
    std::vector<const XmlNode*> glyphs;
    for (const XmlNode* g = font->first_child.get(); g != nullptr; g = g->next_sibling.get())
        glyphs.push_back(g);
    ASSERT_EQ(glyphs.size(), static_cast<size_t>(kGlyphCount));
    EXPECT_STREQ(GetXmlAttribute(*glyphs[0], "model"), "5");
    EXPECT_STREQ(GetXmlAttribute(*glyphs[0], "material"), "3");
    EXPECT_STREQ(GetXmlAttribute(*glyphs[85], "model"), "90");
    EXPECT_STREQ(GetXmlAttribute(*glyphs[kSpaceGlyph], "model"), "0");
    const double space = std::atof(GetXmlAttribute(*glyphs[kSpaceGlyph], "width"));
    EXPECT_NEAR(space, 0.318, 0.01) << "DejaVu Sans's space is 651 of 2048 units";
    // "l" is a bar near the pen: its offset takes the centred mesh back to it.
    const double l_offset = std::atof(GetXmlAttribute(*glyphs[28], "offset"));
    EXPECT_LT(l_offset, -0.05);
    EXPECT_GT(l_offset, -0.25);
}

// A production folder with the glyphs in it: the font element pasted into its document, the
// letter "o" drawn in flat white, facing the camera two units away. The package that
// korpack build makes of it passes korpack check, and both renderers, with and without
// buffer objects, show the ring of the "o" around its open middle.
TEST_F(KorpackFont, AProductionFolderBuildsWithItsGlyphs) {
    RunResult made = Run({"font", kDejaVuSans, "prod"});
    ASSERT_EQ(made.exit_code, 0) << made.Describe();
    const std::string text = test::ReadFileText(dir / "prod/font.txt");
    test::DocumentSections s;
    for (const std::string& line : test::Lines(text))
        if (line.find("<mesh ") != std::string::npos)
            s.mesh_files += line + "\n";
    const size_t font = text.find("<font>");
    ASSERT_NE(font, std::string::npos) << text;
    s.fonts = text.substr(font, text.find("</font>") + 7 - font);
    s.lights = test::StaticLight(0.25f, 0.25f, 0.25f);
    // Flat white: no lights, no textures.
    s.materials = "<material><backface_culling value=\"1\"/><depth_test value=\"1\"/>"
                  "<normalization value=\"0\"/><wireframe value=\"0\"/>"
                  "<blend_function value=\"2\"/><fogtype value=\"0\"/>";
    for (const char* name : {"red", "green", "blue", "alpha", "linewidth"})
        s.materials += std::string("<") + name + " type=\"static\" value=\"1\"/>";
    s.materials += "<fogstart type=\"static\" value=\"0\"/><fogend type=\"static\" "
                   "value=\"0\"/><light1 value=\"0\"/><light2 value=\"0\"/>"
                   "<fogcolor value=\"0\"/>";
    for (const char* name : {"texture1", "texture2", "texture3"})
        s.materials += std::string("<") + name +
                       " value=\"0\" wrapmode=\"0\" cgenmode=\"0\" rotation=\"0\" "
                       "function=\"0\"/>";
    s.materials += "<enable_glsl value=\"0\"/></material>";
    // The "o" is centred on its mesh and set back by its offset: the object at -offset puts
    // its middle at x = 0; its middle height is 0.27.
    const size_t o_slot = text.find("<!-- o -->");
    ASSERT_NE(o_slot, std::string::npos);
    const size_t offset_at = text.rfind("offset=\"", o_slot) + 8;
    const float offset = std::strtof(text.c_str() + offset_at, nullptr);
    s.scenes = "<scene><object type=\"2\" object=\"0\" material=\"0\" font=\"1\" text=\"o\">" +
               test::StaticValue(offset) + test::StaticValue(-0.27f) + test::StaticValue(-2) +
               test::Repeat(test::StaticValue(0), 3) + test::Repeat(test::StaticValue(1), 3) +
               "<v value=\"0\"/><o value=\"0\"/><b value=\"0\"/></object></scene>";
    test::LayerSpec layer;
    layer.clear_light = 1;
    s.tracks = test::TrackXml(test::LayerXml(layer));
    test::WriteFile(dir / "prod/demo.xml", test::BuildDocument(s));

    RunResult built = Run({"build", "prod", "prod.dpk"});
    ASSERT_EQ(built.exit_code, 0) << built.Describe();
    RunResult checked = Run({"check", "prod.dpk"});
    EXPECT_EQ(checked.exit_code, 0) << checked.Describe();

    for (const char* renderer : {"fixed", "glsl"}) {
        for (bool vbo : {true, false}) {
            SCOPED_TRACE(std::string(renderer) + (vbo ? "" : ", no buffer objects"));
            std::vector<std::string> arguments = {test::ProgramPath("korrender"),
                                                  "--renderer",
                                                  renderer,
                                                  "--size",
                                                  "320x180",
                                                  "--time",
                                                  "10",
                                                  "--out",
                                                  dir / "o.png"};
            if (!vbo)
                arguments.push_back("--no-vbo");
            arguments.push_back(dir / "prod.dpk");
            test::RunOptions options;
            options.cwd = dir.path();
            RunResult rendered = test::RunProgram(arguments, options);
            ASSERT_EQ(rendered.exit_code, 0) << rendered.Describe();
            const test::Picture p = test::LoadPng(dir / "o.png");
            ASSERT_TRUE(p.ok());
            // Two units away with a field of view of 60 degrees, a unit is 78 pixels: the
            // ring runs from about 13 to 20 pixels either side of the middle, and from 16 to 23
            // above it.
            test::ExpectPixelNear(p, 160, 90, {64, 64, 64}, "the open middle of o");
            test::ExpectPixelNear(p, 160 - 16, 90, {255, 255, 255}, "the left of the ring");
            test::ExpectPixelNear(p, 160 + 16, 90, {255, 255, 255}, "the right of the ring");
            test::ExpectPixelNear(p, 160, 90 - 20, {255, 255, 255}, "the top of the ring");
            test::ExpectPixelNear(p, 160 - 40, 90, {64, 64, 64}, "beside the o");
        }
    }
}

uint32_t Read32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}
uint32_t Read16(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} << 8 | b[at + 1];
}

// DejaVu Sans with its full Unicode character map (platform 3, encoding 10, format 12) cut
// short: the group of characters from U+00A0 ends at U+014F, so the six letters of the
// alphabet from U+0150 on (Ő ő Ř ř Ű ű) have no glyph.
std::vector<uint8_t> FontWithoutSomeGlyphs() {
    std::vector<uint8_t> font = test::ReadFileBytes(kDejaVuSans);
    size_t cmap = 0;
    for (uint32_t t = 0; t < Read16(font, 4); ++t)
        if (std::string(font.begin() + 12 + 16 * t, font.begin() + 16 + 16 * t) == "cmap")
            cmap = Read32(font, 12 + 16 * t + 8);
    for (uint32_t e = 0; e < Read16(font, cmap + 2); ++e) {
        const size_t record = cmap + 4 + 8 * e;
        if (Read16(font, record) != 3 || Read16(font, record + 2) != 10)
            continue;
        const size_t table = cmap + Read32(font, record + 4);
        if (Read16(font, table) != 12)
            continue;
        for (uint32_t g = 0; g < Read32(font, table + 12); ++g) {
            const size_t group = table + 16 + 12 * g;
            if (Read32(font, group) <= 0x14F && Read32(font, group + 4) >= 0x150) {
                font[group + 4] = 0;
                font[group + 5] = 0;
                font[group + 6] = 0x01;
                font[group + 7] = 0x4F;
                return font;
            }
        }
    }
    ADD_FAILURE() << "DejaVu Sans has no format-12 group across U+0150";
    return font;
}

TEST_F(KorpackFont, MissingGlyphsOnlyMoveThePen) {
    test::WriteFile(dir / "fewer.ttf", FontWithoutSomeGlyphs());
    RunResult made = Run({"font", "fewer.ttf", "glyphs"});
    ASSERT_EQ(made.exit_code, 0) << made.Describe();
    std::string expected;
    for (const char* letter : {"\xc5\x91\" (U+0151", "\xc5\x90\" (U+0150", "\xc5\x99\" (U+0159",
                               "\xc5\x98\" (U+0158", "\xc5\xb1\" (U+0171", "\xc5\xb0\" (U+0170"})
        expected += std::string("korpack: fewer.ttf: no glyph for \"") + letter +
                    "): it only moves the pen\n";
    EXPECT_EQ(made.err, expected);
    EXPECT_FALSE(std::filesystem::exists(dir / "glyphs/glyph_40.mesh"));
    EXPECT_TRUE(std::filesystem::exists(dir / "glyphs/glyph_38.mesh")) << "ö is there";
    const std::string text = test::ReadFileText(dir / "glyphs/font.txt");
    EXPECT_NE(text.find("<glyph model=\"0\" material=\"0\" bitmap=\"0\" offset=\"0.00000\""),
              std::string::npos)
        << text;
}

TEST_F(KorpackFont, FilesThatAreNotFontsAreNamed) {
    test::WriteFile(dir / "notes.ttf", "These are not the glyphs you are looking for.\n");
    test::WriteFile(dir / "short.ttf", std::string("\0\1\0\0\0\5", 6));
    // A real font's directory with the file cut short after it.
    std::vector<uint8_t> cut = test::ReadFileBytes(kDejaVuSans);
    cut.resize(4096);
    test::WriteFile(dir / "cut.ttf", cut);
    for (const char* name : {"notes.ttf", "short.ttf", "cut.ttf"}) {
        RunResult made = Run({"font", name, "glyphs"});
        EXPECT_EQ(made.exit_code, 1) << made.Describe();
        EXPECT_EQ(made.err,
                  std::string("korpack: ") + name + ": not a TrueType or OpenType font\n");
        EXPECT_FALSE(std::filesystem::exists(dir / "glyphs"));
    }
    RunResult absent = Run({"font", "absent.ttf", "glyphs"});
    EXPECT_EQ(absent.exit_code, 1);
    EXPECT_EQ(absent.err.rfind("korpack: absent.ttf: cannot open", 0), 0u) << absent.err;
    RunResult usage = Run({"font", kDejaVuSans, "glyphs", "--depth", "-1"});
    EXPECT_EQ(usage.exit_code, 2) << usage.Describe();
}

TEST_F(KorpackFont, HelpListsTheCommand) {
    RunResult overview = Run({"--help"});
    EXPECT_NE(overview.out.find("font FONT.ttf DIR"), std::string::npos) << overview.out;
    RunResult help = Run({"font", "--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("font.txt"), std::string::npos) << help.out;
}

} // namespace
} // namespace korvane
