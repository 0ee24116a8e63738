// korrender --video as a user runs it: a short production of clear colours at known times,
// with a tone as its music, made into a video and read back with ffprobe and ffmpeg: its
// streams, size, frame count and duration, the colours of decoded frames against
// korrender's PNG files of the same times, and where the tone begins; videos from the
// middle, without music and with music that cannot be read; bad input and a failing encoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/frames.h"
#include "support/production.h"
#include "support/sound.h"
#include "support/support.h"

namespace korvane {
namespace {

using test::RunResult;

constexpr char kFfmpeg[] = "/usr/bin/ffmpeg";
constexpr char kFfprobe[] = "/usr/bin/ffprobe";
constexpr int kWidth = 160;
constexpr int kHeight = 90;
constexpr uint32_t kRate = 44100;

// Red from 0 to 100, green to 200, blue to 300 (hundredths of a second).
const std::array<float, 3> kColours[3] = {
    {0.8f, 0.1f, 0.1f}, {0.1f, 0.7f, 0.2f}, {0.1f, 0.2f, 0.9f}};

std::array<int, 3> Byte(const std::array<float, 3>& c) {
    std::array<int, 3> b;
    for (int i = 0; i < 3; ++i)
        b[i] = static_cast<int>(std::lround(c[i] * 255.0f));
    return b;
}

// The music starts 500 ms into the production; the file itself is one second of silence
// and then half a second of a 440 Hz tone, so the tone is heard at
// 500 ms + 2048 sample frames + 1 s.
constexpr uint32_t kMusicOffsetMs = 500;
constexpr uint64_t kToneOnset = kMusicOffsetMs * kRate / 1000 + 2048 + kRate;
constexpr uint64_t kToneFrames = kRate / 2;

std::string Production(const std::string& music_file) {
    test::DocumentSections s;
    for (const auto& c : kColours)
        s.lights += test::StaticLight(c[0], c[1], c[2]);
    s.scenes = test::EmptyScene();
    std::string layers;
    for (uint32_t light = 1; light <= 3; ++light) {
        test::LayerSpec layer;
        layer.clear_light = light;
        layer.length = 100;
        layers += test::LayerXml(layer);
    }
    s.tracks = test::TrackXml(layers);
    if (!music_file.empty())
        s.music_attributes =
            "file=\"" + music_file + "\" offset=\"" + std::to_string(kMusicOffsetMs) + "\"";
    return test::BuildDocument(s);
}

// What ffprobe says of a video: "video.width", "audio.sample_rate", "format.duration", ...,
// and the number of streams.
struct Probe {
    std::map<std::string, std::string> values;
    int streams = 0;
    std::string Get(const std::string& key) const {
        auto found = values.find(key);
        return found == values.end() ? "" : found->second;
    }
};

Probe ProbeVideo(const std::string& path) {
    RunResult run = test::RunProgram(
        {kFfprobe, "-v", "error", "-count_frames", "-show_entries",
         "stream=codec_type,codec_name,width,height,pix_fmt,nb_read_frames,sample_rate,channels,"
         "duration:"
         "format=duration",
         "-of", "flat", path});
    EXPECT_EQ(run.exit_code, 0) << run.Describe();
    // Lines such as streams.stream.0.codec_type="video" and format.duration="3.000000".
    Probe probe;
    std::map<std::string, std::string> kinds;
    std::vector<std::pair<std::string, std::string>> entries;
    for (const std::string& line : test::Lines(run.out)) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        if (value.size() >= 2 && value.front() == '"')
            value = value.substr(1, value.size() - 2);
        entries.push_back({key, value});
        const std::string prefix = "streams.stream.";
        if (key.rfind(prefix, 0) == 0 && key.size() > 11 &&
            key.compare(key.size() - 11, 11, ".codec_type") == 0) {
            kinds[key.substr(0, key.size() - 11)] = value;
            ++probe.streams;
        }
    }
    for (const auto& [key, value] : entries) {
        const size_t dot = key.rfind('.');
        const std::string owner = key.substr(0, dot), field = key.substr(dot + 1);
        auto kind = kinds.find(owner);
        probe.values[(kind != kinds.end() ? kind->second : owner) + "." + field] = value;
    }
    return probe;
}

// The decoded frames as RGB, read back in BT.709 as written.
std::vector<test::Picture> DecodeFrames(const std::string& video, const std::string& raw) {
    RunResult run = test::RunProgram({kFfmpeg, "-v", "error", "-i", video, "-vf",
                                      "scale=in_color_matrix=bt709:in_range=tv,format=rgb24", "-f",
                                      "rawvideo", "-y", raw});
    EXPECT_EQ(run.exit_code, 0) << run.Describe();
    std::vector<uint8_t> bytes = test::ReadFileBytes(raw);
    const size_t frame_size = size_t{kWidth} * kHeight * 3;
    std::vector<test::Picture> frames;
    for (size_t at = 0; at + frame_size <= bytes.size(); at += frame_size) {
        test::Picture picture{kWidth, kHeight, {}};
        picture.rgb.assign(bytes.begin() + at, bytes.begin() + at + frame_size);
        frames.push_back(std::move(picture));
    }
    return frames;
}

// The left channel of the decoded sound at 44100 Hz.
std::vector<int16_t> DecodeSound(const std::string& video, const std::string& raw) {
    RunResult run = test::RunProgram({kFfmpeg, "-v", "error", "-i", video, "-map", "0:a", "-f",
                                      "s16le", "-ac", "2", "-ar", "44100", "-y", raw});
    EXPECT_EQ(run.exit_code, 0) << run.Describe();
    return test::ChannelOf(test::SamplesOfBytes(test::ReadFileBytes(raw)), 2, 0);
}

class Video : public testing::Test {
  protected:
    test::TempDir dir;
    std::string package;

    void SetUp() override {
        // The tone's file beside the package, where the production names it.
        std::vector<int16_t> music(kRate * 2, 0);
        std::vector<int16_t> tone =
            test::ToneSamples(kRate, 2, 440.0, static_cast<double>(kToneFrames) / kRate, 0.4);
        music.insert(music.end(), tone.begin(), tone.end());
        ASSERT_EQ(test::EncodeOgg(dir / "tone.ogg", kRate, 2, music), "");
        package = dir / "colours.dpk";
        test::WriteProductionPackage(package, Production("tone.ogg"));
    }

    RunResult Run(std::vector<std::string> arguments, test::RunOptions options = {}) {
        arguments.insert(arguments.begin(), test::ProgramPath("korrender"));
        options.cwd = dir.path();
        return test::RunProgram(arguments, options);
    }

    // A 160 x 90 video of the range at 25 frames per second, with extra options.
    RunResult MakeVideo(const std::string& name, uint32_t from, uint32_t to,
                        std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments = {
            "--size",  "160x90",           "--from", std::to_string(from),
            "--to",    std::to_string(to), "--fps",  "25",
            "--video", dir / name};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back(package);
        return Run(arguments);
    }

    // The names in the test's folder, to see that nothing half-written is left.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

void ExpectFrameMatches(const test::Picture& decoded, const test::Picture& png,
                        const std::array<int, 3>& colour, const std::string& what) {
    ASSERT_TRUE(png.ok()) << what;
    test::Difference difference = test::Compare(decoded, png);
    EXPECT_LT(difference.mean, 2.0) << what << ": " << difference.Describe();
    EXPECT_LE(difference.largest, 6) << what << ": " << difference.Describe();
    const std::array<int, 3> centre = decoded.At(kWidth / 2, kHeight / 2);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(centre[c], colour[c], 4) << what << ": " << test::DescribePixel(centre)
                                             << " for " << test::DescribePixel(colour);
}

TEST_F(Video, HoldsEveryFrameAtItsTimeAndTheMusicWhereThePlayerPlaysIt) {
    RunResult run = MakeVideo("colours.mp4", 0, 300,
                              {"--out", dir / "frame%03d.png", "--sheet", dir / "sheet.png"});
    ASSERT_EQ(run.exit_code, 0) << run.Describe();
    EXPECT_EQ(test::Lines(run.out).size(), 75u) << "one line per PNG frame";
    EXPECT_TRUE(test::LoadPng(dir / "sheet.png").ok());

    Probe probe = ProbeVideo(dir / "colours.mp4");
    EXPECT_EQ(probe.streams, 2);
    EXPECT_EQ(probe.Get("video.codec_name"), "h264");
    EXPECT_EQ(probe.Get("video.pix_fmt"), "yuv420p");
    EXPECT_EQ(probe.Get("video.width"), "160");
    EXPECT_EQ(probe.Get("video.height"), "90");
    EXPECT_EQ(probe.Get("video.nb_read_frames"), "75");
    EXPECT_EQ(probe.Get("audio.codec_name"), "aac");
    EXPECT_EQ(probe.Get("audio.sample_rate"), "44100");
    EXPECT_EQ(probe.Get("audio.channels"), "2");
    EXPECT_NEAR(std::atof(probe.Get("format.duration").c_str()), 3.0, 0.05);

    // Frame k shows production time k x 4: the last of each colour and the first of the next.
    std::vector<test::Picture> frames = DecodeFrames(dir / "colours.mp4", dir / "frames.rgb");
    ASSERT_EQ(frames.size(), 75u);
    for (int k : {0, 24, 25, 49, 50, 74}) {
        char name[32];
        std::snprintf(name, sizeof name, "frame%03d.png", k);
        ExpectFrameMatches(frames[k], test::LoadPng(dir / name), Byte(kColours[k / 25]),
                           "frame " + std::to_string(k) + " (time " + std::to_string(k * 4) + ")");
    }

    std::vector<int16_t> left = DecodeSound(dir / "colours.mp4", dir / "sound.raw");
    // AAC codes whole blocks of 1024 sample frames; the stream's duration is the exact one.
    EXPECT_GE(left.size(), 3u * kRate);
    EXPECT_LT(left.size(), 3u * kRate + 1024);
    EXPECT_NEAR(std::atof(probe.Get("audio.duration").c_str()), 3.0, 0.001);
    EXPECT_NEAR(std::atof(probe.Get("video.duration").c_str()), 3.0, 0.001);
    const size_t onset = test::FirstLoud(left, 4000);
    EXPECT_NEAR(static_cast<double>(onset), static_cast<double>(kToneOnset), 256.0)
        << "the tone begins at " << onset << " sample frames";
    EXPECT_NEAR(static_cast<double>(test::EndOfLoud(left, 4000)),
                static_cast<double>(kToneOnset + kToneFrames), 256.0);
    EXPECT_NEAR(test::MeasuredFrequency(left, kRate, kToneOnset + 2000, kToneOnset + 20000), 440.0,
                2.0);
}

TEST_F(Video, FromTheMiddleStartsThePictureAndTheMusicThere) {
    // A video alone is read back a frame behind through pixel-pack buffers; below OpenGL 2.1
    // each frame is read at once. Both must put every frame in its place.
    for (const char* version : {"", "2.0"}) {
        const std::string what = *version ? std::string("OpenGL ") + version : "pixel-pack buffers";
        test::RunOptions options;
        if (*version)
            options.set_env = {{"MESA_GL_VERSION_OVERRIDE", version}};
        RunResult run = Run({"--size", "160x90", "--from", "150", "--to", "300", "--fps", "25",
                             "--video", dir / "middle.mp4", package},
                            options);
        ASSERT_EQ(run.exit_code, 0) << what << run.Describe();
        Probe probe = ProbeVideo(dir / "middle.mp4");
        EXPECT_EQ(probe.streams, 2) << what;
        EXPECT_EQ(probe.Get("video.nb_read_frames"), "37") << what; // 150 x 25 / 100, whole frames
        std::vector<test::Picture> frames = DecodeFrames(dir / "middle.mp4", dir / "frames.rgb");
        ASSERT_EQ(frames.size(), 37u) << what;
        // Frame k at 150 + 4k: green until 200 (frame 12 is 198), then blue.
        for (auto [k, colour] : {std::pair{0, 1}, {12, 1}, {13, 2}, {36, 2}}) {
            const std::array<int, 3> centre = frames[k].At(kWidth / 2, kHeight / 2);
            const std::array<int, 3> want = Byte(kColours[colour]);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(centre[c], want[c], 4)
                    << what << ", frame " << k << ": " << test::DescribePixel(centre);
        }
        std::vector<int16_t> left = DecodeSound(dir / "middle.mp4", dir / "sound.raw");
        const double onset = static_cast<double>(kToneOnset) - 1.5 * kRate;
        EXPECT_NEAR(static_cast<double>(test::FirstLoud(left, 4000)), onset, 256.0) << what;
    }
}

TEST_F(Video, WithoutMusicOrWithMusicThatCannotBeReadHasNoSound) {
    test::WriteFile(dir / "noise.ogg", std::string("these bytes are no music"));
    struct Case {
        std::vector<std::string> options;
        std::string message; // the one line on standard error; empty: none
    };
    const Case cases[] = {
        {{"--no-music"}, ""},
        {{"--music", dir / "noise.ogg"}, "cannot play " + (dir / "noise.ogg")},
        {{"--music", dir / "absent.ogg"}, "cannot open " + (dir / "absent.ogg")},
    };
    for (const Case& c : cases) {
        const std::string what = c.options.front();
        RunResult run = MakeVideo("quiet.mp4", 0, 40, c.options);
        ASSERT_EQ(run.exit_code, 0) << what << run.Describe();
        std::vector<std::string> lines = test::Lines(run.err);
        if (c.message.empty()) {
            EXPECT_TRUE(lines.empty()) << what << run.Describe();
        } else {
            ASSERT_EQ(lines.size(), 1u) << what << run.Describe();
            EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
        }
        Probe probe = ProbeVideo(dir / "quiet.mp4");
        EXPECT_EQ(probe.streams, 1) << what;
        EXPECT_EQ(probe.Get("video.nb_read_frames"), "10") << what;
    }
}

TEST_F(Video, BadInputEndsBeforeRenderingWithOneLineAndNoFile) {
    std::filesystem::create_directory(dir / "folder.mp4");
    struct Case {
        std::vector<std::string> arguments; // before the package
        int status;
        std::string message;
    };
    const std::string video = dir / "bad.mp4";
    const std::vector<std::string> range = {"--from", "0",     "--to",
                                            "100",    "--out", dir / "f%03d.png"};
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> arguments = range;
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return arguments;
    };
    const Case cases[] = {
        {with({"--fps", "25", "--video", dir / "absent/bad.mp4"}), 1, "cannot be written"},
        {with({"--fps", "25", "--video", dir / "folder.mp4"}), 1, "is a folder"},
        {with({"--fps", "25", "--video", video, "--crf", "52"}), 2, "--crf"},
        {with({"--fps", "25", "--video", video, "--crf", "fine"}), 2, "--crf"},
        {with({"--fps", "25", "--video", video, "--preset", "warp"}), 2, "--preset"},
        {with({"--fps", "0", "--video", video}), 2, "--fps"},
        {with({"--fps", "25", "--video", video, "--size", "0x90"}), 2, "--size"},
        {with({"--fps", "25", "--video", video, "--size", "8194x90"}), 2, "--size"},
        {with({"--fps", "25", "--video", video, "--size", "160x0"}), 2, "--size"},
        {with({"--fps", "25", "--video", video, "--size", "160x8194"}), 2, "--size"},
        {with({"--fps", "25", "--video", video, "--size", "161x90"}), 2, "even"},
        {{"--time", "0", "--video", video}, 2, "range"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back(package);
        RunResult run = Run(arguments);
        EXPECT_EQ(run.exit_code, c.status) << run.Describe();
        EXPECT_EQ(test::Lines(run.err).size(), 1u) << run.Describe();
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.Describe();
        EXPECT_TRUE(run.out.empty()) << "nothing rendered: " << run.Describe();
    }
    EXPECT_EQ(Files(), (std::vector<std::string>{"colours.dpk", "folder.mp4", "tone.ogg"}));
}

TEST_F(Video, AFailingEncoderLeavesNoVideoUnderItsName) {
    // Encoders that write part of their file, read a few frames and then stop: with an error
    // status and a message, killed by a signal, and leaving quietly with status 0 before
    // the last frame (the video would lack frames: a failure all the same).
    struct Case {
        std::string stop;    // the script's last line
        std::string message; // also on the one line
    };
    const Case cases[] = {
        {"echo 'No space left on device' >&2; exit 1", "No space left on device"},
        {"kill -SEGV $$", "signal 11"},
        {"exit 0", "status 0"},
    };
    const std::string encoder = dir / "failing-encoder";
    test::RunOptions options;
    options.set_env = {{"KORRENDER_FFMPEG", encoder}};
    for (const Case& c : cases) {
        test::WriteFile(encoder, "#!/bin/sh\n"
                                 "for last; do :; done\n"
                                 "echo partial > \"$last\"\n"
                                 "head -c 100000 > /dev/null\n" +
                                     c.stop + "\n");
        std::filesystem::permissions(encoder, std::filesystem::perms::owner_all);
        RunResult run = Run({"--size", "160x90", "--from", "0", "--to", "300", "--fps", "25",
                             "--video", dir / "broken.mp4", package},
                            options);
        EXPECT_EQ(run.exit_code, 1) << c.stop << run.Describe();
        // Progress lines come or not, by how many frames the pipe took before it broke.
        std::vector<std::string> lines;
        for (const std::string& line : test::Lines(run.err))
            if (line.find(" frames/s, ") == std::string::npos)
                lines.push_back(line);
        ASSERT_EQ(lines.size(), 1u) << c.stop << run.Describe();
        EXPECT_NE(lines[0].find("encoder failed"), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
        EXPECT_EQ(Files(), (std::vector<std::string>{"colours.dpk", "failing-encoder", "tone.ogg"}))
            << c.stop;
    }

    // An encoder that cannot be started at all stops the run before any frame.
    options.set_env = {{"KORRENDER_FFMPEG", dir / "no-such-encoder"}};
    RunResult run = Run({"--size", "160x90", "--from", "0", "--to", "100", "--fps", "25", "--video",
                         dir / "broken.mp4", "--out", dir / "f%03d.png", package},
                        options);
    EXPECT_EQ(run.exit_code, 1) << run.Describe();
    EXPECT_EQ(test::Lines(run.err).size(), 1u) << run.Describe();
    EXPECT_TRUE(run.out.empty()) << run.Describe();
    EXPECT_EQ(Files(), (std::vector<std::string>{"colours.dpk", "failing-encoder", "tone.ogg"}));
}

} // namespace
} // namespace korvane
