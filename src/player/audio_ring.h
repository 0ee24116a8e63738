// The audio ring between the decode thread and the audio device's callback: 256 KiB of
// 44100 Hz 16-bit stereo, filled in chunks sized by the free space and emptied one device
// buffer at a time, plus the values the callback publishes for the demo clock. Plain logic
// over atomics: the SDL glue (music.cpp) only calls these with the device's buffers.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "player/main_loop.h"

namespace korvane {

constexpr uint32_t kAudioRingSize = 0x40000;    // bytes
constexpr uint32_t kLeadingSilence = 8192;      // bytes of silence before the music
constexpr uint32_t kCallbackThreshold = 0x8000; // the callback wants more than this
constexpr uint32_t kDecodeSkipFreeSpace = 8192; // the decoder waits at this free space
constexpr uint32_t kAudioBytesPerFrame = 4;     // 16-bit stereo
constexpr uint32_t kDecodeInterval = 17;        // milliseconds between decode steps

// One writer per value: the read position and everything published belong to the
// callback, the write position to the decode thread. Readers of another thread's value see
// it no older than the last time it was stored (acquire/release), and never torn.
struct AudioRing {
    uint8_t buffer[kAudioRingSize];
    std::atomic<uint32_t> read_position{0};
    std::atomic<uint32_t> write_position{0};
    std::atomic<uint32_t> total_bytes{0}; // handed to the device so far
    // Bytes before and callback time of the latest callback that delivered data, in one
    // word, so that the main loop never pairs a byte count with another callback's time.
    std::atomic<uint64_t> stamp{0};
    std::atomic<uint32_t> ready{0};
};

// Fills `frames` 44100 Hz stereo sample frames at `destination` (the decoder side).
using AudioSource = std::function<void(int16_t* destination, uint32_t frames)>;

uint32_t BytesBuffered(uint32_t read, uint32_t write);
// Equal positions count as a completely free ring.
uint32_t FreeSpace(uint32_t read, uint32_t write);
// Bytes the decoder fills in one step at a given free space: the emptier the ring, the
// larger the chunk, so that an emptied ring is refilled in a few steps.
uint32_t DecodeChunkSize(uint32_t free_space);

// Before the decode thread and the device start: silence everywhere, the reader at the
// start and the writer after the leading silence; nothing published yet.
void ResetAudioRing(AudioRing& ring);

// One step of the decode thread: fills one chunk from the source at the write position,
// in two pieces when it runs over the buffer's end. Returns the bytes filled (0 when the
// ring is full enough to wait).
uint32_t DecodeIntoRing(AudioRing& ring, const AudioSource& source);

// The decode thread's body: a step every 17 ms (through `delay`) for as long as
// `keep_going` says so; the player's thread never stops.
void RunDecodeLoop(AudioRing& ring, const AudioSource& source,
                   const std::function<void(uint32_t ms)>& delay,
                   const std::function<bool()>& keep_going);

// The callback's body: copies one device buffer of `length` bytes out of the ring and
// publishes the byte count and `now` (SDL ticks), or, with too little buffered, leaves the
// stream as it is and publishes ready = 0. Returns whether it delivered.
bool FillDeviceBuffer(AudioRing& ring, uint8_t* stream, uint32_t length, uint32_t now);

// The start of playback: bytes before (and the callback time with it) back to 0.
void ResetAudioClock(AudioRing& ring);

// The published values, as the main loop reads them once per frame.
AudioClockSample ReadAudioClock(const AudioRing& ring);

} // namespace korvane
