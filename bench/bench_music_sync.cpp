// How closely the demo clock follows the music: the ring, its decode thread and the
// device's callback run on SDL's dummy audio driver (or the one SDL_AUDIODRIVER names, such
// as disk), which takes buffers at real-time pace; a frame loop at 60 Hz computes the
// clock as the player does and compares it with the position of the audio handed to the
// device, measured on a microsecond clock from the callback that handed it over.
//
//   build/bench/bench_music_sync            (ten seconds of playback)
//
// Counters: median and 99th percentile of |clock - position| in milliseconds (goal: under
// 2 and 5), the largest step backwards of the clock (and of the bare formula, which a late
// callback takes backwards), how late the latest callback came, and the frames held while
// the ring ran low.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "player/audio_ring.h"
#include "player/main_loop.h"

using namespace korvane;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFrames = 600; // ten seconds at 60 Hz

// One record per delivering callback, written by the callback thread only; the count is
// published after the record, so the frame loop reads whole records.
struct Delivery {
    uint32_t bytes_before;
    int64_t microseconds; // on the steady clock, since the start
};

struct SyncState {
    AudioRing ring;
    std::vector<Delivery> deliveries = std::vector<Delivery>(4096);
    std::atomic<uint32_t> delivered{0};
    std::atomic<bool> stop{false};
    Clock::time_point start = Clock::now();
    double phase = 0.0;
};

SyncState* g_state = nullptr;

int64_t MicrosecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

void SyncCallback(void*, Uint8* stream, int length) {
    SyncState& state = *g_state;
    int64_t at = MicrosecondsSince(state.start);
    uint32_t before = state.ring.total_bytes.load(std::memory_order_relaxed);
    if (!FillDeviceBuffer(state.ring, stream, static_cast<uint32_t>(length), SDL_GetTicks()))
        return;
    uint32_t k = state.delivered.load(std::memory_order_relaxed);
    if (k < state.deliveries.size()) {
        state.deliveries[k] = {before, at};
        state.delivered.store(k + 1, std::memory_order_release);
    }
}

int SyncDecodeLoop(void*) {
    SyncState& state = *g_state;
    // A 440 Hz tone: what is played does not matter to the clock, only when.
    AudioSource tone = [&state](int16_t* destination, uint32_t frames) {
        for (uint32_t i = 0; i < frames; ++i) {
            auto v = static_cast<int16_t>(8000.0 * std::sin(state.phase));
            destination[2 * i] = destination[2 * i + 1] = v;
            state.phase += 2.0 * M_PI * 440.0 / 44100.0;
        }
    };
    RunDecodeLoop(
        state.ring, tone, [](uint32_t ms) { SDL_Delay(ms); },
        [&state] { return !state.stop.load(); });
    return 0;
}

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    size_t index = static_cast<size_t>(fraction * (values.size() - 1) + 0.5);
    return values[index];
}

void BM_MusicClockFollowsTheDevice(benchmark::State& bench) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_TIMER) != 0) {
        bench.SkipWithError(SDL_GetError());
        return;
    }
    for (auto _ : bench) {
        auto state = std::make_unique<SyncState>();
        g_state = state.get();
        ResetAudioRing(state->ring);
        SDL_AudioSpec wanted{};
        wanted.freq = 44100;
        wanted.format = AUDIO_S16LSB;
        wanted.channels = 2;
        wanted.samples = 8192;
        wanted.callback = SyncCallback;
        if (SDL_OpenAudio(&wanted, nullptr) != 0) {
            bench.SkipWithError(SDL_GetError());
            return;
        }
        SDL_Thread* decoder = SDL_CreateThread(SyncDecodeLoop, nullptr);
        ResetAudioClock(state->ring);
        SDL_PauseAudio(0);
        while (!ReadAudioClock(state->ring).ready)
            SDL_Delay(10);

        std::vector<double> errors;
        uint32_t clock = 0, last_raw = 0;
        double step_back = 0.0, raw_step_back = 0.0;
        int held = 0;
        Clock::time_point next_frame = Clock::now();
        for (int frame = 0; frame < kFrames; ++frame) {
            next_frame += std::chrono::microseconds(16667);
            std::this_thread::sleep_until(next_frame);
            AudioClockSample sample = ReadAudioClock(state->ring);
            uint32_t k = state->delivered.load(std::memory_order_acquire);
            int64_t now_us = MicrosecondsSince(state->start);
            uint32_t now = SDL_GetTicks();
            if (!sample.ready) {
                ++held; // the player holds the clock and waits 10 ms
                SDL_Delay(10);
                continue;
            }
            uint32_t raw = MusicDemoClock(sample, 0, now);
            uint32_t next = NextMusicClock(clock, sample, 0, now);
            if (frame > 0) {
                raw_step_back = std::max(raw_step_back, static_cast<double>(last_raw) - raw);
                step_back = std::max(step_back, static_cast<double>(clock) - next);
            }
            last_raw = raw;
            clock = next;
            if (k == 0)
                continue;
            const Delivery& d = state->deliveries[k - 1];
            double position = d.bytes_before / 176.4 + (now_us - d.microseconds) / 1000.0;
            errors.push_back(std::fabs(clock - position));
        }
        SDL_PauseAudio(1);
        state->stop = true;
        SDL_WaitThread(decoder, nullptr);
        SDL_CloseAudio();
        g_state = nullptr;

        // How late the latest-running callback came, against the audio it had handed over
        // before: the clock holds for as long, rather than stepping back.
        double latest = 0.0;
        uint32_t delivered = state->delivered.load(std::memory_order_acquire);
        for (uint32_t k = 1; k < delivered; ++k) {
            const Delivery& a = state->deliveries[k - 1];
            const Delivery& b = state->deliveries[k];
            latest = std::max(latest, (b.microseconds - a.microseconds) / 1000.0 -
                                          (b.bytes_before - a.bytes_before) / 176.4);
        }
        if (errors.empty()) {
            bench.SkipWithError("the device never took a buffer");
            return;
        }
        bench.counters["median_ms"] = Percentile(errors, 0.5);
        bench.counters["p99_ms"] = Percentile(errors, 0.99);
        bench.counters["median_vs_2ms"] = Percentile(errors, 0.5) / 2.0;
        bench.counters["p99_vs_5ms"] = Percentile(errors, 0.99) / 5.0;
        bench.counters["step_back_ms"] = step_back;
        bench.counters["formula_step_back_ms"] = raw_step_back;
        bench.counters["held_frames"] = held;
        bench.counters["latest_callback_ms"] = latest;
    }
    SDL_Quit();
}

} // namespace

BENCHMARK(BM_MusicClockFollowsTheDevice)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
