// korplayer's music as the audio device hears it: SDL's disk driver writes every buffer the
// device played to a file, which the tests read back (44100 Hz 16-bit stereo, buffers of
// 32768 bytes, silent buffers while the device is paused).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/production.h"
#include "support/sound.h"
#include "support/support.h"

using namespace korvane::test;

namespace {

constexpr uint32_t kRate = 44100;
constexpr double kBytesPerSecond = 176400.0;

// A production of `length` hundredths of a second (an empty scene: a black picture) with
// the given music element attributes.
void WriteMusicProduction(const std::string& path, int32_t length, const std::string& music) {
    DocumentSections sections;
    sections.scenes = EmptyScene();
    LayerSpec layer;
    layer.length = length;
    sections.tracks = TrackXml(LayerXml(layer));
    sections.music_attributes = music;
    WriteProductionPackage(path, BuildDocument(sections));
}

void WriteTone(const std::string& path, uint32_t rate, uint32_t channels, double frequency,
               double seconds) {
    ASSERT_EQ(EncodeOgg(path, rate, channels, ToneSamples(rate, channels, frequency, seconds, 0.4)),
              "");
}

struct Played {
    RunResult run;
    std::vector<int16_t> left, right; // what the device played
};

Played PlayWithDiskAudio(const TempDir& dir) {
    RunOptions options;
    std::string raw = dir / "played.raw";
    options.set_env = {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", raw}};
    Played played;
    played.run = RunKorplayer(dir.path(), options);
    std::vector<int16_t> samples = SamplesOfBytes(ReadFileBytes(raw));
    played.left = ChannelOf(samples, 2, 0);
    played.right = ChannelOf(samples, 2, 1);
    return played;
}

bool HasLine(const RunResult& run, const std::string& line) {
    for (const auto& l : Lines(run.out))
        if (l == line)
            return true;
    return false;
}

bool HasLineStartingWith(const RunResult& run, const std::string& start) {
    for (const auto& l : Lines(run.out))
        if (l.compare(0, start.size(), start) == 0)
            return true;
    return false;
}

constexpr int kLoud = 200;

// Checks a played tone: its pitch on both channels, and its length in seconds.
void ExpectTone(const Played& played, double frequency, double seconds) {
    size_t begin = FirstLoud(played.left, kLoud);
    size_t end = EndOfLoud(played.left, kLoud);
    ASSERT_LT(begin, played.left.size()) << "the device played no music\n" << played.run.Describe();
    EXPECT_NEAR((end - begin) / static_cast<double>(kRate), seconds, 0.05);
    size_t from = begin + kRate / 10, to = end - kRate / 10;
    double left = MeasuredFrequency(played.left, kRate, from, to);
    double right = MeasuredFrequency(played.right, kRate, from, to);
    std::printf("The device played %.3f s of %.2f Hz (left) / %.2f Hz (right) from byte %zu, "
                "then %.3f s of silence.\n",
                (end - begin) / static_cast<double>(kRate), left, right, begin * 4,
                (played.left.size() - end) / static_cast<double>(kRate));
    EXPECT_NEAR(left, frequency, 0.5);
    EXPECT_NEAR(right, frequency, 0.5);
    EXPECT_EQ(FirstLoud(played.right, kLoud), begin) << "both channels start together";
}

} // namespace

TEST(Music, DevicePlaysLeadingSilenceThenTheToneOnBothChannelsThenSilence) {
    TempDir dir;
    WriteTone(dir / "tone.ogg", 44100, 2, 440.0, 1.0);
    WriteMusicProduction(dir / "demo.dpk", 250, "file=\"tone.ogg\" offset=\"0\"");
    Played played = PlayWithDiskAudio(dir);
    EXPECT_EQ(played.run.exit_code, 0) << played.run.Describe();
    EXPECT_TRUE(HasLine(played.run, "Audio buffer size:8192")) << played.run.Describe();
    EXPECT_TRUE(HasLineStartingWith(played.run, "Benchmark result: ")) << played.run.Describe();
    EXPECT_EQ(played.run.out.find("Error"), std::string::npos) << played.run.Describe();
    ExpectTone(played, 440.0, 1.0);

    // The music starts 8192 bytes into the first buffer that the callback filled: the
    // leading silence. Buffers before it are the paused device's, silent as a whole.
    size_t begin = FirstLoud(played.left, 0);
    EXPECT_EQ(begin * 4 % 32768, 8192u) << "music begins at byte " << begin * 4;
    // After the tone the device plays silence, never the ring's old contents, for as long
    // as the production still runs (2.5 s of demo time, the tone ended after 1 s).
    size_t end = EndOfLoud(played.left, 0);
    EXPECT_GT(played.left.size() - end, kRate) << "more than a second of silence at the end";
    EXPECT_EQ(EndOfLoud(played.right, 0), end);
}

TEST(Music, MonoAt22050HzIsHeardAtItsPitchAndLength) {
    TempDir dir;
    WriteTone(dir / "low.ogg", 22050, 1, 330.0, 1.0);
    WriteMusicProduction(dir / "demo.dpk", 200, "file=\"low.ogg\" offset=\"0\"");
    Played played = PlayWithDiskAudio(dir);
    EXPECT_EQ(played.run.exit_code, 0) << played.run.Describe();
    ExpectTone(played, 330.0, 1.0);
}

TEST(Music, FileFoundInTheMusicFolderWithoutAMessage) {
    TempDir dir;
    std::filesystem::create_directory(dir / "music");
    WriteTone(dir / "music/tone.ogg", 44100, 2, 440.0, 0.5);
    WriteMusicProduction(dir / "demo.dpk", 150, "file=\"tone.ogg\" offset=\"0\"");
    Played played = PlayWithDiskAudio(dir);
    EXPECT_EQ(played.run.exit_code, 0) << played.run.Describe();
    EXPECT_EQ(played.run.out.find("Error"), std::string::npos) << played.run.Describe();
    ExpectTone(played, 440.0, 0.5);
}

TEST(Music, AnOffsetOfOneSecondKeepsTheFirstSecondSilent) {
    TempDir dir;
    WriteTone(dir / "tone.ogg", 44100, 2, 440.0, 3.0);
    WriteMusicProduction(dir / "demo.dpk", 300, "file=\"tone.ogg\" offset=\"1000\"");
    Played played = PlayWithDiskAudio(dir);
    EXPECT_EQ(played.run.exit_code, 0) << played.run.Describe();
    EXPECT_TRUE(HasLine(played.run, "Audio buffer size:8192")) << played.run.Describe();
    size_t begin = FirstLoud(played.left, kLoud);
    size_t end = EndOfLoud(played.left, kLoud);
    ASSERT_LT(begin, played.left.size()) << played.run.Describe();
    // The device stays paused (silent buffers) for the pre-roll's second; the production
    // then ends at 3 s of demo time, two seconds into the music (and one buffer more).
    std::printf("The device played %.3f s of silence, then %.3f s of the tone.\n",
                begin / static_cast<double>(kRate), (end - begin) / static_cast<double>(kRate));
    // The paused device writes silent buffers at its own pace, a little faster than real
    // time when the machine is idle and slower when it is busy; without the offset the
    // music comes after 0.23 s.
    EXPECT_GT(begin / static_cast<double>(kRate), 0.6);
    EXPECT_NEAR((end - begin) / static_cast<double>(kRate), 2.0, 0.4);
    EXPECT_NEAR(MeasuredFrequency(played.left, kRate, begin + 4410, end - 4410), 440.0, 0.5);
}

TEST(Music, FilesThatCannotBePlayedLeaveTheWallClockWithOneLine) {
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> make; // makes "song.ogg" (or not)
        std::string line;
    };
    const std::vector<Case> cases = {
        {"missing", [](const TempDir&) {}, "Error: cannot open song.ogg!"},
        {"not Ogg", [](const TempDir& d) { WriteFile(d / "song.ogg", "RIFF....WAVEfmt "); },
         "Error: cannot play song.ogg: it does not start with \"Ogg\"; playing without music."},
        {"empty", [](const TempDir& d) { WriteFile(d / "song.ogg", ""); },
         "Error: cannot play song.ogg: it is empty; playing without music."},
        {"a directory", [](const TempDir& d) { std::filesystem::create_directory(d / "song.ogg"); },
         "Error: cannot play song.ogg: it is a directory; playing without music."},
        {"Ogg and then noise",
         [](const TempDir& d) { WriteFile(d / "song.ogg", "OggS" + std::string(3000, '\x9c')); },
         "Error: cannot play song.ogg: the Ogg Vorbis decoder cannot read it (its Vorbis "
         "headers are damaged); "
         "playing without music."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.make(dir);
        WriteMusicProduction(dir / "demo.dpk", 100, "file=\"song.ogg\" offset=\"0\"");
        Played played = PlayWithDiskAudio(dir);
        EXPECT_EQ(played.run.exit_code, 0) << played.run.Describe();
        EXPECT_TRUE(HasLine(played.run, c.line)) << played.run.Describe();
        // No device, no decode thread: the production plays on the wall clock to its end.
        EXPECT_EQ(played.run.out.find("Audio buffer size"), std::string::npos);
        EXPECT_TRUE(HasLineStartingWith(played.run, "Benchmark result: "));
        EXPECT_EQ(Lines(played.run.out).back(), "Bye!");
        EXPECT_TRUE(played.left.empty()) << "the audio device was never opened";
    }
}

TEST(Music, AnAudioDeviceThatCannotBeOpenedEndsThePlayer) {
    TempDir dir;
    WriteTone(dir / "tone.ogg", 44100, 2, 440.0, 0.5);
    WriteMusicProduction(dir / "demo.dpk", 100, "file=\"tone.ogg\" offset=\"0\"");
    RunOptions options;
    options.set_env = {{"SDL_AUDIODRIVER", "no-such-driver"}};
    RunResult run = RunKorplayer(dir.path(), options);
    EXPECT_EQ(run.exit_code, 1) << run.Describe();
    EXPECT_EQ(run.err.rfind("Couldn't open audio: ", 0), 0u) << run.Describe();
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.Describe();
    EXPECT_EQ(run.out.find("Bye!"), std::string::npos) << run.Describe();
}
