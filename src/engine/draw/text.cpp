#include "draw/text.h"

#include "data/xml.h"
#include "model/checker.h"
#include "model/document.h"
#include "model/project.h"

namespace korvane {

namespace {

constexpr char kTooManyFonts[] = "more fonts than the pool holds";
constexpr char kTooFewGlyphs[] = "the font has %u glyphs, %u expected";

constexpr uint8_t kDigitZeroGlyph = 74;

// The one-byte characters: the letters by their place in the alphabet, then the signs and
// digits; 0xC3 and 0xC5 lead the two-byte sequences of the accented letters.
constexpr std::array<uint8_t, 256> MakeByteTable() {
    std::array<uint8_t, 256> table{};
    for (uint8_t& glyph : table)
        glyph = kNoGlyph;
    // Letters before each base letter's place: a 0, b 4 (after á, Á), ...
    constexpr uint8_t kLetterGlyphs[26] = {0,  4,  6,  8,  10, 14, 16, 18, 20, 24, 26, 28, 30,
                                           32, 34, 42, 44, 46, 50, 52, 54, 62, 64, 66, 68, 70};
    for (int letter = 0; letter < 26; ++letter) {
        table['a' + letter] = kLetterGlyphs[letter];
        table['A' + letter] = static_cast<uint8_t>(kLetterGlyphs[letter] + 1);
    }
    table[' '] = kSpaceGlyph;
    table['!'] = 73;
    table['&'] = 84;
    table['/'] = 85;
    table['?'] = 72;
    for (int digit = 0; digit < 10; ++digit)
        table['0' + digit] = static_cast<uint8_t>(kDigitZeroGlyph + digit);
    table[0xC3] = kTwoByteLead;
    table[0xC5] = kTwoByteLead;
    return table;
}
constexpr std::array<uint8_t, 256> kByteGlyphs = MakeByteTable();

// Second bytes of the two-byte sequences and their glyphs (the UTF-8 continuation bytes of
// Á É Í Ő ő Ó Ö Ř ř Ú Ü á é í Ű ű ó ö ú ü).
constexpr std::array<std::pair<uint8_t, uint8_t>, 20> kSecondByteGlyphs = {{
    {0x81, 3},  {0x89, 13}, {0x8D, 23}, {0x90, 41}, {0x91, 40}, {0x93, 37}, {0x96, 39},
    {0x98, 49}, {0x99, 48}, {0x9A, 57}, {0x9C, 59}, {0xA1, 2},  {0xA9, 12}, {0xAD, 22},
    {0xB0, 61}, {0xB1, 60}, {0xB3, 36}, {0xB6, 38}, {0xBA, 56}, {0xBC, 58},
}};

constexpr std::array<uint8_t, 256> MakeSecondByteTable() {
    std::array<uint8_t, 256> table{};
    for (uint8_t& glyph : table)
        glyph = kNoGlyph;
    for (const auto& [byte, glyph] : kSecondByteGlyphs)
        table[byte] = glyph;
    return table;
}
constexpr std::array<uint8_t, 256> kSecondByteTable = MakeSecondByteTable();

// The glyph attributes as problem lines and the loader name them.
constexpr const char* kGlyphAttributes[] = {"model", "material", "bitmap", "offset", "width"};

long long IntegerOf(const XmlNode& element, const char* name) {
    return ReadDocumentInteger(GetXmlAttribute(element, name));
}

// A handle field as the document gives it; a number the field cannot hold names none (the
// check refuses documents that hold one).
template <typename Handle> Handle HandleOf(long long value) {
    return value > 0 && static_cast<unsigned long long>(value) <= Handle(~Handle(0))
               ? static_cast<Handle>(value)
               : Handle(0);
}

} // namespace

uint8_t GlyphOfByte(uint8_t byte) {
    return kByteGlyphs[byte];
}

uint8_t GlyphOfSecondByte(uint8_t byte) {
    return kSecondByteTable[byte];
}

void LayOutText(const Font& font, const char* text, TextLayout& layout) {
    layout.count = 0;
    float pen = 0.0f;
    size_t n = 0;
    while (n < kMaxTextBytes && text[n] != '\0') {
        uint8_t glyph = GlyphOfByte(static_cast<uint8_t>(text[n++]));
        if (glyph == kTwoByteLead) {
            // A lead byte at the very end has no second byte to read.
            if (n >= kMaxTextBytes || text[n] == '\0')
                break;
            glyph = GlyphOfSecondByte(static_cast<uint8_t>(text[n++]));
        }
        if (glyph == kNoGlyph)
            continue;
        pen -= font.offsets[glyph];
        if (font.meshes[glyph] == 0) {
            pen += font.widths[glyph];
            continue;
        }
        layout.glyphs[layout.count++] = PlacedGlyph{glyph, pen};
        pen += font.offsets[glyph] + font.widths[glyph];
    }
}

std::string LoadFontElement(const XmlNode& element, Project& project,
                            const std::function<void()>& slot_done) {
    Font* font = PoolGet(project.fonts, PoolAdd(project.fonts));
    if (font == nullptr)
        return kTooManyFonts;
    const XmlNode* slot = element.first_child.get();
    for (int g = 0; g < kGlyphCount && slot != nullptr; ++g, slot = slot->next_sibling.get()) {
        font->meshes[g] = HandleOf<uint16_t>(IntegerOf(*slot, "model"));
        font->materials[g] = HandleOf<uint16_t>(IntegerOf(*slot, "material"));
        font->bitmaps[g] = HandleOf<uint32_t>(IntegerOf(*slot, "bitmap"));
        font->offsets[g] = ReadDocumentReal(GetXmlAttribute(*slot, "offset"));
        font->widths[g] = ReadDocumentReal(GetXmlAttribute(*slot, "width"));
        if (slot_done)
            slot_done();
    }
    return std::string();
}

void ValidateFontElement(const XmlNode& element, const FontReferences& references,
                         const Checker& font) {
    const uint32_t slots = CountXmlChildren(element);
    if (slots < static_cast<uint32_t>(kGlyphCount))
        font.Report(FormatProblem(kTooFewGlyphs, slots, static_cast<unsigned>(kGlyphCount)));

    const struct {
        const char* attribute;
        const char* kind;
        uint32_t count;
    } handles[] = {{"model", "mesh file", references.mesh_files},
                   {"material", "material", references.materials},
                   {"bitmap", "image file", references.image_files}};
    const XmlNode* slot = element.first_child.get();
    for (int g = 0; g < kGlyphCount && slot != nullptr; ++g, slot = slot->next_sibling.get()) {
        const Checker glyph =
            font.Property("glyph " + std::to_string(g + 1) + " (" +
                              (g == kSpaceGlyph ? "space" : kGlyphCharacters[g]) + ")",
                          *slot);
        for (const char* attribute : kGlyphAttributes)
            glyph.Require(*slot, attribute);
        for (const auto& handle : handles)
            glyph.CheckHandle(GetXmlAttribute(*slot, handle.attribute), handle.kind, handle.count,
                              true);
    }
}

} // namespace korvane
