// Load time of the showcase: both documents loaded from build/showcase/showcase.dpk into
// fresh projects as korplayer loads them (the loading screen not drawn), in wall time since
// the driver may upload textures in threads of its own; "ms" is the median of the loads and
// "bar" the time it must stay under. Needs a display: run under scripts/run-headless.
//
// EngineFrameCpu is the CPU time per frame: the thread CPU time of RenderProject per frame
// across the whole timeline, and "bar" the time it must stay under. It counts the engine's
// work and the part of the driver's that runs in the calling thread (with the software
// driver run-headless gives, vertex processing and state checks; rasterising runs in the
// driver's own threads and is not counted), so it is an upper bound of the engine's own.
#include "showcase_window.h"

#include <algorithm>

namespace korvane {
namespace {

using namespace showcase_bench;

constexpr double kLoadBarMs = 150.0;
constexpr double kFrameBarMs = 0.5;

void LoadShowcaseTime(benchmark::State& state) {
    QuietStdout quiet;
    const ProductionFrames* frames = OpenRenderer();
    if (frames == nullptr) {
        state.SkipWithError("no OpenGL window (run under scripts/run-headless)");
        return;
    }
    std::vector<double> loads;
    std::vector<double> cpu;
    for (auto _ : state) {
        std::string error;
        glFinish();
        const double start = WallSeconds();
        const double start_cpu = ThreadSeconds();
        ProjectHandle project = LoadShowcase(*frames, error);
        glFinish();
        loads.push_back(WallSeconds() - start);
        cpu.push_back(ThreadSeconds() - start_cpu);
        if (!project) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.PauseTiming();
        project.reset();
        state.ResumeTiming();
    }
    auto median = [](std::vector<double>& values) {
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    };
    state.counters["ms"] = median(loads) * 1e3;
    state.counters["thread_cpu_ms"] = median(cpu) * 1e3;
    state.counters["bar"] = kLoadBarMs;
}
BENCHMARK(LoadShowcaseTime)->Iterations(7)->UseRealTime()->Unit(benchmark::kMillisecond);

void EngineFrameCpu(benchmark::State& state) {
    MeasureFrames(state, kFrameBarMs);
}
BENCHMARK(EngineFrameCpu)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace korvane
