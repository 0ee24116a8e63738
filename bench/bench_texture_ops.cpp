// Cost of every texture operation and generator on one 256 x 256 RGB image, as a multiple of
// memcpy of the same 196608 bytes measured in the same run (counter "x_memcpy"); "bar" is
// the multiple each one must stay under. Both are timed in thread CPU time, so that other
// work on the machine skews the ratio less.
#include "math/cosine_table.h"
#include "texture/filters.h"
#include "texture/generators.h"
#include "memcpy_reference.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <vector>

namespace korvane {
namespace {

constexpr int kSize = kGeneratorLayerSize;
constexpr int kBytes = kGeneratorLayerBytes;

using bench::ThreadSeconds;
double MemcpySeconds() {
    return bench::MemcpySeconds<kBytes, 500>();
}
std::vector<uint8_t> NoiseImage(uint32_t seed) {
    return bench::NoiseImage(kBytes, seed);
}

// Each iteration of a benchmark runs a batch of the operation and times it; the figure is
// the fastest batch, taken the same way as the reference, so that work that other programs
// do on the machine meanwhile skews neither.
class FastestBatch {
  public:
    static constexpr int kRuns = 8;
    void Start() { start_ = ThreadSeconds(); }
    void Stop() {
        const double seconds = (ThreadSeconds() - start_) / kRuns;
        if (fastest_ == 0.0 || seconds < fastest_)
            fastest_ = seconds;
    }
    void Report(benchmark::State& state, double bar) const {
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRuns);
        state.counters["x_memcpy"] = fastest_ / MemcpySeconds();
        if (bar > 0.0)
            state.counters["bar"] = bar;
    }

  private:
    double start_ = 0.0;
    double fastest_ = 0.0;
};

// Bars: per-byte operations stay within 10 times memcpy of the same bytes, geometric
// operations and generators within 30 times.
constexpr double kPerByteBar = 10.0;
constexpr double kGeometricBar = 30.0;

struct Images {
    std::vector<uint8_t> a = NoiseImage(2);
    std::vector<uint8_t> b = NoiseImage(3);
    std::vector<uint8_t> layer = NoiseImage(4);
    std::vector<uint8_t> out = std::vector<uint8_t>(kBytes);
};

void BM_Memcpy(benchmark::State& state) {
    Images images;
    FastestBatch batch;
    for (auto _ : state) {
        batch.Start();
        for (int run = 0; run < FastestBatch::kRuns; ++run) {
            std::memcpy(images.out.data(), images.a.data(), kBytes);
            benchmark::ClobberMemory();
        }
        batch.Stop();
    }
    batch.Report(state, 0.0); // the reference itself: no bar
}
BENCHMARK(BM_Memcpy);

void RunOperation(benchmark::State& state, TextureOperation operation,
                  std::array<float, kTextureParameterCount> parameters, double bar) {
    BuildCosineTable();
    Images images;
    const int code = static_cast<int>(operation);
    FastestBatch batch;
    for (auto _ : state) {
        batch.Start();
        for (int run = 0; run < FastestBatch::kRuns; ++run) {
            ApplyTextureOperation(code, images.out.data(), images.a.data(), images.b.data(),
                                  images.layer.data(), parameters.data(), kSize);
            benchmark::ClobberMemory();
        }
        batch.Stop();
    }
    batch.Report(state, bar);
}

// Typical parameters of each operation; the per-byte ones run the same loop whatever the
// values.
BENCHMARK_CAPTURE(RunOperation, Add, TextureOperation::kLayerAdd, {0.6f, 0.7f}, kPerByteBar);
BENCHMARK_CAPTURE(RunOperation, Multiply, TextureOperation::kLayerMultiply, {1.0f / 255.0f},
                  kPerByteBar);
BENCHMARK_CAPTURE(RunOperation, Maximum, TextureOperation::kLayerMaximum, {1.0f, 0.8f},
                  kPerByteBar);
BENCHMARK_CAPTURE(RunOperation, Minimum, TextureOperation::kLayerMinimum, {1.0f, 1.2f},
                  kPerByteBar);
BENCHMARK_CAPTURE(RunOperation, Invert, TextureOperation::kInvert, {}, 2.0);
BENCHMARK_CAPTURE(RunOperation, MultiplyImage, TextureOperation::kMultiply, {1.5f}, kPerByteBar);
BENCHMARK_CAPTURE(RunOperation, Offset, TextureOperation::kOffset, {17.0f, -40.0f}, kGeometricBar);
BENCHMARK_CAPTURE(RunOperation, Ripple, TextureOperation::kRipple, {0.05f, 0.03f, 3.0f, 2.0f},
                  kGeometricBar);
BENCHMARK_CAPTURE(RunOperation, Blur, TextureOperation::kBlur, {}, kGeometricBar);
BENCHMARK_CAPTURE(RunOperation, Emboss, TextureOperation::kEmboss, {2.0f}, kGeometricBar);
BENCHMARK_CAPTURE(RunOperation, Add2, TextureOperation::kAdd2, {0.5f, 0.5f}, kPerByteBar);
BENCHMARK_CAPTURE(RunOperation, Mul2, TextureOperation::kMul2, {1.0f / 255.0f}, kPerByteBar);
BENCHMARK_CAPTURE(RunOperation, Max2, TextureOperation::kMax2, {1.0f, 1.0f}, kPerByteBar);
BENCHMARK_CAPTURE(RunOperation, Min2, TextureOperation::kMin2, {1.0f, 1.0f}, kPerByteBar);

void RunGenerator(benchmark::State& state, GeneratorKind kind, std::vector<float> parameters) {
    BuildMazeTileTables();
    GeneratorLayer layer;
    layer.kind = kind;
    std::copy(parameters.begin(), parameters.end(), layer.parameters.begin());
    FastestBatch batch;
    for (auto _ : state) {
        batch.Start();
        for (int run = 0; run < FastestBatch::kRuns; ++run) {
            GenerateLayer(layer, kSize);
            benchmark::ClobberMemory();
        }
        batch.Stop();
    }
    batch.Report(state, kGeometricBar);
}

BENCHMARK_CAPTURE(RunGenerator, Color, GeneratorKind::kColor, {0.9f, 0.5f, 0.2f});
BENCHMARK_CAPTURE(RunGenerator, SinusPlasma, GeneratorKind::kSinusPlasma,
                  {0.9f, 0.5f, 0.2f, 3.0f, 2.0f});
BENCHMARK_CAPTURE(RunGenerator, RadialColors, GeneratorKind::kRadialColors,
                  {1.0f, 0.9f, 0.5f, 0.1f, 0.0f, 0.3f, 1.5f, 20.0f});
BENCHMARK_CAPTURE(RunGenerator, MazeSize3, GeneratorKind::kMaze,
                  {0.8f, 0.6f, 0.3f, 3.0f, 12.0f, 0.5f});
BENCHMARK_CAPTURE(RunGenerator, MazeSize1, GeneratorKind::kMaze,
                  {0.8f, 0.6f, 0.3f, 1.0f, 12.0f, 0.5f});
BENCHMARK_CAPTURE(RunGenerator, Bricks, GeneratorKind::kBricks,
                  {0.7f, 0.3f, 0.2f, 0.9f, 0.9f, 0.8f, 8.0f, 4.0f, 2.0f, 2.0f, 32.0f});
BENCHMARK_CAPTURE(RunGenerator, Noise, GeneratorKind::kNoise, {0.9f, 0.8f, 0.7f, 1234.0f});

} // namespace
} // namespace korvane
