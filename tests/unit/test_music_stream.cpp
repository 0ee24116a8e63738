// Music files into 44100 Hz stereo: tones encoded by oggenc at several rates and channel
// counts must come out at the right pitch and length, then silence; bytes that are no
// music must be refused with a reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "player/music_stream.h"
#include "support/sound.h"
#include "support/support.h"

using namespace korvane;
using namespace korvane::test;

namespace {

constexpr double kToneFrequency = 440.0;
constexpr double kToneSeconds = 2.0;

// The bytes of a two-second 440 Hz tone, encoded once per rate and channel count.
const std::vector<uint8_t>& ToneOgg(uint32_t rate, uint32_t channels) {
    static TempDir dir;
    static std::map<std::pair<uint32_t, uint32_t>, std::vector<uint8_t>> made;
    auto key = std::make_pair(rate, channels);
    auto found = made.find(key);
    if (found != made.end())
        return found->second;
    std::string path =
        dir / ("tone_" + std::to_string(rate) + "_" + std::to_string(channels) + ".ogg");
    std::string failure = EncodeOgg(path, rate, channels,
                                    ToneSamples(rate, channels, kToneFrequency, kToneSeconds, 0.3));
    EXPECT_EQ(failure, "");
    return made[key] = ReadFileBytes(path);
}

// Everything a stream gives for `seconds` at 44100 Hz, read in pieces of a decode step.
std::vector<int16_t> ReadSeconds(MusicStream& stream, double seconds, uint32_t* music = nullptr) {
    std::vector<int16_t> out(static_cast<size_t>(seconds * kMusicSampleRate) * 2);
    uint32_t total = 0;
    for (size_t at = 0; at < out.size() / 2; at += 4096) {
        uint32_t frames = static_cast<uint32_t>(std::min<size_t>(4096, out.size() / 2 - at));
        total += ReadMusicFrames(stream, out.data() + at * 2, frames);
    }
    if (music)
        *music = total;
    return out;
}

} // namespace

TEST(MusicStream, EveryRateAndChannelCountComesOutAt44100HzStereo) {
    struct Case {
        uint32_t rate, channels;
    };
    const Case cases[] = {{44100, 2}, {44100, 1}, {22050, 1}, {48000, 2}, {32000, 3}, {11025, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels");
        MusicOpening opening = OpenMusicStream(ToneOgg(c.rate, c.channels));
        ASSERT_TRUE(opening.stream) << opening.problem;
        EXPECT_EQ(GetMusicStreamInfo(*opening.stream).sample_rate, c.rate);
        EXPECT_EQ(GetMusicStreamInfo(*opening.stream).channels, c.channels);
        uint32_t music = 0;
        std::vector<int16_t> out = ReadSeconds(*opening.stream, 3.0, &music);
        // Two seconds of music, give or take the encoder's and the filter's edges.
        EXPECT_NEAR(music, kToneSeconds * kMusicSampleRate, 0.01 * kMusicSampleRate);
        for (uint32_t channel = 0; channel < 2; ++channel) {
            std::vector<int16_t> mono = ChannelOf(out, 2, channel);
            EXPECT_NEAR(MeasuredFrequency(mono, kMusicSampleRate, 4410, 83790), kToneFrequency, 0.5)
                << "channel " << channel;
            EXPECT_GT(Rms(mono, 4410, 83790), 3000.0) << "channel " << channel;
            size_t end = EndOfLoud(mono, 0);
            EXPECT_NEAR(static_cast<double>(end), kToneSeconds * kMusicSampleRate,
                        0.02 * kMusicSampleRate)
                << "channel " << channel << ": silence from the end of the music on";
        }
    }
}

TEST(MusicStream, BytesThatAreNoMusicAreRefusedWithAReason) {
    std::vector<uint8_t> ogg = ToneOgg(44100, 2);
    std::vector<uint8_t> header_only(ogg.begin(), ogg.begin() + 30);
    std::vector<uint8_t> ogg_then_noise = {'O', 'g', 'g', 'S'};
    for (int i = 0; i < 5000; ++i)
        ogg_then_noise.push_back(static_cast<uint8_t>(i * 7919 % 251));
    // The comment header's count of comments, made absurd: the decoder would allocate by
    // it, overflow the size and write past the allocation.
    std::vector<uint8_t> absurd_comments = ogg;
    const uint8_t comment_start[] = {3, 'v', 'o', 'r', 'b', 'i', 's'};
    auto comment = std::search(absurd_comments.begin(), absurd_comments.end(),
                               std::begin(comment_start), std::end(comment_start));
    ASSERT_NE(comment, absurd_comments.end());
    size_t vendor_length = comment[7] | comment[8] << 8 | comment[9] << 16 | comment[10] << 24;
    auto count = comment + 11 + vendor_length;
    count[0] = 0x01, count[1] = 0x00, count[2] = 0x00, count[3] = 0x20;
    // The first codebook made as large as its fields allow: 65535 dimensions of 16777215
    // entries, a product the decoder's sizes cannot hold.
    std::vector<uint8_t> huge_codebook = ogg;
    const uint8_t setup_start[] = {5, 'v', 'o', 'r', 'b', 'i', 's'};
    auto setup = std::search(huge_codebook.begin(), huge_codebook.end(), std::begin(setup_start),
                             std::end(setup_start));
    ASSERT_NE(setup, huge_codebook.end());
    ASSERT_EQ(setup[8], 0x42) << "the codebook's sync pattern follows its count";
    std::fill(setup + 11, setup + 16, 0xFF);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string problem;
    };
    const std::vector<Case> cases = {
        {"empty", {}, "it is empty"},
        {"two bytes", {'O', 'g'}, "it does not start with \"Ogg\""},
        {"a WAV file", {'R', 'I', 'F', 'F', 0, 0, 0, 0}, "it does not start with \"Ogg\""},
        {"Ogg and noise", ogg_then_noise, "the Ogg Vorbis decoder cannot read it"},
        {"only the first page's start", header_only,
         "the Ogg Vorbis decoder cannot read it (it ends too early)"},
        {"a comment count beyond its header", absurd_comments,
         "the Ogg Vorbis decoder cannot read it (its Vorbis headers are damaged)"},
        {"a codebook beyond the decoder's sizes", huge_codebook,
         "the Ogg Vorbis decoder cannot read it (its Vorbis headers are damaged)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MusicOpening opening = OpenMusicStream(c.bytes);
        EXPECT_FALSE(opening.stream);
        EXPECT_EQ(opening.problem.substr(0, c.problem.size()), c.problem);
    }
}

TEST(MusicStream, DamagedMusicPlaysWhatDecodesThenSilence) {
    std::vector<uint8_t> ogg = ToneOgg(22050, 1);
    // The headers take the first 3.4 KB; the two seconds of audio about 2.6 KB after them.
    ASSERT_GT(ogg.size(), 5000u);
    std::vector<uint8_t> truncated(ogg.begin(), ogg.end() - 1200);
    std::vector<uint8_t> scribbled = ogg;
    for (size_t i = scribbled.size() - 1500; i < scribbled.size() - 1200; ++i)
        scribbled[i] ^= 0x5A;
    for (const auto& bytes : {truncated, scribbled}) {
        MusicOpening opening = OpenMusicStream(bytes);
        ASSERT_TRUE(opening.stream) << opening.problem;
        uint32_t music = 0;
        std::vector<int16_t> out = ReadSeconds(*opening.stream, 4.0, &music);
        EXPECT_GT(music, 0.3 * kMusicSampleRate) << "the first part plays";
        EXPECT_LT(music, 2.1 * kMusicSampleRate);
        std::vector<int16_t> left = ChannelOf(out, 2, 0);
        EXPECT_NEAR(MeasuredFrequency(left, kMusicSampleRate, 2205, 13230), kToneFrequency, 0.5);
        EXPECT_LE(EndOfLoud(out, 0), 2 * (static_cast<size_t>(music) + 1)) << "then silence";
    }
}
