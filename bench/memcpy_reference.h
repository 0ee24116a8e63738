// What the image benchmarks measure against: memcpy of the same bytes, timed in thread CPU
// time as the fastest of several batches (the figure least disturbed by other work on the
// machine, which makes every ratio err on the high side), and a fixed noise image to work on.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

namespace korvane::bench {

inline double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// A fixed pseudo-random image, so that every run measures the same work.
inline std::vector<uint8_t> NoiseImage(size_t bytes, uint32_t seed) {
    std::vector<uint8_t> image(bytes);
    for (uint8_t& byte : image) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(seed >> 24);
    }
    return image;
}

// Seconds for one memcpy of kBytes, in cache, measured once per program.
template <size_t kBytes, int kBatch> double MemcpySeconds() {
    static const double seconds = [] {
        std::vector<uint8_t> source = NoiseImage(kBytes, 1);
        std::vector<uint8_t> target(kBytes);
        std::array<double, 15> batches{};
        for (int warm = 0; warm < kBatch; ++warm) {
            std::memcpy(target.data(), source.data(), kBytes);
            benchmark::ClobberMemory();
        }
        for (double& batch : batches) {
            const double start = ThreadSeconds();
            for (int i = 0; i < kBatch; ++i) {
                std::memcpy(target.data(), source.data(), kBytes);
                benchmark::ClobberMemory();
            }
            batch = (ThreadSeconds() - start) / kBatch;
        }
        return *std::min_element(batches.begin(), batches.end());
    }();
    return seconds;
}

} // namespace korvane::bench
