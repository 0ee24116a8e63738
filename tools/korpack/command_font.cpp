// korpack font: the glyphs of a text alphabet from a TrueType font, as mesh files for a
// production folder, and the font element (with the mesh-file items it names) to paste into
// a document.
#include "command.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "data/compressed_document.h"
#include "draw/text.h"
#include "glyph_meshes.h"
#include "mesh/mesh_file.h"

namespace korvane::korpack {
namespace {

// The element is written into DIR beside the meshes, replacing any font.txt left there by an
// earlier run.
constexpr char kElementFile[] = "font.txt";
// Because 1 em of the font is 1 unit in the meshes, the default extrudes each glyph a fifth of an
// em deep.
constexpr double kDefaultDepth = 0.2;

// The glyph meshes are named by their place in the alphabet, which is the same for every
// font: glyph_00.mesh is "a", glyph_86.mesh would be the space.
std::string MeshName(int glyph) {
    // With %02d the index takes two digits, so glyph 5 becomes "glyph_05.mesh" and every index
    // below 100 sorts in alphabet order; 32 bytes leave room to spare.
    char name[32];
    std::snprintf(name, sizeof name, "glyph_%02d.mesh", glyph);
    return name;
}

// The code point of a character of the alphabet (one or two bytes of UTF-8).
uint32_t CodePoint(const char* character) {
    // Only one- and two-byte UTF-8 sequences are decoded, which is enough for this alphabet: "á"
    // is C3 A1, giving (0x03 << 6) | 0x21 = 0xE1.
    const auto* bytes = reinterpret_cast<const uint8_t*>(character);
    if (bytes[0] < 0x80)
        return bytes[0];
    return (uint32_t{bytes[0]} & 0x1f) << 6 | (bytes[1] & 0x3f);
}

// Each field keeps its default unless its option is given; an option given twice keeps its last
// value.
struct FontOptions {
    double depth = kDefaultDepth;
    // This is the handle of the first mesh-file item, and each later written mesh takes the next
    // handle.
    long first_model = 1;
    // The material is written on every glyph that has a mesh; glyphs without one get material 0.
    long material = 1;
};

// A number option's value: a whole positive number, or a positive real for the depth.
bool ParseOptions(const Arguments& arguments, FontOptions& options, std::string& problem) {
    // Arguments 0 and 1 are FONT and DIR, so options start at 2 and are read as name/value pairs.
    for (size_t n = 2; n < arguments.size(); n += 2) {
        const std::string& name = arguments[n];
        // A trailing name with no value after it is refused here, not read past the end.
        if (n + 1 >= arguments.size()) {
            problem = "the option " + name + " needs a value";
            return false;
        }
        const char* text = arguments[n + 1].c_str();
        char* end = nullptr;
        if (name == "--depth") {
            options.depth = std::strtod(text, &end);
            // A non-empty tail in `end`, as in "0.5mm", is refused; an empty value parses as 0 and
            // fails the `> 0` test, which also rejects NaN, while isfinite rejects "inf".
            if (*end != '\0' || !(options.depth > 0.0) || !std::isfinite(options.depth)) {
                problem = "the depth must be a positive number, not \"" + arguments[n + 1] + "\"";
                return false;
            }
            continue;
        }
        // Both handle options share one parse and range check through this pointer.
        long* value = name == "--first-model" ? &options.first_model
                      : name == "--material"  ? &options.material
                                              : nullptr;
        if (value == nullptr) {
            problem = "unknown option " + name;
            return false;
        }
        *value = std::strtol(text, &end, 10);
        // A value that overflows long is clamped by strtol and then fails the 65535 bound; "0" and
        // "" fail the lower bound.
        if (*end != '\0' || *value < 1 || *value > 65535) {
            problem = "the option " + name + " takes a handle from 1 to 65535, not \"" +
                      arguments[n + 1] + "\"";
            return false;
        }
    }
    return true;
}

// The mesh layout is compressed and then written over any existing file; `problem` takes the
// write's message even on success.
bool WriteMesh(const std::string& path, const MeshData& mesh, std::string& problem) {
    std::vector<uint8_t> layout = EncodeMeshFile(mesh);
    std::vector<uint8_t> framed;
    if (!CompressDocument(layout.data(), layout.size(), framed, problem))
        return false;
    PackageResult written = WriteFileReplacing(path, framed.data(), framed.size());
    problem = written.message;
    return written.ok();
}

int RunFont(const Arguments& arguments) {
    const std::string& font_path = arguments[0];
    const std::string& directory = arguments[1];
    FontOptions options;
    std::string problem;
    if (!ParseOptions(arguments, options, problem)) {
        std::fprintf(stderr, "korpack: %s\n", problem.c_str());
        return kUsageError;
    }
    FontFile font;
    if (!ReadInputFile(font_path, font.bytes))
        return kFailure;
    if (!OpenFontFile(font))
        return Fail(font_path, "not a TrueType or OpenType font");
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error)
        return Fail(directory, "cannot make the folder: " + error.message());

    const std::string font_name = BaseName(font_path);
    std::string mesh_items, glyph_items;
    // The handle advances only when a mesh is actually written, so glyphs without meshes use up no
    // handles.
    long next_model = options.first_model;
    for (int g = 0; g < kGlyphCount; ++g) {
        const char* character = kGlyphCharacters[g];
        // Index 0 is the font's missing glyph; when no glyph is found, its advance still sets the
        // width.
        const int glyph = FindGlyph(font, CodePoint(character));
        if (glyph == 0)
            std::fprintf(stderr,
                         "korpack: %s: no glyph for \"%s\" (U+%04X): it only moves the pen\n",
                         font_path.c_str(), character, CodePoint(character));
        GlyphMesh made;
        // Glyph 0 is never extruded. An empty outline, as for the space, succeeds with an empty
        // mesh.
        if (glyph != 0 && !ExtrudeOutline(GlyphOutline(font, glyph), options.depth, made, problem))
            return Fail(font_path, std::string("glyph \"") + character + "\": " + problem);
        const double width = GlyphAdvance(font, glyph);
        long model = 0;
        if (made.mesh.index_count > 0) {
            // The check comes before writing, so no file gets a handle past 65535. With N = 65500,
            // 36 meshes fit, and the 37th fails.
            if (next_model > 65535)
                return Fail(font_path, "the glyph meshes would need mesh-file handles past 65535");
            const std::string name = MeshName(g);
            if (!WriteMesh(directory + "/" + name, made.mesh, problem))
                return Fail(directory + "/" + name, problem);
            mesh_items += "    <mesh filename=\"" + name + "\"/> <!-- " +
                          std::to_string(next_model) + ": " + character + " -->\n";
            // The glyph's model is the handle just used; glyphs without a mesh keep model 0.
            model = next_model++;
        }
        // The mesh is centred on x = 0; the offset takes it back to where the font puts it.
        char slot[200];
        // The offset is minus the centre that ExtrudeOutline subtracted. The zero test avoids
        // printing "-0.00000". The space is labelled by name because the bare character would be
        // invisible in the comment.
        std::snprintf(slot, sizeof slot,
                      "      <glyph model=\"%ld\" material=\"%ld\" bitmap=\"0\" offset=\"%.5f\" "
                      "width=\"%.5f\"/> <!-- %s -->\n",
                      model, model != 0 ? options.material : 0L,
                      made.centre_x != 0.0 ? -made.centre_x : 0.0, width,
                      g == kSpaceGlyph ? "space" : character);
        glyph_items += slot;
    }

    char depth[32];
    // With %g the default prints as "0.2" rather than "0.200000".
    std::snprintf(depth, sizeof depth, "%g", options.depth);
    // If no mesh was written, the range reads N to N - 1.
    const std::string element =
        "<!-- The glyphs of " + font_name + " (1 em = 1 unit, " + depth +
        " deep), for the mesh-files section: handles " + std::to_string(options.first_model) +
        " to " + std::to_string(next_model - 1) + " -->\n" + mesh_items +
        "<!-- and for the fonts section: -->\n    <font>\n" + glyph_items + "    </font>\n";
    // font.txt is written only after every mesh, so a failure earlier leaves the folder without a
    // new element.
    PackageResult written =
        WriteFileReplacing(directory + "/" + kElementFile, element.data(), element.size());
    if (!written.ok())
        return FailMessage(written.message);
    return kSuccess;
}

} // namespace

// RunFont reads arguments 0 and 1 directly, and ParseOptions walks any further ones in pairs.
extern const CommandSpec kFontCommand = {
    "font",
    "FONT.ttf DIR [OPTIONS]",
    "make the glyph meshes of the text alphabet from FONT.ttf in DIR",
    "Writes one mesh file per glyph of the 87-glyph text alphabet (a A á Á b ... 9 & / and the\n"
    "space) that has an outline in the font: DIR/glyph_NN.mesh, NN its place in the alphabet.\n"
    "Outlines are filled, so counters and accents come out right, and extruded D deep\n"
    "(default 0.2); 1 em of the font is 1 unit, the baseline is y = 0, and each mesh is\n"
    "centred on x = 0. DIR/font.txt holds the mesh-file items (handles from N, default 1) and\n"
    "the font element with the offsets and widths from the font's metrics, every glyph drawn\n"
    "with the material M (default 1), ready to paste into a document. A character the font\n"
    "has no glyph for gets no mesh and the advance of the font's missing-glyph sign, and is\n"
    "named on standard error. DIR can be a production folder: 'build' packs the meshes.\n"
    "\nOptions: --depth D, --first-model N, --material M.\n",
    2,
    -1,
    RunFont,
};

} // namespace korvane::korpack
