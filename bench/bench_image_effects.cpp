// Cost of one 512 x 512 24-bit render of each 2D image effect, in milliseconds ("ms") and as
// a multiple of memcpy of the same 786,432 bytes measured in the same run ("x_memcpy"); "bar"
// is the number of milliseconds each kind must stay under. Then the cost of a whole update
// (render and upload) from memory and through a pixel buffer, on an OpenGL window of its own
// (run it under scripts/run-headless): "x_memory" of the pixel-buffer update must stay at or
// under 1, give or take the noise of the measurement (see UpdateKind).
// Render figures are in thread CPU time, so that other work on the machine skews them less;
// updates are in wall time, since the driver may work in threads of its own.
#include "texture/image_effects.h"
#include "math/cosine_table.h"
#include "model/project.h"
#include "memcpy_reference.h"

#include <GL/glew.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace korvane {
namespace {

constexpr uint32_t kSide = 512;
constexpr size_t kBytes = kSide * kSide * 3; // 786,432

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

using bench::ThreadSeconds;
double MemcpySeconds() {
    return bench::MemcpySeconds<kBytes, 200>();
}
std::vector<uint8_t> NoiseImage(uint32_t seed) {
    return bench::NoiseImage(kBytes, seed);
}

void BM_Memcpy(benchmark::State& state) {
    std::vector<uint8_t> source = NoiseImage(2);
    std::vector<uint8_t> target(kBytes);
    const double start = ThreadSeconds();
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), kBytes);
        benchmark::ClobberMemory();
    }
    const double seconds = (ThreadSeconds() - start) / static_cast<double>(state.iterations());
    state.counters["ms"] = seconds * 1e3;
    state.counters["x_memcpy"] = seconds / MemcpySeconds();
}
BENCHMARK(BM_Memcpy);

// One kind; the parameter steps every render, as a playing production's does.
void RenderKind(benchmark::State& state, ImageEffectKind kind, double bar_ms) {
    BuildCosineTable();
    const auto code = static_cast<uint8_t>(kind);
    std::unique_ptr<ImageEffectState> effect_state = CreateImageEffectState(code, kSide, kSide, 24);
    std::vector<uint8_t> out(kBytes);
    float parameter = 37.25f;
    const double start = ThreadSeconds();
    for (auto _ : state) {
        RenderImageEffect(code, kSide, kSide, 24, {parameter, 10.0f}, effect_state.get(),
                          out.data());
        parameter += 0.7f;
        benchmark::ClobberMemory();
    }
    const double seconds = (ThreadSeconds() - start) / static_cast<double>(state.iterations());
    state.counters["ms"] = seconds * 1e3;
    state.counters["x_memcpy"] = seconds / MemcpySeconds();
    state.counters["bar"] = bar_ms;
}
BENCHMARK_CAPTURE(RenderKind, Test, ImageEffectKind::kTest, 0.3);
BENCHMARK_CAPTURE(RenderKind, Effect1, ImageEffectKind::kEffect1, 1.0);
BENCHMARK_CAPTURE(RenderKind, Amoba, ImageEffectKind::kAmoba, 1.0);
BENCHMARK_CAPTURE(RenderKind, Rotate, ImageEffectKind::kRotate, 1.0);
BENCHMARK_CAPTURE(RenderKind, Normalmap, ImageEffectKind::kNormalmap, 0.5);

// A small OpenGL window for the update benchmarks, opened once; false without a display.
bool OpenGlWindow() {
    static const bool ready = [] {
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            return false;
        if (SDL_SetVideoMode(64, 64, 24, SDL_OPENGL) == nullptr)
            return false;
        return glewInit() == GLEW_OK && GLEW_ARB_pixel_buffer_object;
    }();
    return ready;
}

// An effect of the project as loading makes it: its state, its texture, and a pixel buffer.
uint16_t AddEffect(Project& project, ImageEffectKind kind) {
    const uint16_t handle = PoolAdd(project.effect_textures);
    ImageEffect& effect = *PoolGet(project.effect_textures, handle);
    effect.kind = static_cast<uint8_t>(kind);
    effect.state = CreateImageEffectState(effect.kind, kSide, kSide, 24);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    effect.gl_texture = texture;
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kSide, kSide, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    return handle;
}

// Seconds per whole update of an effect: render, upload, and the driver done with it.
double UpdateSeconds(Project& project, uint16_t handle, bool pixel_buffer, int updates,
                     uint32_t& time) {
    const double start = WallSeconds();
    for (int i = 0; i < updates; ++i)
        UpdateImageEffect(handle, project.effect_textures, project.curves, time++, pixel_buffer);
    glFinish();
    return (WallSeconds() - start) / updates;
}

// The update through a pixel buffer against the update from memory, in alternating
// batches so that both meet the same machine; each is the median of its batches, the figure
// least disturbed by other work. Both paths do the same work (the render, and the driver's
// conversion of the same bytes), so they differ by noise alone, and the bar allows for that
// noise: 3 %. What the noise is in the run is shown beside it: a second series of updates
// from memory, interleaved with the others, against the first ("memory_again", which has
// stayed within 2 % of 1 on a quiet machine).
constexpr double kUpdateNoise = 0.03;

void UpdateKind(benchmark::State& state, ImageEffectKind kind) {
    if (!OpenGlWindow()) {
        state.SkipWithError("no OpenGL window with pixel buffers (run under scripts/run-headless)");
        return;
    }
    BuildCosineTable();
    std::unique_ptr<Project> project = CreateProject();
    const uint16_t from_memory = AddEffect(*project, kind);
    const uint16_t streamed = AddEffect(*project, kind);
    const uint16_t again = AddEffect(*project, kind);
    uint32_t time = 0;
    UpdateSeconds(*project, from_memory, false, 3, time);
    UpdateSeconds(*project, streamed, true, 3, time);
    UpdateSeconds(*project, again, false, 3, time);
    std::vector<double> memory, buffer, memory_again;
    for (auto _ : state) {
        memory.push_back(UpdateSeconds(*project, from_memory, false, 4, time));
        buffer.push_back(UpdateSeconds(*project, streamed, true, 4, time));
        memory_again.push_back(UpdateSeconds(*project, again, false, 4, time));
    }
    auto median = [](std::vector<double>& values) {
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    };
    const double memory_seconds = median(memory);
    const double buffer_seconds = median(buffer);
    const double again_seconds = median(memory_again);
    state.counters["memory_ms"] = memory_seconds * 1e3;
    state.counters["pbo_ms"] = buffer_seconds * 1e3;
    state.counters["x_memory"] = buffer_seconds / memory_seconds;
    state.counters["memory_again"] = again_seconds / memory_seconds;
    state.counters["bar"] = 1.0 + kUpdateNoise;
    DestroyProject(std::move(project));
}
BENCHMARK_CAPTURE(UpdateKind, Test, ImageEffectKind::kTest)->UseRealTime();
BENCHMARK_CAPTURE(UpdateKind, Normalmap, ImageEffectKind::kNormalmap)->UseRealTime();
BENCHMARK_CAPTURE(UpdateKind, Effect1, ImageEffectKind::kEffect1)->UseRealTime();

} // namespace
} // namespace korvane
