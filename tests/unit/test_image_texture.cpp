// Image files and cube maps without a GL context: decoding PNG and JPEG entries with the
// channel conversions, the names of supplied mip levels, the mip levels computed by the
// integer box filters, the faces of a cube map brought to one form, and the document
// checks of both sections.
#include "texture/image_texture.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <memory>
#include <string>
#include <vector>

#include "data/xml.h"
#include "model/checker.h"
#include "texture/texture_upload.h"

namespace korvane {
namespace {

void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

std::vector<uint8_t> Png(int width, int height, int channels, const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> bytes;
    stbi_write_png_to_func(Append, &bytes, width, height, channels, pixels.data(),
                           width * channels);
    return bytes;
}

DecodedImage Image(uint32_t width, uint32_t height, uint32_t channels, uint8_t value = 0) {
    return {width, height, channels,
            std::vector<uint8_t>(static_cast<size_t>(width) * height * channels, value)};
}

TEST(DecodeImage, KeepsTheChannelCountButTurnsGreyWithAlphaIntoRgba) {
    const std::vector<uint8_t> grey = {10, 20, 30, 40, 50, 60};
    const std::vector<uint8_t> grey_alpha = {10, 200, 20, 100};
    const std::vector<uint8_t> rgb = {1, 2, 3, 4, 5, 6};
    const std::vector<uint8_t> rgba = {1, 2, 3, 4, 5, 6, 7, 8};
    const struct {
        std::vector<uint8_t> bytes;
        uint32_t width, height, channels;
        std::vector<uint8_t> pixels;
    } cases[] = {
        {Png(3, 2, 1, grey), 3, 2, 1, grey},
        {Png(2, 1, 2, grey_alpha), 2, 1, 4, {10, 10, 10, 200, 20, 20, 20, 100}},
        {Png(1, 2, 3, rgb), 1, 2, 3, rgb},
        {Png(2, 1, 4, rgba), 2, 1, 4, rgba},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        DecodedImage image;
        std::string reason;
        ASSERT_TRUE(DecodeImage(c.bytes.data(), c.bytes.size(), image, reason)) << reason;
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.channels, c.channels);
        EXPECT_EQ(image.pixels, c.pixels);
    }

    // JPEG: lossy, but its size and channels are exact.
    std::vector<uint8_t> jpeg;
    stbi_write_jpg_to_func(Append, &jpeg, 16, 8, 3, std::vector<uint8_t>(16 * 8 * 3, 99).data(),
                           90);
    DecodedImage image;
    std::string reason;
    ASSERT_TRUE(DecodeImage(jpeg.data(), jpeg.size(), image, reason)) << reason;
    EXPECT_EQ(image.width, 16u);
    EXPECT_EQ(image.height, 8u);
    EXPECT_EQ(image.channels, 3u);

    // Anything else is refused with the decoder's reason.
    const std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + 20);
    for (const std::vector<uint8_t>& bytes :
         {std::vector<uint8_t>{}, cut, std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a'}}) {
        EXPECT_FALSE(DecodeImage(bytes.data(), bytes.size(), image, reason));
        EXPECT_FALSE(reason.empty());
        EXPECT_TRUE(image.pixels.empty());
    }
}

// A PNG with a critical chunk the decoder does not know is refused with a reason that names
// the chunk; a name of any bytes (a line end, a zero first) still gives one printable line.
TEST(DecodeImage, ReasonIsOnePrintableLineWhateverTheChunkNameHolds) {
    const std::vector<uint8_t> png = Png(2, 2, 3, std::vector<uint8_t>(12, 5));
    const size_t after_header = 8 + 25; // signature, then the IHDR chunk
    for (const std::string& name : {std::string("\nAB\x01", 4), std::string("\0AB\x01", 4),
                                     std::string("QUUX")}) {
        SCOPED_TRACE(name);
        const uint8_t chunk[12] = {0, 0, 0, 0, uint8_t(name[0]), uint8_t(name[1]),
                                   uint8_t(name[2]), uint8_t(name[3]), 0, 0, 0, 0};
        std::vector<uint8_t> bytes = png;
        bytes.insert(bytes.begin() + after_header, chunk, chunk + 12);
        DecodedImage image;
        std::string reason;
        EXPECT_FALSE(DecodeImage(bytes.data(), bytes.size(), image, reason));
        EXPECT_FALSE(reason.empty());
        for (char c : reason)
            EXPECT_TRUE(c >= ' ' && c <= '~') << "reason: " << reason;
    }
}

// A damaged JPEG without its Huffman tables (the DHT segments cut out) decodes the same way
// every time, without reading outside the decoder's memory (the asan run would stop on it).
TEST(DecodeImage, JpegWithoutHuffmanTablesReadsNothingUndefined) {
    std::vector<uint8_t> jpeg;
    stbi_write_jpg_to_func(Append, &jpeg, 32, 16, 3, std::vector<uint8_t>(32 * 16 * 3, 77).data(),
                           90);
    std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + 2);
    for (size_t at = 2; at + 4 <= jpeg.size();) {
        const uint8_t marker = jpeg[at + 1];
        const size_t length = size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
        if (marker == 0xDA) { // the scan and everything after it
            cut.insert(cut.end(), jpeg.begin() + at, jpeg.end());
            break;
        }
        if (marker != 0xC4)
            cut.insert(cut.end(), jpeg.begin() + at, jpeg.begin() + at + 2 + length);
        at += 2 + length;
    }
    ASSERT_LT(cut.size(), jpeg.size());
    DecodedImage first, second;
    std::string reason;
    const bool decoded = DecodeImage(cut.data(), cut.size(), first, reason);
    EXPECT_EQ(DecodeImage(cut.data(), cut.size(), second, reason), decoded);
    EXPECT_EQ(first.pixels, second.pixels);
    if (decoded) {
        EXPECT_EQ(first.pixels.size(), size_t{32} * 16 * 3);
    }
}

// A Huffman table whose code counts add up to more than the 256 codes a table holds is
// refused before the decoder would write past its tables, wherever the table stands.
TEST(DecodeImage, JpegHuffmanTableOfMoreThan256CodesIsRefused) {
    std::vector<uint8_t> jpeg;
    stbi_write_jpg_to_func(Append, &jpeg, 16, 16, 3, std::vector<uint8_t>(16 * 16 * 3, 50).data(),
                           90);
    DecodedImage image;
    std::string reason;
    ASSERT_TRUE(DecodeImage(jpeg.data(), jpeg.size(), image, reason)) << reason;
    // A second DHT segment after the first, one table of 16 x 17 = 272 codes.
    std::vector<uint8_t> table = {0xFF, 0xC4, 0x01, 0x23, 0x00};
    table.insert(table.end(), 16, 17);
    table.resize(table.size() + 272, 0);
    table[2] = static_cast<uint8_t>((2 + 17 + 272) >> 8);
    table[3] = static_cast<uint8_t>((2 + 17 + 272) & 0xFF);
    size_t dht = 2;
    while (!(jpeg[dht] == 0xFF && jpeg[dht + 1] == 0xC4))
        dht += 2 + (size_t{jpeg[dht + 2]} << 8 | jpeg[dht + 3]);
    std::vector<uint8_t> damaged = jpeg;
    damaged.insert(damaged.begin() + static_cast<long>(dht), table.begin(), table.end());
    EXPECT_FALSE(DecodeImage(damaged.data(), damaged.size(), image, reason));
    EXPECT_EQ(reason, "bad DHT header");
    EXPECT_TRUE(image.pixels.empty());
    // Fill bytes before the start marker make no difference to the decoder, nor here.
    damaged.insert(damaged.begin(), 5, 0xFF);
    EXPECT_FALSE(DecodeImage(damaged.data(), damaged.size(), image, reason));
    EXPECT_EQ(reason, "bad DHT header");
}

// A PNG chunk whose length field claims more than the file holds is refused before anything
// is made room for; data after the end marker is no chunk and does not count.
TEST(DecodeImage, PngChunkLongerThanTheFileIsRefused) {
    const std::vector<uint8_t> png = Png(4, 4, 3, std::vector<uint8_t>(48, 9));
    DecodedImage image;
    std::string reason;
    std::vector<uint8_t> trailing = png;
    trailing.insert(trailing.end(), {0xFF, 0xFF, 0xFF, 0xFF, 'I', 'D', 'A', 'T'});
    EXPECT_TRUE(DecodeImage(trailing.data(), trailing.size(), image, reason)) << reason;

    const size_t idat = 8 + 25; // the first chunk after IHDR
    ASSERT_EQ(std::string(png.begin() + idat + 4, png.begin() + idat + 8), "IDAT");
    std::vector<uint8_t> damaged = png;
    damaged[idat] = 0x7F; // about two gigabytes
    EXPECT_FALSE(DecodeImage(damaged.data(), damaged.size(), image, reason));
    EXPECT_EQ(reason, "outofdata");
    EXPECT_TRUE(image.pixels.empty());
}

// Empty image data chunks carry nothing: before the first data, among the data or as the
// only data chunk, the picture is the one without them (or none, with a reason).
TEST(DecodeImage, EmptyPngDataChunksChangeNothing) {
    const std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const std::vector<uint8_t> png = Png(2, 2, 3, pixels);
    const size_t idat = 8 + 25; // the first chunk after IHDR
    ASSERT_EQ(std::string(png.begin() + idat + 4, png.begin() + idat + 8), "IDAT");
    const size_t after_idat = idat + 12 + (size_t{png[idat + 2]} << 8 | png[idat + 3]);
    const std::vector<uint8_t> empty = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
    const auto with_empty_at = [&](std::vector<size_t> places) {
        std::vector<uint8_t> bytes = png;
        for (auto place = places.rbegin(); place != places.rend(); ++place)
            bytes.insert(bytes.begin() + static_cast<long>(*place), empty.begin(), empty.end());
        return bytes;
    };
    for (const std::vector<size_t>& places :
         {std::vector<size_t>{idat}, {idat, idat}, {after_idat}, {idat, after_idat}}) {
        std::vector<uint8_t> bytes = with_empty_at(places);
        // What follows the end marker is kept as it was, and means nothing.
        if (places.size() == 2)
            bytes.insert(bytes.end(), {'-', '-', 'm', 'i', 'p', '-', '-'});
        DecodedImage image;
        std::string reason;
        ASSERT_TRUE(DecodeImage(bytes.data(), bytes.size(), image, reason)) << reason;
        EXPECT_EQ(image.pixels, pixels);
    }
    std::vector<uint8_t> no_data(png.begin(), png.begin() + static_cast<long>(idat));
    no_data.insert(no_data.end(), empty.begin(), empty.end());
    no_data.insert(no_data.end(), png.begin() + static_cast<long>(after_idat), png.end());
    DecodedImage image;
    std::string reason;
    EXPECT_FALSE(DecodeImage(no_data.data(), no_data.size(), image, reason));
    EXPECT_FALSE(reason.empty());
}

TEST(ConvertChannels, GreyFillsRedGreenAndBlueAndMissingAlphaIsOpaque) {
    DecodedImage grey{2, 1, 1, {7, 9}};
    ConvertChannels(grey, 3);
    EXPECT_EQ(grey.channels, 3u);
    EXPECT_EQ(grey.pixels, (std::vector<uint8_t>{7, 7, 7, 9, 9, 9}));
    DecodedImage rgb{1, 1, 3, {1, 2, 3}};
    ConvertChannels(rgb, 4);
    EXPECT_EQ(rgb.pixels, (std::vector<uint8_t>{1, 2, 3, 255}));
    DecodedImage rgba{1, 1, 4, {1, 2, 3, 4}};
    ConvertChannels(rgba, 3);
    EXPECT_EQ(rgba.pixels, (std::vector<uint8_t>{1, 2, 3}));
}

TEST(SuppliedLevelName, GoesBeforeTheLastFourCharacters) {
    EXPECT_EQ(SuppliedLevelName("wall.png", 1), "wall_mm1.png");
    EXPECT_EQ(SuppliedLevelName("wall.png", 2), "wall_mm2.png");
    EXPECT_EQ(SuppliedLevelName("rock.jpeg", 1), "rock._mm1jpeg");
    EXPECT_EQ(SuppliedLevelName(".png", 2), "_mm2.png");
    EXPECT_EQ(SuppliedLevelName("a.b", 1), "");
}

TEST(MipLevels, SizesHalveDownToOnePixelWhateverTheShape) {
    const struct {
        MipSize base;
        std::vector<MipSize> chain;
    } cases[] = {
        {{256, 256}, {{128, 128}, {64, 64}, {32, 32}, {16, 16}, {8, 8}, {4, 4}, {2, 2}, {1, 1}}},
        {{8, 2}, {{4, 1}, {2, 1}, {1, 1}}},
        {{1, 5}, {{1, 2}, {1, 1}}},
        {{5, 3}, {{2, 1}, {1, 1}}},
        {{1, 1}, {}},
    };
    for (const auto& c : cases) {
        std::vector<MipSize> chain;
        for (MipSize size = c.base; size.width > 1 || size.height > 1;)
            chain.push_back(size = NextMipSize(size.width, size.height));
        ASSERT_EQ(chain.size(), c.chain.size()) << c.base.width << " x " << c.base.height;
        for (size_t i = 0; i < chain.size(); ++i) {
            EXPECT_EQ(chain[i].width, c.chain[i].width);
            EXPECT_EQ(chain[i].height, c.chain[i].height);
        }
    }
}

TEST(MipLevels, BoxFiltersTruncate) {
    // 4 x 2 RGB to 2 x 1: one pixel high, so pairs in memory order, from the first row.
    const std::vector<uint8_t> four_by_two = {
        10, 0, 255, 11, 1, 254, 200, 3, 0, 201, 4, 1, // row 0
        90, 9, 9,   90, 9, 9,   90,  9, 9, 90,  9, 9, // row 1, not read
    };
    std::vector<uint8_t> level(2 * 1 * 3);
    ComputeMipLevel(four_by_two.data(), 4, 2, 1, 3, level.data());
    EXPECT_EQ(level, (std::vector<uint8_t>{10, 0, 254, 200, 3, 0}));

    // 4 x 4 grey to 2 x 2: 2 x 2 blocks.
    const std::vector<uint8_t> four_by_four = {
        0,   1,   10, 10, //
        2,   2,   10, 11, //
        255, 255, 3,  4,  //
        255, 254, 5,  6,  //
    };
    level.assign(4, 0);
    ComputeMipLevel(four_by_four.data(), 4, 2, 2, 1, level.data());
    EXPECT_EQ(level, (std::vector<uint8_t>{1, 10, 254, 4}));

    // 2 x 2 to 1 x 1: the first row's two pixels only.
    level.assign(1, 0);
    ComputeMipLevel(std::vector<uint8_t>{100, 51, 0, 0}.data(), 2, 1, 1, 1, level.data());
    EXPECT_EQ(level[0], 75);

    // 1 x 4 RGBA to 1 x 2: vertical pairs.
    const std::vector<uint8_t> column = {0,   0,   0,   0,   2,  4,  6,  9,
                                         100, 100, 100, 100, 50, 51, 52, 53};
    level.assign(2 * 4, 0);
    ComputeMipLevel(column.data(), 1, 1, 2, 4, level.data());
    EXPECT_EQ(level, (std::vector<uint8_t>{1, 2, 3, 4, 75, 75, 76, 76}));
}

TEST(UnifyCubeFaces, FacesTakeOneChannelCountAndMustBeSquareAndAlike) {
    std::array<DecodedImage, kCubeFaceCount> faces = {Image(4, 4, 1, 9), Image(4, 4, 3),
                                                      Image(4, 4, 3),    Image(4, 4, 1),
                                                      Image(4, 4, 3),    Image(4, 4, 3)};
    uint32_t channels = 0;
    EXPECT_EQ(UnifyCubeFaces(faces, channels), "");
    EXPECT_EQ(channels, 3u);
    for (const DecodedImage& face : faces)
        EXPECT_EQ(face.pixels.size(), 4u * 4 * 3);
    EXPECT_EQ(faces[0].pixels[2], 9);

    faces[4] = Image(4, 4, 4, 7);
    faces[5] = Image(4, 4, 1, 9);
    EXPECT_EQ(UnifyCubeFaces(faces, channels), "");
    EXPECT_EQ(channels, 4u);
    EXPECT_EQ(faces[5].pixels.size(), 4u * 4 * 4);
    EXPECT_EQ(std::vector<uint8_t>(faces[5].pixels.begin(), faces[5].pixels.begin() + 4),
              (std::vector<uint8_t>{9, 9, 9, 255}));

    faces[3] = Image(4, 2, 3);
    EXPECT_EQ(UnifyCubeFaces(faces, channels), "face yn is 4 x 2: cube faces must be square");
    faces[3] = Image(8, 8, 3);
    EXPECT_EQ(UnifyCubeFaces(faces, channels),
              "face yn is 8 x 8 and face xp 4 x 4: cube faces must all be one size");
}

std::vector<std::string> ValidateElement(const std::string& xml, bool cube) {
    auto root = ParseXml(xml.c_str());
    std::vector<std::string> problems;
    if (cube)
        ValidateCubeMapElement(*root->first_child, Checker(problems));
    else
        ValidateImageFileElement(*root->first_child, Checker(problems));
    return problems;
}

TEST(ImageChecks, AttributesAndFormatsOfBothSections) {
    const struct {
        std::string xml;
        bool cube;
        std::vector<std::string> problems;
    } cases[] = {
        {"<i filename=\"a.png\" texture_format=\"7\" texture_filter=\"9\"/>", false, {}},
        {"<i/>",
         false,
         {"the attribute \"filename\" is missing", "the attribute \"texture_format\" is missing",
          "the attribute \"texture_filter\" is missing"}},
        {"<i filename=\"png\" texture_format=\"8\" texture_filter=\"1\"/>",
         false,
         {"the filename \"png\" is shorter than 4 characters: it needs an extension such as .png",
          "texture_format 8 is not one of the texture formats 0 to 7"}},
        {"<c xp=\"a.png\" xn=\"\" yp=\"\" yn=\"\" zp=\"\" zn=\"\" texture_format=\"0\" "
         "texture_filter=\"0\"/>",
         true,
         {}},
        {"<c xp=\"a.png\" yp=\"\" yn=\"\" zp=\"\" texture_format=\"-1\" texture_filter=\"0\"/>",
         true,
         {"the attribute \"xn\" is missing", "the attribute \"zn\" is missing",
          "texture_format -1 is not one of the texture formats 0 to 7"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValidateElement(c.xml, c.cube), c.problems) << c.xml;
}

} // namespace
} // namespace korvane
