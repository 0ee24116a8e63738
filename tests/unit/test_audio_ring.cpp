// The audio ring with scripted positions: chunk sizes, the split at the buffer's end, the
// callback's threshold and what it publishes; then the decoder and the callback on threads
// of their own (this file is also built under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "player/audio_ring.h"

using namespace korvane;

namespace {

// A source that numbers its sample frames: frame n holds n (low 16 bits) on the left and
// n >> 16 on the right, so any byte of the ring says which frame of the music it came from.
struct CountingSource {
    uint32_t next = 0;
    uint32_t end = UINT32_MAX;    // frames from here on are silence
    std::vector<uint32_t> pieces; // frames asked for, one entry per call
    AudioSource Source() {
        return [this](int16_t* destination, uint32_t frames) {
            pieces.push_back(frames);
            for (uint32_t i = 0; i < frames; ++i, ++next) {
                bool music = next < end;
                destination[2 * i] = music ? static_cast<int16_t>(next & 0xFFFF) : 0;
                destination[2 * i + 1] = music ? static_cast<int16_t>(next >> 16) : 0;
            }
        };
    }
};

uint32_t FrameNumberAt(const uint8_t* bytes) {
    uint16_t left, right;
    std::memcpy(&left, bytes, 2);
    std::memcpy(&right, bytes + 2, 2);
    return static_cast<uint32_t>(left) | static_cast<uint32_t>(right) << 16;
}

std::unique_ptr<AudioRing> FreshRing() {
    auto ring = std::make_unique<AudioRing>();
    ResetAudioRing(*ring);
    return ring;
}

void SetPositions(AudioRing& ring, uint32_t read, uint32_t write) {
    ring.read_position = read;
    ring.write_position = write;
}

} // namespace

TEST(AudioRing, BufferedAndFreeSpace) {
    struct Case {
        uint32_t read, write, buffered, free_space;
    };
    const Case cases[] = {
        {0, 8192, 8192, 253952},
        {100000, 100000, 0, 262144}, // equal positions: a completely free ring
        {262140, 4, 8, 262136},      // the writer has wrapped
        {4, 262140, 262136, 8},
        {8192, 0, 253952, 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "read " << c.read << " write " << c.write);
        EXPECT_EQ(BytesBuffered(c.read, c.write), c.buffered);
        EXPECT_EQ(FreeSpace(c.read, c.write), c.free_space);
    }
}

TEST(AudioRing, ChunkSizeAtEveryFreeSpaceBoundary) {
    struct Case {
        uint32_t free_space, chunk;
    };
    const Case cases[] = {
        {8196, 2048},    {0x7FFF, 2048},   {0x8000, 4096},   {0xFFFF, 4096},    {0x10000, 8192},
        {0x1FFFF, 8192}, {0x20000, 16384}, {0x3FFFF, 16384}, {0x40000, 262144},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeChunkSize(c.free_space), c.chunk) << "free space " << c.free_space;
}

TEST(AudioRing, DecodeStepsFromScriptedPositions) {
    struct Case {
        const char* what;
        uint32_t read, write;
        uint32_t chunk, new_write;
        std::vector<uint32_t> pieces; // sample frames decoded per piece
    };
    const std::vector<Case> cases = {
        {"after the reset", 0, 8192, 16384, 24576, {4096}},
        {"free space of exactly 8192: wait", 16384, 8192, 0, 8192, {}},
        {"just over 8192 free", 16388, 8192, 2048, 10240, {512}},
        {"reader ahead, 40000 free", 48192, 8192, 4096, 12288, {1024}},
        {"split at the buffer's end", 100000, 260096, 8192, 6144, {512, 1536}},
        {"ending exactly at the buffer's end", 100000, 253952, 8192, 0, {2048}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto ring = FreshRing();
        SetPositions(*ring, c.read, c.write);
        CountingSource source;
        EXPECT_EQ(DecodeIntoRing(*ring, source.Source()), c.chunk);
        EXPECT_EQ(ring->write_position.load(), c.new_write);
        EXPECT_EQ(ring->read_position.load(), c.read);
        EXPECT_EQ(source.pieces, c.pieces);
        // The pieces lie back to back from the old write position, across the end.
        for (uint32_t n = 0; n < c.chunk / 4; ++n) {
            uint32_t at = (c.write + n * 4) % kAudioRingSize;
            ASSERT_EQ(FrameNumberAt(ring->buffer + at), n) << "byte " << at;
        }
    }
}

TEST(AudioRing, CallbackThresholdAndPublishedValues) {
    struct Case {
        const char* what;
        uint32_t read, write, length;
        bool delivers;
    };
    const std::vector<Case> cases = {
        {"exactly 32768 buffered", 0, 32768, 32768, false},
        {"32772 buffered", 0, 32772, 32768, true},
        {"a smaller device buffer still waits for 32768", 0, 32768, 4096, false},
        {"a larger device buffer needs more than itself", 0, 65536, 65536, false},
        {"a larger device buffer with enough", 0, 65540, 65536, true},
        {"a copy across the end", 250000, 40000, 32768, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto ring = FreshRing();
        for (uint32_t at = 0; at < kAudioRingSize; at += 4) {
            uint32_t n = at / 4;
            std::memcpy(ring->buffer + at, &n, 4);
        }
        SetPositions(*ring, c.read, c.write);
        ring->total_bytes = 1000000;
        ring->stamp = 777; // an earlier callback's bytes before, at time 0
        ring->ready = 1;
        std::vector<uint8_t> stream(c.length, 0xAA);
        EXPECT_EQ(FillDeviceBuffer(*ring, stream.data(), c.length, 5000), c.delivers);
        AudioClockSample sample = ReadAudioClock(*ring);
        if (!c.delivers) {
            EXPECT_EQ(sample.ready, 0u);
            EXPECT_EQ(sample.bytes_before, 777u) << "the last delivery stays published";
            EXPECT_EQ(ring->read_position.load(), c.read);
            EXPECT_EQ(ring->total_bytes.load(), 1000000u);
            EXPECT_EQ(stream, std::vector<uint8_t>(c.length, 0xAA)) << "stream untouched";
            continue;
        }
        EXPECT_EQ(sample.ready, 1u);
        EXPECT_EQ(sample.bytes_before, 1000000u);
        EXPECT_EQ(sample.callback_time, 5000u);
        EXPECT_EQ(ring->total_bytes.load(), 1000000u + c.length);
        EXPECT_EQ(ring->read_position.load(), (c.read + c.length) % kAudioRingSize);
        for (uint32_t at = 0; at < c.length; at += 4)
            ASSERT_EQ(FrameNumberAt(stream.data() + at), ((c.read + at) % kAudioRingSize) / 4)
                << "stream byte " << at;
    }
}

TEST(AudioRing, OddDeviceBufferKeepsWholeSampleFrames) {
    auto ring = FreshRing();
    SetPositions(*ring, 0, 100000);
    std::vector<uint8_t> stream(32770, 0xAA);
    ASSERT_TRUE(FillDeviceBuffer(*ring, stream.data(), 32770, 10));
    EXPECT_EQ(ring->read_position.load(), 32768u) << "the ring stays on sample frames";
    EXPECT_EQ(stream[32768], 0);
    EXPECT_EQ(stream[32769], 0);
}

TEST(AudioRing, ResetOfTheClockAndTheRing) {
    auto ring = FreshRing();
    EXPECT_EQ(ring->read_position.load(), 0u);
    EXPECT_EQ(ring->write_position.load(), kLeadingSilence);
    SetPositions(*ring, 0, 100000);
    std::vector<uint8_t> stream(32768);
    FillDeviceBuffer(*ring, stream.data(), 32768, 10);
    FillDeviceBuffer(*ring, stream.data(), 32768, 20);
    EXPECT_EQ(ReadAudioClock(*ring).bytes_before, 32768u);
    ResetAudioClock(*ring);
    AudioClockSample sample = ReadAudioClock(*ring);
    EXPECT_EQ(sample.bytes_before, 0u);
    EXPECT_EQ(sample.callback_time, 0u);
}

namespace {

// What a device hears from a ring fed by a numbered source that ends after `music_frames`,
// with the decoder and the callback taking turns by the given pattern.
std::vector<uint32_t> HeardFrames(uint32_t music_frames, uint32_t callbacks,
                                  uint32_t decode_steps_per_callback, uint32_t length) {
    auto ring = FreshRing();
    CountingSource source;
    source.end = music_frames;
    std::vector<uint32_t> heard;
    std::vector<uint8_t> stream(length);
    for (uint32_t k = 0; k < callbacks; ++k) {
        for (uint32_t d = 0; d < decode_steps_per_callback; ++d)
            DecodeIntoRing(*ring, source.Source());
        if (!FillDeviceBuffer(*ring, stream.data(), length, k + 1))
            continue;
        for (uint32_t at = 0; at < length; at += 4)
            heard.push_back(FrameNumberAt(stream.data() + at));
    }
    return heard;
}

} // namespace

TEST(AudioRing, DeviceHearsLeadingSilenceThenEveryFrameOnceThenSilence) {
    // Ten seconds of music through many turns of the ring, at a device buffer of 8192
    // frames and 17 ms decode steps (11 per device buffer), then silence for good.
    const uint32_t music_frames = 441000;
    std::vector<uint32_t> heard = HeardFrames(music_frames, 80, 11, 32768);
    ASSERT_GT(heard.size(), music_frames + 2048 + 8192);
    for (uint32_t i = 0; i < 2048; ++i)
        ASSERT_EQ(heard[i], 0u) << "leading silence, frame " << i;
    for (uint32_t n = 0; n < music_frames; ++n)
        ASSERT_EQ(heard[2048 + n], n) << "music frame " << n;
    for (size_t i = 2048 + music_frames; i < heard.size(); ++i)
        ASSERT_EQ(heard[i], 0u) << "after the end, frame " << i;
}

TEST(AudioRing, StarvedDeviceResumesWhereItStopped) {
    // One decode step per callback cannot keep up: some callbacks find too little, none
    // skips or repeats music.
    std::vector<uint32_t> heard = HeardFrames(UINT32_MAX, 200, 2, 32768);
    ASSERT_GT(heard.size(), 2048u + 8192u);
    for (uint32_t n = 0; n + 2048 < heard.size(); ++n)
        ASSERT_EQ(heard[2048 + n], n);
}

TEST(AudioRing, DecoderAndCallbackOnTheirOwnThreads) {
    // The three threads of the player, as fast as they go: the decoder, the device's
    // callback and the main loop reading the published values.
    auto ring = FreshRing();
    CountingSource source;
    std::atomic<bool> done{false};
    std::thread decoder([&] {
        RunDecodeLoop(
            *ring, source.Source(),
            [](uint32_t) { std::this_thread::sleep_for(std::chrono::microseconds(200)); },
            [&] { return !done.load(); });
    });
    std::atomic<uint32_t> deliveries{0};
    std::atomic<uint32_t> wrong_frames{0};
    std::thread device([&] {
        std::vector<uint8_t> stream(32768);
        uint32_t position = 0; // sample frames heard so far
        while (deliveries < 100) {
            // The time stamp is the delivery's number, so that the main loop can tell
            // whether a byte count and a time stamp belong together.
            if (!FillDeviceBuffer(*ring, stream.data(), 32768, deliveries + 1)) {
                std::this_thread::yield();
                continue;
            }
            ++deliveries;
            for (uint32_t at = 0; at < 32768; at += 4, ++position) {
                uint32_t expected = position < 2048 ? 0 : position - 2048;
                if (FrameNumberAt(stream.data() + at) != expected)
                    ++wrong_frames;
            }
        }
        done = true;
    });
    uint32_t last_bytes = 0;
    uint32_t steps_back = 0;
    uint32_t mismatched = 0;
    while (!done) {
        AudioClockSample sample = ReadAudioClock(*ring);
        if (sample.bytes_before < last_bytes)
            ++steps_back;
        if (sample.callback_time != 0 && sample.bytes_before != (sample.callback_time - 1) * 32768u)
            ++mismatched;
        last_bytes = sample.bytes_before;
        std::this_thread::yield();
    }
    device.join();
    decoder.join();
    EXPECT_EQ(deliveries.load(), 100u);
    EXPECT_EQ(wrong_frames.load(), 0u) << "every frame of music once, in order";
    EXPECT_EQ(steps_back, 0u);
    EXPECT_EQ(mismatched, 0u) << "a byte count published with another callback's time";
}
