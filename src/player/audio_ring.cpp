#include "player/audio_ring.h"

#include <algorithm>
#include <cstring>

namespace korvane {

uint32_t BytesBuffered(uint32_t read, uint32_t write) {
    return read <= write ? write - read : write + kAudioRingSize - read;
}

uint32_t FreeSpace(uint32_t read, uint32_t write) {
    return read > write ? read - write : read + kAudioRingSize - write;
}

uint32_t DecodeChunkSize(uint32_t free_space) {
    if (free_space <= 0x7FFF)
        return 2048;
    if (free_space <= 0xFFFF)
        return 4096;
    if (free_space <= 0x1FFFF)
        return 8192;
    if (free_space <= 0x3FFFF)
        return 16384;
    return kAudioRingSize;
}

void ResetAudioRing(AudioRing& ring) {
    std::memset(ring.buffer, 0, sizeof ring.buffer);
    ring.read_position.store(0, std::memory_order_relaxed);
    ring.write_position.store(kLeadingSilence, std::memory_order_relaxed);
    ring.total_bytes.store(0, std::memory_order_relaxed);
    ring.stamp.store(0, std::memory_order_relaxed);
    ring.ready.store(0, std::memory_order_release);
}

namespace {

// Decodes `bytes` (whole sample frames) into the ring at `at`, through a buffer of 16-bit
// values, since the ring itself is bytes.
void FillRingPiece(AudioRing& ring, uint32_t at, uint32_t bytes, const AudioSource& source) {
    constexpr uint32_t kScratchFrames = 4096;
    int16_t scratch[kScratchFrames * 2];
    while (bytes > 0) {
        uint32_t frames = std::min(bytes / kAudioBytesPerFrame, kScratchFrames);
        source(scratch, frames);
        std::memcpy(ring.buffer + at, scratch, frames * kAudioBytesPerFrame);
        at += frames * kAudioBytesPerFrame;
        bytes -= frames * kAudioBytesPerFrame;
    }
}

} // namespace

uint32_t DecodeIntoRing(AudioRing& ring, const AudioSource& source) {
    // Acquire: the callback has finished copying out what lies before its read position,
    // so those bytes may be overwritten.
    uint32_t read = ring.read_position.load(std::memory_order_acquire);
    uint32_t write = ring.write_position.load(std::memory_order_relaxed);
    uint32_t free_space = FreeSpace(read, write);
    if (free_space <= kDecodeSkipFreeSpace)
        return 0;
    uint32_t chunk = DecodeChunkSize(free_space);
    uint32_t first = std::min(chunk, kAudioRingSize - write);
    FillRingPiece(ring, write, first, source);
    FillRingPiece(ring, 0, chunk - first, source);
    // Release: the samples are in place before the callback can see them as buffered.
    ring.write_position.store((write + chunk) % kAudioRingSize, std::memory_order_release);
    return chunk;
}

void RunDecodeLoop(AudioRing& ring, const AudioSource& source,
                   const std::function<void(uint32_t ms)>& delay,
                   const std::function<bool()>& keep_going) {
    while (keep_going()) {
        delay(kDecodeInterval);
        DecodeIntoRing(ring, source);
    }
}

bool FillDeviceBuffer(AudioRing& ring, uint8_t* stream, uint32_t length, uint32_t now) {
    // Whole sample frames only: an odd length from a converting device must not shift the
    // ring by a byte, which would turn every later sample into noise.
    uint32_t whole = length - length % kAudioBytesPerFrame;
    uint32_t read = ring.read_position.load(std::memory_order_relaxed);
    uint32_t write = ring.write_position.load(std::memory_order_acquire);
    // The reader must never reach the writer; a device buffer larger than the usual
    // 32768 bytes needs more than its own length buffered.
    if (BytesBuffered(read, write) <= std::max(kCallbackThreshold, whole)) {
        ring.ready.store(0, std::memory_order_release);
        return false;
    }
    uint32_t before = ring.total_bytes.load(std::memory_order_relaxed);
    ring.total_bytes.store(before + whole, std::memory_order_relaxed);

    uint32_t first = std::min(whole, kAudioRingSize - read);
    std::memcpy(stream, ring.buffer + read, first);
    std::memcpy(stream + first, ring.buffer, whole - first);
    std::memset(stream + whole, 0, length - whole);
    ring.read_position.store((read + whole) % kAudioRingSize, std::memory_order_release);

    ring.stamp.store(static_cast<uint64_t>(before) | (static_cast<uint64_t>(now) << 32),
                     std::memory_order_release);
    ring.ready.store(1, std::memory_order_release);
    return true;
}

void ResetAudioClock(AudioRing& ring) {
    ring.stamp.store(0, std::memory_order_release);
}

AudioClockSample ReadAudioClock(const AudioRing& ring) {
    AudioClockSample sample;
    sample.ready = ring.ready.load(std::memory_order_acquire);
    uint64_t stamp = ring.stamp.load(std::memory_order_acquire);
    sample.bytes_before = static_cast<uint32_t>(stamp);
    sample.callback_time = static_cast<uint32_t>(stamp >> 32);
    return sample;
}

} // namespace korvane
