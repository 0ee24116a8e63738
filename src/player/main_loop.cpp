#include "player/main_loop.h"

#include <cstdint>

namespace korvane {

namespace {

const char* const kAudioBufferMessage = "Audio buffer size:%u\n";
const char* const kBenchmarkMessage = "Benchmark result: %.2f fps\n";

// What happened to the frame after it was drawn.
enum class FrameStep { go_on, escape, quit };

// Steps 2 to 5 of a frame, shared by the pre-roll and the main loop: count the frame,
// take one event, look at Escape, swap. Escape is read after the event is taken, since
// taking it is what brings the keyboard state up to date.
FrameStep FinishFrame(const PlaybackHost& host, PlaybackResult& result) {
    ++result.frame_count;
    if (host.poll_event() == HostEvent::quit)
        return FrameStep::quit;
    if (host.escape_down())
        return FrameStep::escape;
    host.swap();
    return FrameStep::go_on;
}

// A device that stops calling back (stalled, or gone) leaves the latest block's moment
// running on the wall clock. Two device buffers past that callback the music has surely not
// been heard, so the clock goes no further until the device plays again: the picture holds,
// and resumes with the music instead of having run ahead of it. Ordinary lateness of a
// callback stays well inside the limit, which is never less than a quarter of a second for
// devices with small buffers.
constexpr uint32_t kMinimumStallLimit = 250;

uint32_t StallLimit(uint32_t buffer_frames) {
    const auto two_buffers =
        static_cast<uint32_t>(2 * static_cast<uint64_t>(buffer_frames) * 1000 / 44100);
    return two_buffers > kMinimumStallLimit ? two_buffers : kMinimumStallLimit;
}

uint32_t StalledNow(const AudioClockSample& sample, uint32_t now, uint32_t stall_limit) {
    // Ticks wrap after 49 days; a callback stamped a moment after `now` was read is not a
    // stall either.
    const auto since_callback = static_cast<int32_t>(now - sample.callback_time);
    return since_callback > static_cast<int32_t>(stall_limit) ? sample.callback_time + stall_limit
                                                               : now;
}

} // namespace

uint32_t MusicDemoClock(const AudioClockSample& sample, uint32_t music_offset, uint32_t now) {
    double position = static_cast<double>(static_cast<float>(sample.bytes_before)) * (1.0 / 176.4);
    double clock = position + static_cast<double>(music_offset) -
                   static_cast<double>(sample.callback_time) + static_cast<double>(now);
    return static_cast<uint32_t>(static_cast<int64_t>(clock));
}

uint32_t NextMusicClock(uint32_t last_clock, const AudioClockSample& sample, uint32_t music_offset,
                        uint32_t now) {
    // A callback that ran late gives a moment the last frame has already shown; the
    // picture holds still rather than stepping back.
    uint32_t clock = MusicDemoClock(sample, music_offset, now);
    return clock > last_clock ? clock : last_clock;
}

float BenchmarkFramesPerSecond(int32_t frame_count, uint32_t demo_clock) {
    // A production that ends on its first frame has a clock of 0, and frames / 0 seconds
    // is no figure at all: the line is left out rather than printing nan or inf.
    if (demo_clock == 0)
        return -1.0f;
    return static_cast<float>(frame_count) / (static_cast<float>(demo_clock) * 0.001f);
}

PlaybackResult RunPlayback(const PlaybackHost& host, const PlaybackSettings& settings) {
    PlaybackResult result;
    uint32_t clock_base = 0;

    // Start of playback.
    if (settings.music)
        host.reset_audio_counter();
    if (!settings.music) {
        clock_base = host.ticks();
    } else {
        host.start_decoder();
        if (settings.music_offset == 0) {
            host.start_audio();
            // The first frame waits for the first block of music, so that the clock
            // starts from the music's own position. A device that stalls before its first
            // block does not hold the window hostage: closing it or Escape still end.
            while (!host.audio_clock().ready) {
                host.delay(10);
                if (host.audio_clock().ready)
                    break;
                if (host.poll_event() == HostEvent::quit) {
                    result.end = PlaybackEnd::quit;
                    return result;
                }
                if (host.escape_down()) {
                    result.end = PlaybackEnd::escape;
                    return result;
                }
            }
        } else {
            clock_base = host.ticks();
        }
        std::fprintf(settings.audio_buffer_out ? settings.audio_buffer_out : settings.out,
                     kAudioBufferMessage, host.audio_buffer_frames());
    }
    bool benchmark = true;
    const uint32_t stall_limit = settings.music ? StallLimit(host.audio_buffer_frames()) : 0;

    // Pre-roll: with a music offset the production runs on the wall clock until the
    // music is due, with the device still paused.
    if (settings.music_offset != 0) {
        for (;;) {
            if (host.render(result.demo_clock / 10) == 0)
                break;
            FrameStep step = FinishFrame(host, result);
            if (step == FrameStep::quit) {
                result.end = PlaybackEnd::quit;
                return result;
            }
            if (step == FrameStep::escape) {
                benchmark = false;
                break;
            }
            result.demo_clock = host.ticks() - clock_base;
            if (result.demo_clock > settings.music_offset) {
                if (settings.music)
                    host.start_audio();
                break;
            }
        }
    }

    // Main loop.
    for (;;) {
        if (host.render(result.demo_clock / 10) == 0) {
            result.end = PlaybackEnd::finished;
            float fps = BenchmarkFramesPerSecond(result.frame_count, result.demo_clock);
            if (benchmark && fps >= 0.0f)
                std::fprintf(settings.out, kBenchmarkMessage, static_cast<double>(fps));
            return result;
        }
        FrameStep step = FinishFrame(host, result);
        if (step == FrameStep::quit) {
            result.end = PlaybackEnd::quit;
            return result;
        }
        if (step == FrameStep::escape) {
            result.end = PlaybackEnd::escape;
            return result;
        }
        if (!settings.music) {
            result.demo_clock = host.ticks() - clock_base;
            continue;
        }
        AudioClockSample sample = host.audio_clock();
        if (!sample.ready) {
            // The music buffer ran low: hold the clock so the next frame shows the same
            // moment, and give the decoder time to refill.
            host.delay(10);
        } else if (sample.callback_time != 0) {
            result.demo_clock = NextMusicClock(result.demo_clock, sample, settings.music_offset,
                                               StalledNow(sample, host.ticks(), stall_limit));
        } else {
            result.demo_clock = 0;
        }
    }
}

} // namespace korvane
