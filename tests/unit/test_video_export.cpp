// A video's frame times and its sound track: frames at exact production times without
// drift, and the music placed as the player presents it (its offset, then 2048 sample
// frames of silence, then the music), whatever production time the video starts at.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "korrender/video_export.h"

using namespace korvane::korrender;

namespace {

// A music whose every sample frame holds its own index (modulo 30000), plus one, on both
// channels, so that where a frame lands shows which music frame it is; 0 is silence.
struct CountingMusic {
    uint32_t next = 0;
    uint32_t calls = 0;
    void operator()(int16_t* destination, uint32_t frames) {
        ++calls;
        for (uint32_t i = 0; i < frames; ++i, ++next) {
            destination[2 * i] = static_cast<int16_t>(next % 30000 + 1);
            destination[2 * i + 1] = static_cast<int16_t>(next % 30000 + 1);
        }
    }
};

TEST(VideoFrameTimes, FramesAtExactTimesForWholeFramesBeforeTheEnd) {
    struct Case {
        uint32_t from, to, fps;
        size_t count;
        std::vector<std::pair<size_t, uint32_t>> frames; // index, time
    };
    const Case cases[] = {
        {0, 300, 25, 75, {{0, 0}, {1, 4}, {74, 296}}},
        {0, 100, 30, 30, {{1, 3}, {2, 6}, {3, 10}, {29, 96}}},
        {150, 300, 25, 37, {{0, 150}, {36, 294}}},
        // An hour at 60 frames per second lands on the same times as the first second.
        {0, 360000, 60, 216000, {{215999, 359998}, {60, 100}, {61, 101}}},
        {100, 100, 25, 0, {}},
        {0, 3, 25, 0, {}}, // shorter than one frame
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> times = VideoFrameTimes(c.from, c.to, c.fps);
        ASSERT_EQ(times.size(), c.count) << c.from << " to " << c.to << " at " << c.fps;
        for (auto [index, time] : c.frames)
            EXPECT_EQ(times[index], time)
                << "frame " << index << " of " << c.from << " to " << c.to << " at " << c.fps;
    }
    EXPECT_EQ(SoundFramesOfVideo(75, 25), 132300u);
    EXPECT_EQ(SoundFramesOfVideo(30, 30), 44100u);
    EXPECT_EQ(SoundFramesOfVideo(1, 60), 735u);
}

TEST(PlaceMusic, SilenceUntilTheOffsetAndTheLeadingSilenceThenTheMusicFromTheMatchingFrame) {
    struct Case {
        uint32_t offset, from;
        uint64_t frames;
        uint64_t first_music; // video sample frame where the music is first heard
        uint32_t music_frame; // the music's own frame heard there
    };
    const Case cases[] = {
        {0, 0, 3000, 2048, 0},
        {1000, 0, 50000, 44100 + 2048, 0},
        {1, 0, 3000, 44 + 2048, 0},          // 44.1 sample frames per millisecond, floored
        {1000, 100, 5000, 2048, 0},          // starting at 1 s: still the leading silence
        {1000, 200, 5000, 0, 88200 - 46148}, // starting inside the music
        {0, 50, 5000, 0, 22050 - 2048},
    };
    for (const Case& c : cases) {
        CountingMusic music;
        std::vector<int16_t> sound =
            PlaceMusic(c.offset, c.from, c.frames, [&](int16_t* d, uint32_t n) { music(d, n); });
        ASSERT_EQ(sound.size(), c.frames * 2);
        const std::string what =
            "offset " + std::to_string(c.offset) + " from " + std::to_string(c.from);
        for (uint64_t i = 0; i < c.first_music; ++i)
            ASSERT_EQ(sound[2 * i], 0) << what << ": frame " << i << " before the music";
        for (uint64_t i = c.first_music; i < c.frames; ++i) {
            const int16_t want =
                static_cast<int16_t>((c.music_frame + (i - c.first_music)) % 30000 + 1);
            ASSERT_EQ(sound[2 * i], want) << what << ": frame " << i;
            ASSERT_EQ(sound[2 * i + 1], want) << what << ": frame " << i;
        }
    }
}

TEST(PlaceMusic, AVideoThatEndsBeforeTheMusicReadsNone) {
    CountingMusic music;
    std::vector<int16_t> sound =
        PlaceMusic(10000, 0, 1000, [&](int16_t* d, uint32_t n) { music(d, n); });
    EXPECT_EQ(sound, std::vector<int16_t>(2000, 0));
    EXPECT_EQ(music.calls, 0u);
}

// The colours of BT.709's limited range, as every player decodes them: the primaries, white
// and black, each in a block of 2 x 2 pixels of a 4 x 4 picture, and a 2 x 2 picture of
// four colours whose chroma is their mean (grey). The same picture is given in both layouts
// the encoder takes: BGRA rows from the bottom (the window's read-back) and RGB rows from
// the top (a PNG's image).
TEST(ConvertToYuv420, Bt709LimitedRangeWithChromaFromTheMeanOfEachBlock) {
    using Rgb = std::array<uint8_t, 3>;
    struct Block {
        Rgb colour;
        int y, cb, cr;
    };
    // Red, green, blue, white, black, and a dark grey that rounds.
    const Block blocks[] = {{{255, 0, 0}, 63, 102, 240}, {{0, 255, 0}, 173, 42, 26},
                            {{0, 0, 255}, 32, 240, 118}, {{255, 255, 255}, 235, 128, 128},
                            {{0, 0, 0}, 16, 128, 128},   {{64, 64, 64}, 71, 128, 128}};
    struct Case {
        int width, height;
        std::vector<Rgb> pixels; // rows from the top
        std::vector<int> y, cb, cr;
    };
    std::vector<Case> cases;
    // Blocks side by side, two rows of three blocks: 6 x 4 pixels.
    Case grid{6, 4, std::vector<Rgb>(24), std::vector<int>(24), {}, {}};
    for (int b = 0; b < 6; ++b) {
        grid.cb.push_back(blocks[b].cb);
        grid.cr.push_back(blocks[b].cr);
        for (int i = 0; i < 4; ++i) {
            const int x = (b % 3) * 2 + i % 2, y = (b / 3) * 2 + i / 2;
            grid.pixels[y * 6 + x] = blocks[b].colour;
            grid.y[y * 6 + x] = blocks[b].y;
        }
    }
    cases.push_back(grid);
    cases.push_back({2,
                     2,
                     {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}},
                     {63, 173, 32, 235},
                     {128},
                     {128}});
    for (const Case& c : cases) {
        std::vector<uint8_t> rgb, bgra;
        for (int row = 0; row < c.height; ++row)
            for (int x = 0; x < c.width; ++x) {
                const Rgb& p = c.pixels[row * c.width + x];
                rgb.insert(rgb.end(), p.begin(), p.end());
                const Rgb& q = c.pixels[(c.height - 1 - row) * c.width + x];
                bgra.insert(bgra.end(), {q[2], q[1], q[0], 255});
            }
        for (auto [layout, pixels] : {std::pair{FramePixels::kRgbTopDown, &rgb},
                                      std::pair{FramePixels::kBgraBottomUp, &bgra}}) {
            const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) +
                                     (layout == FramePixels::kRgbTopDown ? " RGB" : " BGRA");
            std::vector<uint8_t> yuv(Yuv420Bytes(c.width, c.height), 0);
            ASSERT_EQ(yuv.size(), size_t(c.width * c.height * 3 / 2));
            ConvertToYuv420(pixels->data(), layout, c.width, c.height, yuv.data());
            const size_t luma = c.y.size(), chroma = c.cb.size();
            for (size_t i = 0; i < luma; ++i)
                EXPECT_EQ(yuv[i], c.y[i]) << what << ": luma of pixel " << i;
            for (size_t i = 0; i < chroma; ++i) {
                EXPECT_EQ(yuv[luma + i], c.cb[i]) << what << ": Cb of block " << i;
                EXPECT_EQ(yuv[luma + chroma + i], c.cr[i]) << what << ": Cr of block " << i;
            }
        }
    }
}

} // namespace
