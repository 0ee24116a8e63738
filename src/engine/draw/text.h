// Text drawn from glyph meshes: fonts (87 glyph slots of mesh, material, bitmap and spacing),
// the table that turns the bytes of a text into glyphs and the pen that lays a line out along
// x. The scene walk draws a text object glyph by glyph as models shifted by the pen.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace korvane {

class Checker;
struct Project;
struct XmlNode;

// The alphabet: letters paired lower case (even) then upper case (odd), with the accented
// letters after their base letter, then ? ! the digits & / and the space.
constexpr int kGlyphCount = 87;
constexpr uint8_t kSpaceGlyph = 86;

// The alphabet in glyph order, as UTF-8, for the tools that make glyph meshes.
inline constexpr std::array<const char*, kGlyphCount> kGlyphCharacters = {
    "a", "A", "á", "Á", "b", "B", "c", "C", "d", "D", "e", "E", "é", "É", "f", "F", "g", "G",
    "h", "H", "i", "I", "í", "Í", "j", "J", "k", "K", "l", "L", "m", "M", "n", "N", "o", "O",
    "ó", "Ó", "ö", "Ö", "ő", "Ő", "p", "P", "q", "Q", "r", "R", "ř", "Ř", "s", "S", "t", "T",
    "u", "U", "ú", "Ú", "ü", "Ü", "ű", "Ű", "v", "V", "w", "W", "x", "X", "y", "Y", "z", "Z",
    "?", "!", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "&", "/", " ",
};

// One font of the project's font pool: per glyph its mesh (a mesh-file handle, 0 = none: the
// glyph only moves the pen), the material it is drawn with, its bitmap (an image-file
// handle bound to texture unit 0 after the material, 0 = none), how far it and the pen step
// back before it is drawn (offset) and how far the pen then advances (width).
struct Font {
    std::array<uint16_t, kGlyphCount> meshes{};
    std::array<uint16_t, kGlyphCount> materials{};
    std::array<uint32_t, kGlyphCount> bitmaps{};
    std::array<float, kGlyphCount> offsets{};
    std::array<float, kGlyphCount> widths{};
};

// What a byte of a text stands for: a glyph index, nothing, or the lead of a two-byte
// sequence whose second byte picks the glyph.
constexpr uint8_t kNoGlyph = 0xff;
constexpr uint8_t kTwoByteLead = 0xfe;

// The glyph (or kNoGlyph, or kTwoByteLead for 0xC3 and 0xC5) of a byte that starts a
// character.
uint8_t GlyphOfByte(uint8_t byte);
// The glyph of the second byte of a two-byte sequence, or kNoGlyph. The lead byte does not
// matter: 0xC3 0x91 is ő as 0xC5 0x91 is.
uint8_t GlyphOfSecondByte(uint8_t byte);

// One glyph of a laid-out text that has a mesh: where the pen stands when it is drawn.
struct PlacedGlyph {
    uint8_t glyph = 0;
    float pen = 0.0f;
};

// A text holds at most 31 bytes, so at most 31 glyphs.
constexpr size_t kMaxTextBytes = 31;
struct TextLayout {
    std::array<PlacedGlyph, kMaxTextBytes> glyphs{};
    uint32_t count = 0;
};

// Lays out a zero-terminated text of at most 31 bytes (bytes past them are not read) with a
// font: the pen starts at 0; each glyph steps it back by its offset; a glyph without a mesh
// then only advances it by its width, one with a mesh is drawn at the pen and advances it by
// offset + width. Bytes without a glyph leave it where it is.
void LayOutText(const Font& font, const char* text, TextLayout& layout);

// One item of the fonts section: the next font of the pool, its 87 glyph slots read from the
// element's first 87 children ("model", "material" and "bitmap" integers, "offset" and
// "width" reals). slot_done is called after each slot (the loading screen's progress check).
// Returns an error line, empty when it loaded.
std::string LoadFontElement(const XmlNode& element, Project& project,
                            const std::function<void()>& slot_done);

// The number of items of the sections a font's glyphs name.
struct FontReferences {
    uint32_t mesh_files = 0;
    uint32_t materials = 0;
    uint32_t image_files = 0;
};

// What a fonts item lacks for loading: 87 glyph slots, each with its five attributes, and
// handles that name items (0 means none). One line per problem at the font, those of a glyph
// naming the glyph ("glyph 12 (é): material 9 does not exist").
void ValidateFontElement(const XmlNode& element, const FontReferences& references,
                         const Checker& font);

} // namespace korvane
