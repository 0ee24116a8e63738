// KTX twins without a GL context: the header fields and levels read from a twin, every kind
// of damage a twin from outside can carry named in one line, the unpack alignment of small
// twins, the twin's name, and the pixel layouts OpenGL ES 2 is given instead of the
// conversions desktop OpenGL makes itself.
#include "texture/ktx_twin.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "texture/image_texture.h"
#include "texture/texture_upload.h"

namespace korvane {
namespace {

// Levels of the sizes ETC1 data of a full chain of width x height takes, each filled with its
// level number.
std::vector<std::vector<uint8_t>> ChainLevels(uint32_t width, uint32_t height, uint32_t count) {
    std::vector<std::vector<uint8_t>> levels;
    for (uint32_t i = 0; i < count; ++i) {
        // Each level halves both sides and clamps at 1. For 16 x 8 the fifth level (i = 4) is 16
        // >> 4 = 1 by max(8 >> 4 = 0, 1) = 1.
        const uint32_t w = std::max<uint32_t>(width >> i, 1);
        const uint32_t h = std::max<uint32_t>(height >> i, 1);
        // Every byte of level i holds i + 1, never 0, so a read offset can be checked against the
        // level it should land on.
        levels.emplace_back(Etc1LevelBytes(w, h), static_cast<uint8_t>(i + 1));
    }
    return levels;
}

// Writes value little-endian with the lowest byte at at, so 0x01020304 becomes 04 03 02 01. The
// four bytes from at must already exist, because nothing here grows the vector.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

TEST(KtxTwin, ReadsTheHeaderAndEveryLevelOfAWrittenTwin) {
    const std::vector<uint8_t> file = WriteKtxTwin(16, 8, ChainLevels(16, 8, 5));
    KtxTwin twin;
    ASSERT_EQ(ParseKtxTwin(file.data(), file.size(), twin), "");
    EXPECT_EQ(twin.width, 16u);
    EXPECT_EQ(twin.height, 8u);
    EXPECT_EQ(twin.levels, 5u);
    EXPECT_EQ(twin.key_value_bytes, 0u);
    ASSERT_EQ(twin.level_data.size(), 5u);
    // 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1: a block row or column is never less than one.
    const uint32_t sizes[5] = {64, 16, 8, 8, 8};
    // Each level's data follows a 4-byte size field. Level 0's data starts 4 past the header, and
    // every later level starts 4 past the end of the one before, so level 1 starts at header + 4 +
    // 64 + 4.
    size_t offset = kKtxHeaderSize;
    for (uint32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE("level " + std::to_string(i));
        EXPECT_EQ(twin.level_data[i].size, sizes[i]);
        EXPECT_EQ(twin.level_data[i].offset, offset + 4);
        // The fill byte found there shows that the offset lands on the level's data, not on its
        // size field.
        EXPECT_EQ(file[twin.level_data[i].offset], i + 1);
        offset += 4 + sizes[i];
    }
    EXPECT_EQ(twin.level_data[3].width, 2u);
    EXPECT_EQ(twin.level_data[3].height, 1u);
    // After the last level, nothing is left over in the file.
    EXPECT_EQ(offset, file.size());
}

TEST(KtxTwin, SkipsKeyValueDataToTheFirstLevel) {
    std::vector<uint8_t> file = WriteKtxTwin(4, 4, ChainLevels(4, 4, 1));
    // Twelve filler bytes go between the header and the first size field, and the header's
    // key/value count is set to match. The first level's data then moves to header + 12 + 4.
    file.insert(file.begin() + kKtxHeaderSize, 12, 0x55);
    PutU32(file, kKtxKeyValueBytesOffset, 12);
    KtxTwin twin;
    ASSERT_EQ(ParseKtxTwin(file.data(), file.size(), twin), "");
    EXPECT_EQ(twin.key_value_bytes, 12u);
    EXPECT_EQ(twin.level_data[0].offset, kKtxHeaderSize + 12 + 4);
}

// Each damage a twin from outside may carry, and the line it is refused with.
TEST(KtxTwin, NamesEveryDamage) {
    // An 8 x 8 full chain of 4 levels, holding 32, 8, 8 and 8 bytes, each after its size field.
    const std::vector<uint8_t> good = WriteKtxTwin(8, 8, ChainLevels(8, 8, 4));
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* problem;
    };
    // In "level size past the end", the size field of level 0 sits right after the header.
    // "Truncated before a level's size" cuts 10 of the last level's 12 bytes (4 of size, 8 of
    // data), leaving half its size field, and is named the same way as a cut into its data.
    const Case cases[] = {
        {"empty", [](std::vector<uint8_t>& f) { f.clear(); },
         "it is 0 bytes long, shorter than the 64-byte KTX header"},
        {"truncated header", [](std::vector<uint8_t>& f) { f.resize(40); },
         "it is 40 bytes long, shorter than the 64-byte KTX header"},
        {"another identifier", [](std::vector<uint8_t>& f) { f[1] = 'X'; },
         "it does not start with the KTX 1.1 identifier"},
        {"big-endian", [](std::vector<uint8_t>& f) { PutU32(f, kKtxEndiannessOffset, 0x01020304); },
         "its byte order mark is 0x01020304, not 0x04030201"},
        {"not ETC1", [](std::vector<uint8_t>& f) { PutU32(f, kKtxInternalFormatOffset, 0x83F0); },
         "its format is 0x83f0, not ETC1 (0x8d64)"},
        {"no width", [](std::vector<uint8_t>& f) { PutU32(f, kKtxWidthOffset, 0); },
         "its size is 0 x 8"},
        {"zero levels", [](std::vector<uint8_t>& f) { PutU32(f, kKtxLevelsOffset, 0); },
         "it has no mipmap levels"},
        {"more levels than a chain",
         [](std::vector<uint8_t>& f) { PutU32(f, kKtxLevelsOffset, 5); },
         "it has 5 mipmap levels, more than the 4 of a full chain of 8 x 8"},
        {"more levels than the file",
         [](std::vector<uint8_t>& f) {
             // 16 x 16 allows 5 levels, so the level count passes. The first mismatch found is
             // level 0's 32 bytes against the 4 x 4 blocks of 8 bytes that 16 x 16 needs.
             PutU32(f, kKtxWidthOffset, 16);
             PutU32(f, kKtxHeightOffset, 16);
             PutU32(f, kKtxLevelsOffset, 5);
         },
         "mipmap level 0 holds 32 bytes, but ETC1 data of 16 x 16 takes 128"},
        {"key/value data past the end",
         [](std::vector<uint8_t>& f) { PutU32(f, kKtxKeyValueBytesOffset, 0xFFFFFFF0u); },
         "its 4294967280 bytes of key/value data run past the end of the file"},
        {"level size past the end",
         [](std::vector<uint8_t>& f) { PutU32(f, kKtxHeaderSize, 0xFFFFFFFFu); },
         "mipmap level 0 runs past the end of the file"},
        {"truncated in a level", [](std::vector<uint8_t>& f) { f.resize(f.size() - 3); },
         "mipmap level 3 runs past the end of the file"},
        {"truncated before a level's size",
         [](std::vector<uint8_t>& f) { f.resize(f.size() - 10); },
         "mipmap level 3 runs past the end of the file"},
        {"level size unlike the header's",
         [](std::vector<uint8_t>& f) { PutU32(f, kKtxHeaderSize, 16); },
         "mipmap level 0 holds 16 bytes, but ETC1 data of 8 x 8 takes 32"},
        {"height unlike the data", [](std::vector<uint8_t>& f) { PutU32(f, kKtxHeightOffset, 4); },
         "mipmap level 0 holds 32 bytes, but ETC1 data of 8 x 4 takes 16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages its own copy of the good file, so damage never carries over to the
        // next case.
        std::vector<uint8_t> file = good;
        c.damage(file);
        KtxTwin twin;
        // An empty string means the twin was taken; otherwise the one-line problem is compared
        // word for word.
        EXPECT_EQ(ParseKtxTwin(file.data(), file.size(), twin), c.problem);
    }
}

TEST(KtxTwin, FewerLevelsThanAFullChainAreTaken) {
    // A single level is accepted, although 64 x 64 allows 7 (64, 32, 16, 8, 4, 2 and 1).
    const std::vector<uint8_t> file = WriteKtxTwin(64, 64, ChainLevels(64, 64, 1));
    KtxTwin twin;
    ASSERT_EQ(ParseKtxTwin(file.data(), file.size(), twin), "");
    EXPECT_EQ(twin.levels, 1u);
    EXPECT_EQ(FullChainLevels(64, 64), 7u);
    // The longer side sets the chain: the side of 2 reaches 1 and stays there while 64 keeps
    // halving.
    EXPECT_EQ(FullChainLevels(64, 2), 7u);
    EXPECT_EQ(FullChainLevels(1, 1), 1u);
}

TEST(KtxTwin, EncodedSizesAreWholeBlocks) {
    // ETC1 stores 4 x 4 blocks of 8 bytes, and a level takes whole blocks. 1 x 1 and 4 x 4 are one
    // block, 5 x 4 is two, and 256 x 256 is 64 x 64 blocks, or 32768 bytes.
    EXPECT_EQ(Etc1LevelBytes(1, 1), 8u);
    EXPECT_EQ(Etc1LevelBytes(4, 4), 8u);
    EXPECT_EQ(Etc1LevelBytes(5, 4), 16u);
    EXPECT_EQ(Etc1LevelBytes(256, 256), 32768u);
}

// Below 4 pixels a side the smaller side sets the alignment, except 3, which GL does not take.
TEST(KtxTwin, SmallTwinsUploadWithTheirOwnAlignment) {
    EXPECT_EQ(KtxUnpackAlignment(2, 2), 2);
    EXPECT_EQ(KtxUnpackAlignment(64, 2), 2);
    EXPECT_EQ(KtxUnpackAlignment(1, 8), 1);
    // 3 x 3 falls back to 1 because GL's unpack alignment takes only 1, 2, 4 or 8.
    EXPECT_EQ(KtxUnpackAlignment(3, 3), 1);
    // From 4 pixels a side on, the result is 0 rather than an alignment.
    EXPECT_EQ(KtxUnpackAlignment(4, 4), 0);
    EXPECT_EQ(KtxUnpackAlignment(256, 128), 0);
}

TEST(KtxTwin, TheTwinOfAnImageReplacesItsLastThreeCharacters) {
    EXPECT_EQ(KtxTwinName("stone.png"), "stone.ktx");
    EXPECT_EQ(KtxTwinName("sky_xp.jpg"), "sky_xp.ktx");
    // A name of exactly three characters is replaced whole, and one shorter, such as "ab", gives
    // an empty name.
    EXPECT_EQ(KtxTwinName("png"), "ktx");
    EXPECT_EQ(KtxTwinName("ab"), "");
}

// GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA.
constexpr uint32_t kL = 0x1909, kLa = 0x190A, kRgb = 0x1907, kRgba = 0x1908;

TEST(ConvertPixelLayout, FollowsTheDesktopConversions) {
    // Each layout holds two pixels, and the 2 passed to the conversion is that pixel count.
    const std::vector<uint8_t> rgb = {10, 20, 30, 40, 50, 60};
    const std::vector<uint8_t> rgba = {10, 20, 30, 128, 40, 50, 60, 255};
    const std::vector<uint8_t> grey = {7, 9};
    struct Case {
        const std::vector<uint8_t>* in;
        uint32_t from, to;
        std::vector<uint8_t> out;
    };
    // Going to luminance keeps the red channel, not an average, giving 10 and 40 from the RGB
    // pixels. An added alpha is 255, and RGBA to LA keeps red with the pixel's own alpha.
    // Luminance to colour repeats the grey in each channel, and an unknown target layout gives an
    // empty vector.
    const Case cases[] = {
        {&rgb, kRgb, kRgba, {10, 20, 30, 255, 40, 50, 60, 255}},
        {&rgb, kRgb, kL, {10, 40}},
        {&rgb, kRgb, kLa, {10, 255, 40, 255}},
        {&rgba, kRgba, kRgb, {10, 20, 30, 40, 50, 60}},
        {&rgba, kRgba, kLa, {10, 128, 40, 255}},
        {&grey, kL, kRgb, {7, 7, 7, 9, 9, 9}},
        {&grey, kL, kRgba, {7, 7, 7, 255, 9, 9, 9, 255}},
        {&grey, kL, 0x84ED, {}}, // not a plain layout
    };
    for (const Case& c : cases) {
        // The trace names the two layouts by their decimal values.
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        EXPECT_EQ(ConvertPixelLayout(c.in->data(), 2, c.from, c.to), c.out);
    }
}

} // namespace
} // namespace korvane
