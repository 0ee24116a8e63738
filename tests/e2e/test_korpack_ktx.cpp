// korpack ktx and korpack build --ktx: the KTX twins of images, ETC1 with a full mip chain,
// made for the images the OpenGL ES 2 player would otherwise decode and left out where ETC1
// cannot stand for the image.
#include <gtest/gtest.h>

#include <stb_image_write.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "data/package.h"
#include "support/frames.h"
#include "support/production.h"
#include "support/support.h"
#include "texture/ktx_twin.h"

namespace korvane {
namespace {

void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// An RGBA image of width x height, opaque or with one half-transparent pixel.
std::vector<uint8_t> RgbaPng(int width, int height, bool opaque) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 200);
    for (size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 255;
    if (!opaque)
        pixels[3] = 128;
    std::vector<uint8_t> bytes;
    stbi_write_png_to_func(Append, &bytes, width, height, 4, pixels.data(), width * 4);
    return bytes;
}

TEST(KorpackKtx, WritesATwinWithAFullChain) {
    test::TempDir dir;
    test::WriteFile(dir / "wall.png", test::QuartersPng(64));
    const test::RunResult run = test::RunKorpack(dir.path(), {"ktx", "wall.png", "wall.ktx"});
    ASSERT_EQ(run.exit_code, 0) << run.Describe();
    const std::vector<uint8_t> file = test::ReadFileBytes(dir / "wall.ktx");
    KtxTwin twin;
    ASSERT_EQ(ParseKtxTwin(file.data(), file.size(), twin), "");
    EXPECT_EQ(twin.width, 64u);
    EXPECT_EQ(twin.height, 64u);
    EXPECT_EQ(twin.levels, 7u);

    // An image that is not a rectangle of 4 x 4 blocks, and wider than high.
    test::WriteFile(dir / "strip.png", RgbaPng(10, 3, true));
    ASSERT_EQ(test::RunKorpack(dir.path(), {"ktx", "strip.png", "strip.ktx"}).exit_code, 0);
    const std::vector<uint8_t> strip = test::ReadFileBytes(dir / "strip.ktx");
    ASSERT_EQ(ParseKtxTwin(strip.data(), strip.size(), twin), "");
    EXPECT_EQ(twin.levels, 4u); // 10 x 3, 5 x 1, 2 x 1, 1 x 1

    const test::RunResult bad = test::RunKorpack(dir.path(), {"ktx", "wall.ktx", "x.ktx"});
    EXPECT_EQ(bad.exit_code, 1) << bad.Describe();
    EXPECT_NE(bad.err.find("korpack: wall.ktx: cannot be decoded"), std::string::npos)
        << bad.Describe();
}

// Twins of opaque images; none of an image with alpha, of a production's own mip levels, or
// where the folder keeps its own.
TEST(KorpackKtx, BuildPacksTwinsWhenAsked) {
    test::TempDir dir;
    const std::string folder = dir / "production";
    std::filesystem::create_directory(folder);
    test::WriteFile(folder + "/stone.png", test::QuartersPng(32));
    test::WriteFile(folder + "/stone_mm1.png", test::QuartersPng(16));
    test::WriteFile(folder + "/glass.png", RgbaPng(8, 8, false));
    test::WriteFile(folder + "/opaque.png", RgbaPng(8, 8, true));
    test::WriteFile(folder + "/own.png", test::QuartersPng(8));
    test::WriteFile(folder + "/own.ktx", "the author's own");

    auto entries = [&](const std::string& package) {
        std::vector<std::string> names;
        std::FILE* file = std::fopen(package.c_str(), "rb");
        std::vector<PackageEntry> index;
        EXPECT_TRUE(ReadPackageIndex(file, index).ok());
        std::fclose(file);
        for (const PackageEntry& entry : index)
            names.push_back(entry.name);
        return names;
    };
    ASSERT_EQ(test::RunKorpack(dir.path(), {"build", folder, dir / "plain.dpk"}).exit_code, 0);
    EXPECT_EQ(entries(dir / "plain.dpk"),
              (std::vector<std::string>{"glass.png", "opaque.png", "own.ktx", "own.png",
                                        "stone.png", "stone_mm1.png"}));
    const test::RunResult run =
        test::RunKorpack(dir.path(), {"build", "--ktx", folder, dir / "twins.dpk"});
    ASSERT_EQ(run.exit_code, 0) << run.Describe();
    EXPECT_EQ(entries(dir / "twins.dpk"),
              (std::vector<std::string>{"glass.png", "opaque.png", "own.ktx", "own.png",
                                        "stone.png", "stone_mm1.png", "opaque.ktx", "stone.ktx"}));
    EXPECT_EQ(test::RunKorpack(dir.path(), {"build", "--twins", folder, dir / "x.dpk"}).exit_code,
              2);
}

// korpack check refuses what the OpenGL ES 2 player would refuse, with the player's line
// (the player's own test asserts the same line); a .ktx that no document's image names is
// read by no player and passes.
TEST(KorpackKtx, CheckNamesADamagedTwin) {
    test::TempDir dir;
    test::DocumentSections s;
    s.image_files = "<image filename=\"wall.png\" texture_format=\"0\" texture_filter=\"1\"/>";
    s.scenes = test::EmptyScene();
    s.tracks = test::TrackXml(test::LayerXml({}));
    test::WriteFile(dir / "wall.png", test::QuartersPng(16));
    ASSERT_EQ(test::RunKorpack(dir.path(), {"ktx", "wall.png", "wall.ktx"}).exit_code, 0);
    std::vector<uint8_t> twin = test::ReadFileBytes(dir / "wall.ktx");
    test::WriteProductionPackage(dir / "good.dpk", test::BuildDocument(s), "",
                                 {{"wall.png", test::QuartersPng(16)}, {"wall.ktx", twin}});
    const test::RunResult good = test::RunKorpack(dir.path(), {"check", "good.dpk"});
    EXPECT_EQ(good.exit_code, 0) << good.Describe();

    twin.resize(60);
    test::WriteProductionPackage(dir / "bad.dpk", test::BuildDocument(s), "",
                                 {{"wall.png", test::QuartersPng(16)}, {"wall.ktx", twin}});
    const test::RunResult bad = test::RunKorpack(dir.path(), {"check", "bad.dpk"});
    EXPECT_EQ(bad.exit_code, 1) << bad.Describe();
    EXPECT_EQ(bad.err, "Error: demo.xmlz: image files, image file 1: wall.ktx is damaged: it is "
                       "60 bytes long, shorter than the 64-byte KTX header.\n")
        << bad.Describe();

    s.image_files.clear();
    test::WriteProductionPackage(dir / "stray.dpk", test::BuildDocument(s), "",
                                 {{"wall.png", test::QuartersPng(16)}, {"wall.ktx", twin}});
    const test::RunResult stray = test::RunKorpack(dir.path(), {"check", "stray.dpk"});
    EXPECT_EQ(stray.exit_code, 0) << stray.Describe();
}

} // namespace
} // namespace korvane
