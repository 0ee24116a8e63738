// Text without a GL context: the byte-to-glyph table, the pen that lays a line out, and the
// fonts section as it is loaded and checked.
#include "draw/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/xml.h"
#include "load/loader.h"
#include "load/validation.h"
#include "model/checker.h"
#include "model/project.h"
#include "support/production.h"

namespace korvane {
namespace {

using test::Repeat;

// Every glyph with a mesh of its own, width 1 and offset 0.
Font UnitFont() {
    // Each mesh is set to g + 1, so no glyph starts with mesh 0; the case with a space that has no
    // mesh sets that zero itself.
    Font font;
    for (int g = 0; g < kGlyphCount; ++g) {
        font.meshes[g] = static_cast<uint16_t>(g + 1);
        font.widths[g] = 1.0f;
    }
    return font;
}

// Compares floats exactly, so expected pens are written with the same float steps the layout
// takes, such as 1.0f - 0.1f + 0.5f, and not as rounded decimals.
struct Placed {
    int glyph;
    float pen;
    bool operator==(const Placed& other) const { return glyph == other.glyph && pen == other.pen; }
};

// Lets gtest print each differing element when two vectors of placements fail to match.
std::ostream& operator<<(std::ostream& out, const Placed& placed) {
    return out << "glyph " << placed.glyph << " at " << placed.pen;
}

// Copies only the first layout.count entries, so the comparisons cover exactly the glyphs the
// layout placed and nothing after them.
std::vector<Placed> Layout(const Font& font, const std::string& text) {
    TextLayout layout;
    LayOutText(font, text.c_str(), layout);
    std::vector<Placed> placed;
    for (uint32_t n = 0; n < layout.count; ++n)
        placed.push_back({layout.glyphs[n].glyph, layout.glyphs[n].pen});
    return placed;
}

// The glyph a whole character (one or two bytes) stands for.
int GlyphOfCharacter(const char* character) {
    // A lead byte says nothing by itself: the glyph is taken from the second byte alone. That is
    // why 0xC3 0x91 and 0xC5 0x91 both give glyph 40. character[1] is read only in that case.
    const uint8_t glyph = GlyphOfByte(static_cast<uint8_t>(character[0]));
    if (glyph != kTwoByteLead)
        return glyph;
    return GlyphOfSecondByte(static_cast<uint8_t>(character[1]));
}

// Checks the round trip: the character listed for each glyph index must map back to that same
// index.
TEST(GlyphTableTest, EveryCharacterOfTheAlphabetFindsItsGlyph) {
    for (int g = 0; g < kGlyphCount; ++g)
        EXPECT_EQ(GlyphOfCharacter(kGlyphCharacters[g]), g) << kGlyphCharacters[g];
}

TEST(GlyphTableTest, OtherBytesHaveNoGlyph) {
    int glyphs = 0;
    // Counts the bytes that name a glyph on their own. The expected total is 67, which is 52
    // letters, 10 digits and 5 others.
    for (int byte = 0; byte < 256; ++byte)
        if (GlyphOfByte(static_cast<uint8_t>(byte)) < kGlyphCount)
            ++glyphs;
    EXPECT_EQ(glyphs, 52 + 10 + 5) << "letters, digits, space ! & / ?";
    // 0xC4 is not a lead byte, so "\xc4\x8d" is decided by its first byte alone and has no glyph.
    for (const char* skipped : {",", "-", ".", "\"", "\x7f", "\x80", "\xc4\x8d"})
        EXPECT_EQ(GlyphOfCharacter(skipped), kNoGlyph) << skipped;
    EXPECT_EQ(GlyphOfByte(0xC3), kTwoByteLead);
    EXPECT_EQ(GlyphOfByte(0xC5), kTwoByteLead);
    EXPECT_EQ(GlyphOfByte(0xC4), kNoGlyph);
}

// With unit widths and no offsets, each drawn glyph moves the pen by exactly 1. The pen is
// therefore the glyph's position among the drawn glyphs, and skipped bytes leave no gap.
TEST(TextLayoutTest, TheDefinedCases) {
    Font font = UnitFont();
    const struct {
        const char* name;
        std::string text;
        std::vector<Placed> expected;
    } unit_cases[] = {
        {"Hello with unit widths", "Hello", {{19, 0}, {10, 1}, {28, 2}, {28, 3}, {34, 4}}},
        {"o with double acute, 0xC5 0x91", "\xc5\x91", {{40, 0}}},
        {"0xC3 0x91 is the same glyph", "\xc3\x91", {{40, 0}}},
        {"comma and hyphen are skipped", "a,-b", {{0, 0}, {4, 1}}},
        {"an unknown second byte takes both bytes",
         "a\xc3\x80"
         "b",
         {{0, 0}, {4, 1}}},
        {"a lead byte at the end", "ab\xc5", {{0, 0}, {4, 1}}},
        {"an empty text", "", {}},
    };
    for (const auto& c : unit_cases)
        EXPECT_EQ(Layout(font, c.text), c.expected) << c.name;

    // A space without mesh, width 0.5 and offset 0.1, moves the pen by 0.4.
    font.meshes[kSpaceGlyph] = 0;
    font.widths[kSpaceGlyph] = 0.5f;
    font.offsets[kSpaceGlyph] = 0.1f;
    // Traced: 'a' is placed at 0 and moves the pen to 1. The space subtracts 0.1 and adds 0.5, so
    // 'b' lands at 1.4.
    EXPECT_EQ(Layout(font, "a b"), (std::vector<Placed>{{0, 0}, {4, 1.0f - 0.1f + 0.5f}}));

    // A letter with offset 0.2 is drawn 0.2 left of the pen and advances by its width only.
    font.offsets[0] = 0.2f;
    // Traced: 'b' at 0 moves the pen to 1. 'a' is drawn at 1 - 0.2 = 0.8 and then moves the pen to
    // 2, where the last 'b' is placed.
    EXPECT_EQ(Layout(font, "bab"), (std::vector<Placed>{{4, 0}, {0, 0.8f}, {4, 2}}));
}

TEST(TextLayoutTest, ReadsAtMostThirtyOneBytes) {
    // The 31 'a' bytes fill the limit exactly, so none of the trailing 'b' bytes is read, and the
    // last pen is 30.
    const std::string text = std::string(31, 'a') + "bbbb";
    const std::vector<Placed> placed = Layout(UnitFont(), text);
    ASSERT_EQ(placed.size(), 31u);
    EXPECT_EQ(placed.back().pen, 30.0f);
    // A two-byte sequence cut by the limit is not drawn.
    EXPECT_EQ(Layout(UnitFont(), std::string(30, 'a') + "\xc3\xa1").size(), 30u);
}

// A glyph slot element.
std::string Slot(int model, int material, int bitmap, float offset, float width) {
    // std::to_string prints floats with six decimals, so an offset of 0.4 reaches the parser as
    // "0.400000".
    return "<g model=\"" + std::to_string(model) + "\" material=\"" + std::to_string(material) +
           "\" bitmap=\"" + std::to_string(bitmap) + "\" offset=\"" + std::to_string(offset) +
           "\" width=\"" + std::to_string(width) + "\"/>";
}

// Writes 89 slots. Slot 40 gets model 40 % 3 = 1, material 40 % 5 = 0, bitmap 40 % 7 = 5 and
// offset 0.4, and slot 86 gets width 86.5. These are the values checked below, read from the first
// font at pool handle 1.
TEST(FontLoadingTest, ReadsTheEightySevenSlotsInOrder) {
    std::string slots;
    for (int g = 0; g < kGlyphCount + 2; ++g)
        slots += Slot(g % 3, g % 5, g % 7, 0.01f * g, 0.5f + g);
    auto root = ParseXml(("<font>" + slots + "</font>").c_str());
    auto project = CreateProject();
    int slot_checks = 0;
    EXPECT_EQ(LoadFontElement(*root->first_child, *project, [&] { ++slot_checks; }), "");
    EXPECT_EQ(slot_checks, kGlyphCount) << "slots past the 87th are not read";
    const Font& font = *PoolGet(project->fonts, 1);
    EXPECT_EQ(font.meshes[40], 1);
    EXPECT_EQ(font.materials[40], 0);
    EXPECT_EQ(font.bitmaps[40], 5u);
    EXPECT_FLOAT_EQ(font.offsets[40], 0.4f);
    EXPECT_FLOAT_EQ(font.widths[86], 86.5f);
    DestroyProject(std::move(project));
}

// A handle is accepted up to the count of its kind and rejected above it: ok uses 2, 1, 1 and
// passes. Zeros also pass, while -1 fails. Glyphs are numbered from 1 in messages, so the
// thirteenth slot is reported as glyph 13.
TEST(FontValidationTest, NamesTheGlyphAndWhatItLacks) {
    FontReferences references;
    references.mesh_files = 2;
    references.materials = 1;
    references.image_files = 1;
    const std::string ok = Slot(2, 1, 1, 0, 1);
    const std::string none = Slot(0, 0, 0, 0, 1);
    const struct {
        const char* name;
        std::string slots;
        std::vector<std::string> problems;
    } cases[] = {
        {"valid", Repeat(ok, 40) + Repeat(none, 47), {}},
        {"more slots than read", Repeat(ok, 88), {}},
        {"too few", Repeat(ok, 86), {"the font has 86 glyphs, 87 expected"}},
        {"no slots", "", {"the font has 0 glyphs, 87 expected"}},
        {"handles that name nothing",
         Repeat(ok, 12) + Slot(3, 2, 2, 0, 1) + Repeat(ok, 73) + Slot(-1, 0, 0, 0, 1),
         {"glyph 13 (é): mesh file 3 does not exist", "glyph 13 (é): material 2 does not exist",
          "glyph 13 (é): image file 2 does not exist",
          "glyph 87 (space): mesh file -1 does not exist"}},
        {"missing attribute",
         "<g model=\"0\" material=\"0\" offset=\"0\" width=\"0\"/>" + Repeat(ok, 86),
         {"glyph 1 (a): the attribute \"bitmap\" is missing"}},
    };
    for (const auto& c : cases) {
        auto root = ParseXml(("<font>" + c.slots + "</font>").c_str());
        std::vector<std::string> problems;
        // Each case is parsed on its own, and Checker adds its messages to that case's problems
        // vector.
        ValidateFontElement(*root->first_child, references, Checker(problems));
        EXPECT_EQ(problems, c.problems) << c.name;
    }
}

TEST(FontLoadingTest, TheFontsSectionIsCheckedAndLoaded) {
    test::DocumentSections s;
    s.fonts = "<font>" + Repeat(Slot(0, 0, 0, 0, 1), 87) + "</font><font>" +
              Repeat(Slot(0, 0, 0, 0, 1), 20) + "</font>";
    s.scenes = test::EmptyScene();
    s.tracks = test::TrackXml(test::LayerXml({}));
    auto root = ParseXml(test::BuildDocument(s).c_str());
    std::vector<std::string> problems;
    // Only the second font is short, so validation fails with one error, and that error numbers
    // the font from 1.
    EXPECT_FALSE(ValidateDocument(*root, "demo.xmlz", false, problems));
    EXPECT_EQ(problems,
              std::vector<std::string>{
                  "Error: demo.xmlz: fonts, font 2: the font has 20 glyphs, 87 expected."});

    // A single complete font loads, and its per-slot offset 0.25 survives into the pool.
    s.fonts = "<font>" + Repeat(Slot(0, 0, 0, 0.25f, 1), 87) + "</font>";
    auto project = CreateProject();
    LoadResult result = LoadProjectDocument(
        *project, nullptr, ParseXml(test::BuildDocument(s).c_str()), "demo.xmlz", {});
    ASSERT_EQ(result.status, LoadStatus::kLoaded) << result.error;
    ASSERT_EQ(project->fonts.count, 1);
    EXPECT_FLOAT_EQ(PoolGet(project->fonts, 1)->offsets[86], 0.25f);
    DestroyProject(std::move(project));
}

TEST(FontLoadingTest, ProgressIsCheckedAfterEverySlotAndCountedPerFont) {
    test::DocumentSections s;
    s.fonts = Repeat("<font>" + Repeat(Slot(0, 0, 0, 0, 1), 87) + "</font>", 2);
    s.scenes = test::EmptyScene();
    s.tracks = test::TrackXml(test::LayerXml({}));
    std::vector<uint32_t> percents;
    LoadOptions options;
    options.progress = [&](uint32_t percent) { percents.push_back(percent); };
    auto project = CreateProject();
    LoadResult result = LoadProjectDocument(
        *project, nullptr, ParseXml(test::BuildDocument(s).c_str()), "demo.xmlz", options);
    ASSERT_EQ(result.status, LoadStatus::kLoaded) << result.error;
    // Items: 2 fonts (174 slots), 1 scene, 1 track, and the layer's 9 camera values do not
    // count (they are children of a layer, not of a section): 2 + 1 + 1 = 4 in all. The
    // first font's slots see 0 fonts done, the second's 1 of 4.
    ASSERT_EQ(percents.size(), 2u * kGlyphCount + 2);
    // The first font's 87 slots fill indices 0 to 86, so index kGlyphCount is the first slot of
    // the second font, which reports 1 of 4 items done, that is 25.
    EXPECT_EQ(percents[0], 0u);
    EXPECT_EQ(percents[kGlyphCount], 25u);
    DestroyProject(std::move(project));
}

} // namespace
} // namespace korvane
