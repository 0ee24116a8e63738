// The music set-up's decisions: which file it reads and what it does with the format the
// audio device grants.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "player/music.h"
#include "support/support.h"

using namespace korvane;
using namespace korvane::test;

TEST(Music, DeviceFormatChoice) {
    const AudioDeviceFormat requested = RequestedDeviceFormat();
    EXPECT_EQ(requested.frequency, 44100);
    EXPECT_EQ(requested.format, 0x8010); // signed 16-bit little-endian
    EXPECT_EQ(requested.channels, 2);
    EXPECT_EQ(requested.samples, 8192);
    struct Case {
        const char* what;
        AudioDeviceFormat granted;
        DeviceChoice choice;
    };
    auto with = [&](auto change) {
        AudioDeviceFormat format = requested;
        change(format);
        return format;
    };
    const Case cases[] = {
        {"as asked", requested, DeviceChoice::use},
        {"smaller buffers", with([](auto& f) { f.samples = 1024; }), DeviceChoice::use},
        {"buffers of a quarter of the ring", with([](auto& f) { f.samples = 16384; }),
         DeviceChoice::use},
        {"larger buffers than the ring can feed", with([](auto& f) { f.samples = 16385; }),
         DeviceChoice::refuse},
        {"no buffer", with([](auto& f) { f.samples = 0; }), DeviceChoice::refuse},
        {"48000 Hz", with([](auto& f) { f.frequency = 48000; }), DeviceChoice::convert},
        {"mono", with([](auto& f) { f.channels = 1; }), DeviceChoice::convert},
        {"six channels", with([](auto& f) { f.channels = 6; }), DeviceChoice::convert},
        {"big-endian samples", with([](auto& f) { f.format = 0x9010; }), DeviceChoice::convert},
        {"unsigned 8-bit samples", with([](auto& f) { f.format = 0x0008; }), DeviceChoice::convert},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseDeviceFormat(requested, c.granted), c.choice) << c.what;
}

TEST(Music, ReadingTheFile) {
    TempDir dir;
    WriteFile(dir / "song.ogg", "OggS-bytes");
    WriteFile(dir / "empty.ogg", "");
    std::filesystem::create_directory(dir / "folder.ogg");

    MusicFile song = ReadMusicFile(dir / "song.ogg");
    EXPECT_TRUE(song.found);
    EXPECT_EQ(song.problem, "");
    EXPECT_EQ(std::string(song.bytes.begin(), song.bytes.end()), "OggS-bytes");

    MusicFile empty = ReadMusicFile(dir / "empty.ogg");
    EXPECT_TRUE(empty.found);
    EXPECT_TRUE(empty.bytes.empty());

    MusicFile folder = ReadMusicFile(dir / "folder.ogg");
    EXPECT_TRUE(folder.found);
    EXPECT_EQ(folder.problem, "it is a directory");

    MusicFile missing = ReadMusicFile(dir / "missing.ogg");
    EXPECT_FALSE(missing.found);
}
