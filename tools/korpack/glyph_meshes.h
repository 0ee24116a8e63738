// Glyph meshes for 3D text: the outline of a glyph from a TrueType font, its curves cut into
// short lines, filled by the GLU tessellator (so that counters stay open and accents stand
// apart) and extruded into a closed solid with outward normals.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <stb_truetype.h>

#include "mesh/mesh_data.h"

namespace korvane::korpack {

// The closed contours of a glyph in em units (y up, the pen at x = 0 on the baseline).
using Contour = std::vector<std::array<double, 2>>;
using Outline = std::vector<Contour>;

// A font file read for its glyphs: its bytes, which the font library's record points into.
struct FontFile {
    std::vector<uint8_t> bytes;
    stbtt_fontinfo info{};
    double em_scale = 0.0; // font units to em
};

// Reads the first font of the file's bytes (TrueType or OpenType outlines); false when the
// bytes are not a font.
bool OpenFontFile(FontFile& font);

// The glyph of a Unicode code point; 0 when the font has none for it.
int FindGlyph(const FontFile& font, uint32_t code_point);

// The advance of a glyph in em units.
double GlyphAdvance(const FontFile& font, int glyph);

// The glyph's outline with its quadratic and cubic curves cut into lines.
Outline GlyphOutline(const FontFile& font, int glyph);

// A glyph's mesh and where it sits: the mesh is centred on x = 0, so that a glyph turned by
// its object turns about its own middle, and the font element's offset puts it back in place.
struct GlyphMesh {
    MeshData mesh;
    double centre_x = 0.0; // em units: the middle of the outline's extent
};

// Fills the outline (non-zero winding) and extrudes it from z = +depth/2 (front, facing +z) to
// z = -depth/2: front and back faces, and side walls smooth along curves and sharp at corners.
// One set of texture coordinates, the em position (x, y). False, with the problem, when the
// tessellator refuses the outline or the mesh would need more than 65535 vertices; an outline
// without area gives an empty mesh.
bool ExtrudeOutline(const Outline& outline, double depth, GlyphMesh& glyph, std::string& problem);

} // namespace korvane::korpack
