// The frame loop's timing rules, driven through a scripted host instead of SDL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "player/main_loop.h"
#include "support/support.h"

using namespace korvane;

namespace {

// A production of a given length on a clock that advances by a fixed step per frame.
struct ScriptedHost {
    uint32_t now = 1000;         // SDL ticks
    uint32_t step = 1;           // ticks added by every swap
    uint32_t production_end = 0; // hundredths: frames at this time or later draw nothing
    int escape_from_frame = -1;  // Escape is down from this frame on (counted from 0)
    int quit_at_frame = -1;      // a window close arrives at this frame
    int frames = 0;
    bool audio_started = false;
    bool decoder_started = false;
    AudioClockSample audio;
    std::vector<uint32_t> rendered_times;
    std::vector<uint32_t> delays;

    PlaybackHost Host() {
        PlaybackHost host;
        host.render = [this](uint32_t time) {
            rendered_times.push_back(time);
            return time < production_end ? 1 : 0;
        };
        host.ticks = [this] { return now; };
        host.poll_event = [this] {
            return frames++ == quit_at_frame ? HostEvent::quit : HostEvent::none;
        };
        host.escape_down = [this] {
            return escape_from_frame >= 0 && frames - 1 >= escape_from_frame;
        };
        host.swap = [this] { now += step; };
        host.delay = [this](uint32_t ms) {
            delays.push_back(ms);
            now += ms;
            audio.ready = 1; // the decoder catches up while we wait
            if (audio.callback_time == 0)
                audio.callback_time = now;
        };
        host.start_audio = [this] { audio_started = true; };
        host.start_decoder = [this] { decoder_started = true; };
        host.reset_audio_counter = [this] { audio.bytes_before = 0; };
        host.audio_clock = [this] { return audio; };
        host.audio_buffer_frames = [] { return 8192u; };
        return host;
    }
};

} // namespace

TEST(MainLoop, ProductionOfTenSecondsAtSixtyFramesReportsSixtyFps) {
    ScriptedHost script;
    script.step = 10000 / 600; // not exact: the clock is set by hand below
    script.production_end = 1000;
    PlaybackHost host = script.Host();
    // 600 frames, then the clock reads exactly ten seconds.
    host.swap = [&] { script.now = 1000 + (script.frames >= 600 ? 10000 : script.frames * 16); };
    PlaybackSettings settings;
    PlaybackResult result;
    std::string out = korvane::test::CaptureOutput([&](std::FILE* f) {
        settings.out = f;
        result = RunPlayback(host, settings);
    });
    EXPECT_EQ(result.end, PlaybackEnd::finished);
    EXPECT_EQ(result.frame_count, 600);
    EXPECT_EQ(result.demo_clock, 10000u);
    EXPECT_EQ(out, "Benchmark result: 60.00 fps\n");
}

TEST(MainLoop, ProductionThatDrawsNothingEndsWithoutAFigure) {
    ScriptedHost script; // production_end 0: the first frame draws nothing
    PlaybackSettings settings;
    PlaybackResult result;
    std::string out = korvane::test::CaptureOutput([&](std::FILE* f) {
        settings.out = f;
        result = RunPlayback(script.Host(), settings);
    });
    EXPECT_EQ(result.end, PlaybackEnd::finished);
    EXPECT_EQ(result.frame_count, 0);
    EXPECT_EQ(script.rendered_times, std::vector<uint32_t>{0});
    EXPECT_EQ(out, "") << "a clock of 0 has no frame rate; nan or inf must not be printed";
}

TEST(MainLoop, BenchmarkFigure) {
    EXPECT_LT(BenchmarkFramesPerSecond(0, 0), 0.0f);
    EXPECT_LT(BenchmarkFramesPerSecond(5, 0), 0.0f);
    EXPECT_FLOAT_EQ(BenchmarkFramesPerSecond(600, 10000), 60.0f);
    EXPECT_FLOAT_EQ(BenchmarkFramesPerSecond(0, 500), 0.0f);
}

TEST(MainLoop, WallClockTimesAreHundredthsOfTheElapsedMilliseconds) {
    ScriptedHost script;
    script.step = 25;
    script.production_end = 10;
    PlaybackSettings settings;
    settings.out = std::fopen("/dev/null", "w");
    RunPlayback(script.Host(), settings);
    std::fclose(settings.out);
    EXPECT_EQ(script.rendered_times, (std::vector<uint32_t>{0, 2, 5, 7, 10}));
}

TEST(MainLoop, EscapeEndsWithoutBenchmarkAndWindowCloseEndsAtOnce) {
    {
        ScriptedHost script;
        script.production_end = 100000;
        script.escape_from_frame = 3;
        PlaybackSettings settings;
        PlaybackResult result;
        std::string out = korvane::test::CaptureOutput([&](std::FILE* f) {
            settings.out = f;
            result = RunPlayback(script.Host(), settings);
        });
        EXPECT_EQ(result.end, PlaybackEnd::escape);
        EXPECT_EQ(result.frame_count, 4);
        EXPECT_EQ(out, "");
    }
    {
        ScriptedHost script;
        script.production_end = 100000;
        script.quit_at_frame = 2;
        PlaybackSettings settings;
        PlaybackResult result = RunPlayback(script.Host(), settings);
        EXPECT_EQ(result.end, PlaybackEnd::quit);
        EXPECT_EQ(result.frame_count, 3);
    }
}

TEST(MainLoop, PreRollRunsOnTheWallClockThenStartsTheMusic) {
    ScriptedHost script;
    script.step = 100;
    script.production_end = 100000;
    script.escape_from_frame = 8;
    PlaybackSettings settings;
    settings.music = true;
    settings.music_offset = 500;
    PlaybackResult result;
    std::string out = korvane::test::CaptureOutput([&](std::FILE* f) {
        settings.out = f;
        result = RunPlayback(script.Host(), settings);
    });
    EXPECT_TRUE(script.decoder_started);
    EXPECT_TRUE(script.audio_started);
    // Pre-roll frames at 0, 100, ... 500 ms; the one after 500 ms starts the device.
    ASSERT_GE(script.rendered_times.size(), 7u);
    EXPECT_EQ(
        std::vector<uint32_t>(script.rendered_times.begin(), script.rendered_times.begin() + 7),
        (std::vector<uint32_t>{0, 10, 20, 30, 40, 50, 60}));
    EXPECT_EQ(out, "Audio buffer size:8192\n");
}

// The Windows build writes the audio buffer line to its display log as it is (LF alone) while
// every other line goes through standard output.
TEST(MainLoop, AudioBufferLineGoesToItsOwnStreamWhenGiven) {
    ScriptedHost script;
    script.step = 100;
    script.production_end = 100000;
    script.escape_from_frame = 8;
    PlaybackSettings settings;
    settings.music = true;
    settings.music_offset = 500;
    std::string out;
    std::string audio_buffer_out = korvane::test::CaptureOutput([&](std::FILE* log) {
        out = korvane::test::CaptureOutput([&](std::FILE* f) {
            settings.out = f;
            settings.audio_buffer_out = log;
            RunPlayback(script.Host(), settings);
        });
    });
    EXPECT_EQ(out, "");
    EXPECT_EQ(audio_buffer_out, "Audio buffer size:8192\n");
}

TEST(MainLoop, EscapeDuringPreRollNeverStartsTheDevice) {
    ScriptedHost script;
    script.step = 100;
    script.production_end = 100000;
    script.escape_from_frame = 1;
    PlaybackSettings settings;
    settings.music = true;
    settings.music_offset = 5000;
    settings.out = std::fopen("/dev/null", "w");
    PlaybackResult result = RunPlayback(script.Host(), settings);
    std::fclose(settings.out);
    EXPECT_FALSE(script.audio_started);
    EXPECT_EQ(result.end, PlaybackEnd::escape);
    // Two pre-roll frames, then the main loop draws one more and sees Escape still down.
    EXPECT_EQ(result.frame_count, 3);
}

TEST(MainLoop, MusicClockFollowsTheCallbackAndHoldsWhileStarved) {
    ScriptedHost script;
    script.production_end = 100000;
    script.escape_from_frame = 4;
    script.audio.ready = 0;
    PlaybackHost host = script.Host();
    int swaps = 0;
    host.swap = [&] {
        ++swaps;
        script.now += 10;
        // The callback hands over 32768 bytes per block; the third frame finds it starved.
        script.audio.ready = swaps == 2 ? 0 : 1;
        script.audio.bytes_before = 32768u * static_cast<uint32_t>(swaps);
        script.audio.callback_time = script.now;
    };
    PlaybackSettings settings;
    settings.music = true;
    settings.out = std::fopen("/dev/null", "w");
    RunPlayback(host, settings);
    std::fclose(settings.out);
    // Offset 0: the device starts at once and the loop waits until data was delivered.
    EXPECT_TRUE(script.audio_started);
    ASSERT_EQ(script.rendered_times.size(), 5u);
    EXPECT_EQ(script.rendered_times[0], 0u);
    EXPECT_EQ(script.rendered_times[1], 18u);                      // 32768 / 176.4 = 185.7 ms
    EXPECT_EQ(script.rendered_times[2], script.rendered_times[1]); // starved: clock held
    EXPECT_EQ(script.rendered_times[3], 55u);                      // 98304 / 176.4 = 557.3 ms
}

TEST(MainLoop, MusicDemoClockFormula) {
    AudioClockSample sample;
    sample.bytes_before = 176400; // one second of music
    sample.callback_time = 2000;
    sample.ready = 1;
    EXPECT_EQ(MusicDemoClock(sample, 0, 2000), 1000u);
    EXPECT_EQ(MusicDemoClock(sample, 5000, 2040), 6040u);
    sample.bytes_before = 100; // 0.567 ms truncates toward zero
    EXPECT_EQ(MusicDemoClock(sample, 0, 2000), 0u);
}

TEST(MainLoop, MusicClockNeverStepsBack) {
    // Callback stamps as a device that is sometimes late gives them. A frame drawn after a
    // block was due but before it came shows more than the formula gives once it comes.
    struct Stamp {
        uint32_t bytes_before, callback_time, now;
        uint32_t clock; // what the frame after this stamp shows, in milliseconds
    };
    const Stamp stamps[] = {
        {0, 1000, 1000, 0},        {0, 1000, 1150, 150},
        {0, 1000, 1190, 190},     // the next block was due at 1185.76
        {32768, 1230, 1231, 190}, // it came at 1230: 185.76 + 1 is behind, held
        {32768, 1230, 1240, 195}, // 195.76: ahead again
        {65536, 1416, 1420, 375}, // 371.52 + 4
        {65536, 1416, 1500, 455},  {98304, 1700, 1700, 557}, // 557.28
        {98304, 1700, 1940, 797},                            // 557.28 + 240
        {131072, 1990, 1991, 797},                           // 743.04 + 1: 53 ms behind, held
        {131072, 1990, 2050, 803},                           // 743.04 + 60
    };
    const size_t count = std::size(stamps);
    ScriptedHost script;
    script.production_end = 100000;
    script.escape_from_frame = static_cast<int>(count) - 1;
    PlaybackHost host = script.Host();
    size_t next = 0;
    auto publish = [&] {
        const Stamp& stamp = stamps[std::min(next++, count - 1)];
        script.audio = {stamp.bytes_before, stamp.callback_time, 1};
        script.now = stamp.now;
    };
    host.delay = [&](uint32_t) { publish(); }; // the wait for the first block
    host.swap = publish;
    PlaybackSettings settings;
    settings.music = true;
    settings.out = std::fopen("/dev/null", "w");
    PlaybackResult result = RunPlayback(host, settings);
    std::fclose(settings.out);
    EXPECT_EQ(result.end, PlaybackEnd::escape);
    // Frame k shows the clock computed from stamp k.
    ASSERT_EQ(script.rendered_times.size(), count);
    for (size_t k = 0; k < count; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(script.rendered_times[k], stamps[k].clock / 10);
    }
    EXPECT_EQ(result.demo_clock, stamps[count - 1].clock);
}

// A device that never hands over its first block (stalled, or gone as it started): the
// player waits for it without drawing, but the window can still be closed and Escape still
// ends; and once the block comes, playback goes on as usual.
TEST(MainLoop, DeviceStalledBeforeItsFirstBlockStillLetsTheViewerLeave) {
    struct Case {
        const char* what;
        int delays_before_event; // delays of 10 ms before the viewer acts (or the block comes)
        bool quit, escape, block_comes;
        PlaybackEnd end;
    };
    const Case cases[] = {
        {"window closed", 500, true, false, false, PlaybackEnd::quit},
        {"escape", 300, false, true, false, PlaybackEnd::escape},
        {"block after 5 s", 500, false, false, true, PlaybackEnd::escape},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedHost script;
        script.production_end = 100000;
        PlaybackHost host = script.Host();
        int delays = 0;
        host.delay = [&](uint32_t ms) {
            script.now += ms;
            if (++delays >= c.delays_before_event && c.block_comes && !script.audio.ready)
                script.audio = {0, script.now, 1};
        };
        host.poll_event = [&] {
            return c.quit && delays >= c.delays_before_event ? HostEvent::quit : HostEvent::none;
        };
        int frames_after_block = 0;
        host.escape_down = [&] {
            if (c.block_comes) // Escape after the fourth frame drawn
                return script.audio.ready != 0 && ++frames_after_block > 3;
            return c.escape && delays >= c.delays_before_event;
        };
        PlaybackSettings settings;
        settings.music = true;
        settings.out = std::fopen("/dev/null", "w");
        PlaybackResult result = RunPlayback(host, settings);
        std::fclose(settings.out);
        EXPECT_EQ(result.end, c.end);
        EXPECT_EQ(delays, c.delays_before_event);
        EXPECT_TRUE(script.audio_started);
        if (c.block_comes)
            EXPECT_EQ(script.rendered_times.size(), 4u) << "frames are drawn once it plays";
        else
            EXPECT_TRUE(script.rendered_times.empty());
    }
}

// A device that stops calling back in the middle (stalled for seconds, or lost): frames go
// on being drawn and Escape works, the clock runs on from the latest block for at most two
// device buffers and then holds, and when the device plays again the clock follows the
// music from there, never stepping back.
TEST(MainLoop, DeviceStalledMidPlayHoldsTheClockAndResumesWithTheMusic) {
    ScriptedHost script;
    script.production_end = 100000;
    PlaybackHost host = script.Host();
    // Blocks of 8192 sample frames (185.76 ms) come on time for a second, then none for five
    // seconds, then on time again. Frames are 10 ms apart.
    constexpr uint32_t kBlockBytes = 32768;
    constexpr uint32_t kStallFrom = 2000, kStallTo = 7000;
    uint32_t blocks = 0;
    auto deliver = [&] {
        // The device's own time: it stops between kStallFrom and kStallTo and then goes on
        // where it was.
        const uint32_t played = script.now < kStallFrom   ? script.now - 1000
                                : script.now < kStallTo ? kStallFrom - 1000
                                                        : script.now - 1000 - (kStallTo - kStallFrom);
        const uint32_t due = played * 1764 / 10 / kBlockBytes; // 176.4 bytes a millisecond
        while (blocks < due) {
            ++blocks;
            script.audio = {kBlockBytes * blocks, script.now, 1};
        }
    };
    host.delay = [&](uint32_t ms) {
        script.now += ms;
        script.audio = {0, script.now, 1};
    };
    int frame = 0;
    host.swap = [&] {
        script.now += 10;
        deliver();
        ++frame;
    };
    host.escape_down = [&] { return script.now >= 9000; };
    PlaybackSettings settings;
    settings.music = true;
    settings.out = std::fopen("/dev/null", "w");
    PlaybackResult result = RunPlayback(host, settings);
    std::fclose(settings.out);
    EXPECT_EQ(result.end, PlaybackEnd::escape);
    // A frame every 10 ms all the way: the loop never waited on the device.
    EXPECT_GE(script.rendered_times.size(), 790u);

    const std::vector<uint32_t>& times = script.rendered_times;
    for (size_t k = 1; k < times.size(); ++k)
        ASSERT_GE(times[k], times[k - 1]) << "frame " << k << " stepped back";
    // The last block before the stall started at 5 x 185.76 = 928.8 ms of music, and came
    // at about 1929 ms; the clock stops 371 ms later (two buffers) and stays there while
    // the device is silent.
    const size_t stalled_frame = (4000 - 1000) / 10; // frames are drawn at 1000 + 10 k
    const size_t late_stalled_frame = (6900 - 1000) / 10;
    EXPECT_EQ(times[stalled_frame], times[late_stalled_frame]) << "the clock holds";
    EXPECT_LE(times[stalled_frame], (929u + 371u) / 10 + 1);
    EXPECT_GE(times[stalled_frame], 929u / 10);
    // Two seconds after the device is back the clock shows two more seconds of music, not
    // the seven of wall time since the stall began.
    const size_t resumed_frame = (9000 - 1000) / 10 - 1;
    EXPECT_LT(times[resumed_frame], times[stalled_frame] + 250u);
    EXPECT_GT(times[resumed_frame], times[stalled_frame] + 100u);
}
