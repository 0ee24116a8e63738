// A video's frame times and its sound track: frames at exact production times without
// drift, and the music placed as the player presents it (its offset, then 2048 sample
// frames of silence, then the music), whatever production time the video starts at.
#include <gtest/gtest.h>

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

} // namespace
