// Many from one on screen, as korrender draws them on both renderers, with and without buffer
// objects: grids from the multipliers, squares on the vertices of another mesh, a move along
// the mesh's centroid, a rippled copy that lasts one object, and a line of text whose glyphs
// each keep their material and bitmap. Unlit, flat squares under an orthographic camera, so
// every pixel follows from the numbers.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "data/compressed_document.h"
#include "mesh/mesh_file.h"
#include "support/frames.h"
#include "support/production.h"
#include "support/support.h"

namespace korvane {
namespace {

using test::Picture;
using test::Repeat;
using test::StaticValue;
using Colour = std::array<int, 3>;

constexpr Colour kClear{64, 64, 64}; // light 1: diffuse 0.25
constexpr Colour kRed{255, 0, 0};
constexpr Colour kGreen{0, 255, 0};
constexpr Colour kBlue{0, 0, 255};

// An unlit material of one colour; texture1 names a texture reference (0: none).
std::string Material(const std::array<float, 3>& colour, int texture1 = 0) {
    std::ostringstream xml;
    xml << "<material><backface_culling value=\"0\"/><depth_test value=\"0\"/>"
        << "<normalization value=\"0\"/><wireframe value=\"0\"/><blend_function value=\"2\"/>"
        << "<fogtype value=\"0\"/>";
    const char* names[] = {"red", "green", "blue"};
    for (int i = 0; i < 3; ++i)
        xml << "<" << names[i] << " type=\"static\" value=\"" << colour[i] << "\"/>";
    xml << "<alpha type=\"static\" value=\"1\"/><linewidth type=\"static\" value=\"1\"/>"
        << "<fogstart type=\"static\" value=\"0\"/><fogend type=\"static\" value=\"0\"/>"
        << "<light1 value=\"0\"/><light2 value=\"0\"/><fogcolor value=\"0\"/>";
    xml << "<texture1 value=\"" << texture1
        << "\" wrapmode=\"0\" cgenmode=\"0\" rotation=\"0\" function=\"2\"/>";
    for (int t = 2; t <= 3; ++t)
        xml << "<texture" << t << " value=\"0\" wrapmode=\"0\" cgenmode=\"0\" rotation=\"0\" "
            << "function=\"0\"/>";
    xml << "<enable_glsl value=\"0\"/></material>";
    return xml.str();
}

// An object element: kind and handles, position and uniform scale, then its manipulators.
std::string Object(const std::string& attributes, float x, float y, float scale,
                   const std::string& manipulators = "") {
    std::string xml = "<object " + attributes + ">" + StaticValue(x) + StaticValue(y) +
                      StaticValue(0) + Repeat(StaticValue(0), 3) + Repeat(StaticValue(scale), 3) +
                      "<v value=\"0\"/><o value=\"0\"/><b value=\"0\"/>";
    return xml + manipulators + "</object>";
}

std::string Square(int material, float x, float y, float scale,
                   const std::string& manipulators = "", int mesh = 1) {
    return Object("type=\"0\" object=\"" + std::to_string(mesh) + "\" material=\"" +
                      std::to_string(material) + "\" font=\"0\" text=\"\"",
                  x, y, scale, manipulators);
}

std::string Manipulator(int kind, const std::vector<float>& parameters,
                        const std::string& second_model = "") {
    std::string xml = "<m type=\"" + std::to_string(kind) + "\">" + second_model;
    for (float p : parameters)
        xml += StaticValue(p);
    return xml + "</m>";
}

// The square mesh moved one unit along x, so that its centroid is (1, 0, 0).
std::vector<uint8_t> MovedSquareEntry() {
    MeshData mesh;
    mesh.vertex_count = 4;
    mesh.positions = {0.5f, -0.5f, 0, 1.5f, -0.5f, 0, 1.5f, 0.5f, 0, 0.5f, 0.5f, 0};
    mesh.set_count = 1;
    mesh.texture_sets[0] = {0, 0, 1, 0, 1, 1, 0, 1};
    mesh.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    mesh.indices = {0, 1, 2, 0, 2, 3};
    mesh.index_count = 6;
    const std::vector<uint8_t> layout = EncodeMeshFile(mesh);
    return test::CompressedDocumentBytes(std::string(layout.begin(), layout.end()));
}

struct Scene {
    std::string fonts;
    std::string image_files;
    std::string texture_references;
    std::string materials;
    std::string objects;
};

// Mesh 1 is the unit square, mesh 2 the moved one; light 1 is the clear colour; the camera
// is orthographic: x from 0 at the left to 1 at the right, y from 0 at the top to 1 at the
// bottom.
std::string Document(const Scene& scene) {
    test::DocumentSections s;
    s.mesh_files = "<mesh filename=\"square.mesh\"/><mesh filename=\"moved.mesh\"/>";
    s.lights = test::StaticLight(0.25f, 0.25f, 0.25f);
    s.image_files = scene.image_files;
    s.fonts = scene.fonts;
    s.texture_references = scene.texture_references;
    s.materials = scene.materials;
    s.scenes = "<scene>" + scene.objects + "</scene>";
    test::LayerSpec layer;
    layer.clear_light = 1;
    layer.camera = Repeat(StaticValue(0), 6) + "<v type=\"ortographic\"/>" + StaticValue(100) +
                   StaticValue(1.7777778f);
    s.tracks = test::TrackXml(test::LayerXml(layer));
    return test::BuildDocument(s);
}

constexpr int kWidth = 160;
constexpr int kHeight = 90;

class ManyFrames : public testing::Test {
  protected:
    test::TempDir dir;

    // The frame on both renderers, each with and without buffer objects: all four must be
    // the same picture, which is returned.
    Picture Render(const std::string& xml, const test::PackageEntries& extra = {}) {
        test::PackageEntries entries = {{"square.mesh", test::SquareMeshEntry()},
                                        {"moved.mesh", MovedSquareEntry()}};
        entries.insert(entries.end(), extra.begin(), extra.end());
        test::WriteProductionPackage(dir / "many.dpk", xml, "", entries);
        Picture first;
        for (const char* renderer : {"fixed", "glsl"}) {
            for (bool vbo : {true, false}) {
                const std::string name = std::string(renderer) + (vbo ? "" : "_novbo") + ".png";
                std::vector<std::string> arguments = {test::ProgramPath("korrender"),
                                                      "--renderer",
                                                      renderer,
                                                      "--size",
                                                      "160x90",
                                                      "--time",
                                                      "10",
                                                      "--out",
                                                      dir / name};
                if (!vbo)
                    arguments.push_back("--no-vbo");
                arguments.push_back(dir / "many.dpk");
                test::RunOptions options;
                options.cwd = dir.path();
                const test::RunResult run = test::RunProgram(arguments, options);
                EXPECT_EQ(run.exit_code, 0) << run.Describe();
                const Picture picture = test::LoadPng(dir / name);
                EXPECT_TRUE(picture.ok()) << name;
                if (!picture.ok())
                    continue;
                if (!first.ok()) {
                    first = picture;
                    continue;
                }
                const test::Difference d = test::Compare(first, picture);
                EXPECT_EQ(d.largest, 0) << name << " differs from fixed.png: " << d.Describe();
            }
        }
        return first;
    }

    // The pixel at a place of the orthographic picture (x, y from 0 to 1).
    static void Expect(const Picture& p, float x, float y, const Colour& colour,
                       const std::string& what) {
        test::ExpectPixelNear(p, static_cast<int>(x * kWidth), static_cast<int>(y * kHeight),
                              colour, what);
    }
};

TEST_F(ManyFrames, MultipliersMakeAGridAndARow) {
    Scene scene;
    scene.materials = Material({1, 0, 0}) + Material({0, 1, 0});
    // Four columns of two rows of red squares; a green row of three under them, made by two
    // nested X multipliers (three copies, the second of which is a single copy).
    scene.objects =
        Square(1, 0.1f, 0.15f, 0.1f, Manipulator(0, {4, 2, 1, 0.2f, 0.3f, 0, 0, 0, 0, 0, 0, 0})) +
        Square(2, 0.1f, 0.8f, 0.1f, Manipulator(1, {3, 0.2f}) + Manipulator(1, {1.9f, 5})) +
        Square(2, 0.5f, 0.5f, 0.1f, Manipulator(1, {-1, 0.1f}));
    const Picture p = Render(Document(scene));
    ASSERT_TRUE(p.ok());
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y)
            Expect(p, 0.1f + 0.2f * x, 0.15f + 0.3f * y, kRed,
                   "grid square " + std::to_string(x) + ", " + std::to_string(y));
    Expect(p, 0.9f, 0.15f, kClear, "no fifth column");
    Expect(p, 0.2f, 0.15f, kClear, "between the columns");
    for (int x = 0; x < 3; ++x)
        Expect(p, 0.1f + 0.2f * x, 0.8f, kGreen, "row square " + std::to_string(x));
    Expect(p, 0.7f, 0.8f, kClear, "no fourth in the row");
    Expect(p, 0.5f, 0.5f, kClear, "X number -1 draws nothing");
}

TEST_F(ManyFrames, ModelPlacerAndRadialMove) {
    Scene scene;
    scene.materials = Material({1, 0, 0}) + Material({0, 0, 1});
    // The square's four corners, scaled by 0.5 about the middle of the picture, each carry a
    // small red square; the moved square (centroid (1, 0, 0)) is pushed 0.25 to the right.
    const std::string on_square = "<manipulator type=\"0\" model=\"1\"/>";
    scene.objects =
        Square(1, 0, 0, 0.1f,
               Manipulator(3, {0.5f, 0.5f, 0, 0, 0, 0, 0.5f, 0.5f, 1, 0, 0, 0}, on_square)) +
        Square(2, 0.1f, 0.5f, 0.1f, Manipulator(4, {0.25f}), 2);
    const Picture p = Render(Document(scene));
    ASSERT_TRUE(p.ok());
    for (const auto& [x, y] :
         {std::pair{0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f}, {0.25f, 0.75f}})
        Expect(p, x, y, kRed, "a corner of the placed square");
    Expect(p, 0.5f, 0.25f, kClear, "between the corners");
    // The moved square spans 0.05 to 0.15 of the object; moved by 0.25 it covers 0.4 to 0.5.
    Expect(p, 0.45f, 0.5f, kBlue, "the radially moved square");
    Expect(p, 0.2f, 0.5f, kClear, "where it stood before the move");
}

TEST_F(ManyFrames, ARippledCopyLastsOneObject) {
    Scene scene;
    scene.materials = Material({1, 0, 0}) + Material({0, 1, 0});
    // Time and wavelength 0 read the cosine 1 for every coordinate: the square's copy moves
    // by the amplitude (0.5 of the square, 0.1 of the picture) along x, y and z. The next
    // object draws the same mesh where it is.
    scene.objects =
        Square(1, 0.25f, 0.4f, 0.2f, Manipulator(2, {0, 0.5f, 0})) + Square(2, 0.75f, 0.4f, 0.2f);
    const Picture p = Render(Document(scene));
    ASSERT_TRUE(p.ok());
    Expect(p, 0.35f, 0.5f, kRed, "the middle of the rippled square");
    Expect(p, 0.17f, 0.32f, kClear, "the corner the ripple moved away from");
    Expect(p, 0.68f, 0.33f, kGreen, "the plain square's corner");
    Expect(p, 0.83f, 0.47f, kGreen, "the plain square's other corner");
}

TEST_F(ManyFrames, TextGlyphsKeepTheirMaterialsAndBitmaps) {
    Scene scene;
    // Image 1 is red, image 2 blue; texture reference 1 names image 1.
    scene.image_files = "<image filename=\"red.png\" texture_format=\"0\" texture_filter=\"0\"/>"
                        "<image filename=\"blue.png\" texture_format=\"0\" texture_filter=\"0\"/>";
    scene.texture_references = "<ref type=\"1\" id=\"1\"/>";
    // Material 1 is white with the red image; material 2 plain green.
    scene.materials = Material({1, 1, 1}, 1) + Material({0, 1, 0});
    // Every glyph a square: "H" textured red by its material, "i" green, "o" textured by its
    // material but with the blue bitmap bound after it; the space has no mesh. Widths 0.2,
    // "o" set back by 0.05.
    std::string font = "<font>";
    for (int g = 0; g < 87; ++g) {
        const bool i = g == 20, o = g == 34, space = g == 86;
        font += "<g model=\"" + std::string(space ? "0" : "1") + "\" material=\"" +
                (i ? "2" : "1") + "\" bitmap=\"" + (o ? "2" : "0") + "\" offset=\"" +
                (o ? "0.05" : "0") + "\" width=\"0.2\"/>";
    }
    scene.fonts = font + "</font>";
    scene.objects = Object("type=\"2\" object=\"0\" material=\"0\" font=\"1\" text=\"Hi, o-H\"",
                           0.1f, 0.3f, 0.1f) +
                    Object("type=\"2\" object=\"0\" material=\"0\" font=\"1\" text=\"ii\"", 0.1f,
                           0.7f, 0.1f, Manipulator(1, {2, 0, 0.1f}));
    const Picture p = Render(Document(scene), {{"red.png", test::SolidPng(8, 8, kRed)},
                                               {"blue.png", test::SolidPng(8, 8, kBlue)}});
    ASSERT_TRUE(p.ok());
    // Pens: H 0, i 0.2, (comma skipped), space 0.4 to 0.6, o drawn at 0.55 and the pen
    // back at 0.8, (hyphen skipped), H 0.8.
    Expect(p, 0.1f, 0.3f, kRed, "H");
    Expect(p, 0.3f, 0.3f, kGreen, "i");
    Expect(p, 0.5f, 0.3f, kClear, "the space");
    Expect(p, 0.65f, 0.3f, kBlue, "o with its bitmap");
    Expect(p, 0.71f, 0.3f, kClear, "o set back by its offset");
    Expect(p, 0.9f, 0.3f, kRed, "the last H");
    // Each glyph of a text takes the object's manipulators: two rows of "ii".
    for (float y : {0.7f, 0.8f}) {
        Expect(p, 0.1f, y, kGreen, "first i of a row");
        Expect(p, 0.3f, y, kGreen, "second i of a row");
    }
    Expect(p, 0.5f, 0.7f, kClear, "after the second i");
}

} // namespace
} // namespace korvane
