// Load time of the showcase: both documents loaded from build/showcase/showcase.dpk into
// fresh projects as korplayer loads them (the loading screen not drawn), in wall time since
// the driver may upload textures in threads of its own; "ms" is the median of the loads and
// "bar" the time it must stay under. Needs a display: run under scripts/run-headless.
//
// EngineFrameCpu is the engine's CPU time per frame, everything but the driver's own work:
// the thread CPU time of RenderProject per frame across the whole timeline, measured in a
// child process of this program whose software driver draws nothing (Mesa's GALLIUM_NOOP:
// the calls are taken and checked, and nothing is transformed or rasterised), and "bar" the
// time it must stay under. EngineFrameCpuWithDriver is the same with the driver run-headless
// gives, which does the vertex processing in the calling thread; its time is the figure,
// without a bar, for comparison.
//
// The child leaves without releasing the project: the no-op driver crashes when a shader
// program is deleted (inside the driver, at a bad address), which is no fault of ours.
#include "showcase_window.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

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

// The thread CPU time of RenderProject per frame, as MeasureFrames takes it, as the
// benchmark's own (manual) time, so that the table lists it though it has no bar.
void EngineFrameCpuWithDriver(benchmark::State& state) {
    QuietStdout quiet;
    const ProductionFrames* frames = OpenRenderer();
    if (frames == nullptr) {
        state.SkipWithError("no OpenGL window (run under scripts/run-headless)");
        return;
    }
    std::string error;
    ProjectHandle project = LoadShowcase(*frames, error);
    if (!project) {
        state.SkipWithError(error.c_str());
        return;
    }
    const uint32_t end = TimelineEnd(*project);
    RenderOnePass(*project, *frames);
    uint32_t time = 0;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        RenderProject(*project, time, frames->demo);
        state.SetIterationTime(ThreadSeconds() - start);
        SDL_GL_SwapBuffers();
        time = time + kFrameStep < end ? time + kFrameStep : 0;
    }
}
BENCHMARK(EngineFrameCpuWithDriver)->UseManualTime()->Unit(benchmark::kMillisecond);

// The environment variable that makes this program the child: the file it writes the
// milliseconds per frame to.
constexpr const char* kChildResult = "KORVANE_ENGINE_FRAME_RESULT";
constexpr int kChildPasses = 3;

// The child's work, as MeasureFrames does it without a benchmark's state: one pass over the
// timeline untimed, then kChildPasses timed. Returns the milliseconds per frame, or a
// negative value when there is no window or no showcase.
double ChildFrameMilliseconds() {
    QuietStdout quiet;
    const ProductionFrames* frames = OpenRenderer();
    if (frames == nullptr)
        return -1.0;
    std::string error;
    ProjectHandle project = LoadShowcase(*frames, error);
    if (!project)
        return -1.0;
    const uint32_t end = TimelineEnd(*project);
    double seconds = 0.0;
    int64_t frame_count = 0;
    for (int pass = 0; pass <= kChildPasses; ++pass) {
        for (uint32_t time = 0; time < end; time += kFrameStep) {
            const double start = ThreadSeconds();
            RenderProject(*project, time, frames->demo);
            if (pass > 0) {
                seconds += ThreadSeconds() - start;
                ++frame_count;
            }
            SDL_GL_SwapBuffers();
        }
    }
    project.release(); // see above: never released in the child
    return frame_count > 0 ? seconds / static_cast<double>(frame_count) * 1e3 : -1.0;
}

// In the child, before the benchmarks would run: measure, write the figure, leave.
const bool kIsChild = [] {
    const char* result = std::getenv(kChildResult);
    if (result == nullptr)
        return false;
    const double ms = ChildFrameMilliseconds();
    File file(std::fopen(result, "w"));
    if (file && ms >= 0.0)
        std::fprintf(file.get(), "%.6f\n", ms);
    file.reset();
    std::_Exit(ms >= 0.0 ? 0 : 1);
}();

void EngineFrameCpu(benchmark::State& state) {
    char result[] = "/tmp/korvane-engine-frame-XXXXXX";
    const int descriptor = mkstemp(result);
    if (descriptor < 0) {
        state.SkipWithError("no temporary file for the child's figure");
        return;
    }
    close(descriptor);
    std::vector<std::string> settings;
    for (char** entry = environ; *entry != nullptr; ++entry)
        settings.emplace_back(*entry);
    settings.push_back(std::string(kChildResult) + "=" + result);
    settings.push_back("GALLIUM_NOOP=1");
    std::vector<char*> child_environment;
    for (std::string& setting : settings)
        child_environment.push_back(&setting[0]);
    child_environment.push_back(nullptr);
    char program[] = "/proc/self/exe";
    char* arguments[] = {program, nullptr};
    double ms = -1.0;
    for (auto _ : state) {
        pid_t child = 0;
        int status = 0;
        if (posix_spawn(&child, program, nullptr, nullptr, arguments, child_environment.data()) !=
                0 ||
            waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the child measuring without the driver's work failed");
            break;
        }
        File file(std::fopen(result, "r"));
        if (!file || std::fscanf(file.get(), "%lf", &ms) != 1) {
            state.SkipWithError("the child measuring without the driver's work wrote nothing");
            break;
        }
    }
    std::remove(result);
    if (ms >= 0.0) {
        state.counters["ms"] = ms;
        state.counters["bar"] = kFrameBarMs;
    }
}
// One child is one measurement of many frames.
BENCHMARK(EngineFrameCpu)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace korvane
