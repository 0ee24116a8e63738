// korrender's PNG files are byte for byte the ones stb_image_write makes of the same image:
// its own encoder is compared with stb_image_write's on images that reach every filter, long
// and short matches, full hash chains, matches at the edge of the window and stored blocks.
#include "korrender/frame_images.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstdint>
#include <vector>

namespace korvane::korrender {
namespace {

void Append(void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(context);
    bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

std::vector<uint8_t> StbPng(const RgbImage& image) {
    std::vector<uint8_t> bytes;
    stbi_write_png_to_func(Append, &bytes, image.width, image.height, 3, image.pixels.data(),
                           image.width * 3);
    return bytes;
}

RgbImage MakeImage(int width, int height, uint32_t (*pixel)(int x, int y, uint32_t& seed)) {
    RgbImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<size_t>(width) * height * 3);
    uint32_t seed = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t rgb = pixel(x, y, seed);
            uint8_t* p = &image.pixels[(static_cast<size_t>(y) * width + x) * 3];
            p[0] = static_cast<uint8_t>(rgb);
            p[1] = static_cast<uint8_t>(rgb >> 8);
            p[2] = static_cast<uint8_t>(rgb >> 16);
        }
    return image;
}

uint32_t Next(uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
}

TEST(PngEncoding, MatchesStbImageWriteByteForByte) {
    const struct {
        const char* name;
        int width, height;
        uint32_t (*pixel)(int, int, uint32_t&);
    } cases[] = {
        {"one pixel", 1, 1, [](int, int, uint32_t&) -> uint32_t { return 0x123456; }},
        {"a column", 1, 40, [](int, int y, uint32_t&) -> uint32_t { return y * 0x030507u; }},
        {"flat", 300, 200, [](int, int, uint32_t&) -> uint32_t { return 0x202020; }},
        {"noise: stored blocks", 257, 131, [](int, int, uint32_t& s) { return Next(s); }},
        {"gradients", 640, 360,
         [](int x, int y, uint32_t&) -> uint32_t {
             return static_cast<uint32_t>(x & 255) | static_cast<uint32_t>((y * 3) & 255) << 8 |
                    static_cast<uint32_t>((x + y) & 255) << 16;
         }},
        {"picture: flat areas, edges, speckles", 1280, 720,
         [](int x, int y, uint32_t& s) -> uint32_t {
             if ((x / 40 + y / 30) % 5 == 0)
                 return Next(s) & 0x0f0f0f;
             if ((x - 640) * (x - 640) + (y - 360) * (y - 360) < 200 * 200)
                 return static_cast<uint32_t>(x * 7 + y) & 0xffffff;
             return y < 360 ? 0x102030u : 0x405060u;
         }},
        {"a pattern repeating near the window's length", 1000, 100,
         [](int x, int y, uint32_t&) -> uint32_t {
             const int period = 10923; // 32769 bytes of 3-byte pixels, 3001 per row plus filter
             const int k = (y * 1000 + x) % period;
             return static_cast<uint32_t>(k * 2654435761u) >> 8;
         }},
    };
    for (const auto& c : cases) {
        const RgbImage image = MakeImage(c.width, c.height, c.pixel);
        const std::vector<uint8_t> want = StbPng(image);
        const std::vector<uint8_t>& got = EncodePng(image);
        ASSERT_EQ(got.size(), want.size()) << c.name;
        EXPECT_TRUE(got == want) << c.name;
    }
}

} // namespace
} // namespace korvane::korrender
