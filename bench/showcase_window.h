// What the showcase benchmarks share: the package, the OpenGL window with the renderer set
// up as korplayer sets it up, and both documents loaded as the player loads them. They need
// a display (run them under scripts/run-headless); without one they skip themselves.
#pragma once

#include <GL/glew.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "frame/renderer_setup.h"
#include "frame/targets.h"
#include "frame/timeline.h"
#include "load/loader.h"
#include "model/project.h"
#include "player/launch_options.h"
#include "player/start_up.h"
#include "player/video_mode.h"

namespace korvane {
namespace showcase_bench {

// The window is small unless a benchmark asks for another size: the engine's work does not
// grow with the pixels the driver fills.
constexpr uint16_t kWidth = 640;
constexpr uint16_t kHeight = 360;

inline double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

inline double WallSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

struct ProjectReleaser {
    void operator()(Project* project) const { DestroyProject(std::unique_ptr<Project>(project)); }
};
using ProjectHandle = std::unique_ptr<Project, ProjectReleaser>;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The engine prints a line on standard output for every wireframe mesh it draws; while a
// benchmark runs, those lines go to /dev/null, so that the program's own output (JSON for
// scripts/bench-table) stays whole. The writes still count in the figures.
class QuietStdout {
  public:
    QuietStdout() {
        std::fflush(stdout);
        saved_ = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            close(null);
        }
    }
    ~QuietStdout() {
        std::fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, 1);
            close(saved_);
        }
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

  private:
    int saved_ = -1;
};

// The window and the renderer, opened once (at the size of the first call); null when there
// is no display or no package.
inline const ProductionFrames* OpenRenderer(uint16_t width = kWidth, uint16_t height = kHeight) {
    static std::unique_ptr<ProductionFrames> frames = [=]() -> std::unique_ptr<ProductionFrames> {
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            return nullptr;
        BuildProductionTables();
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
        SDL_Surface* surface = SDL_SetVideoMode(width, height, 24, VideoModeFlags(false));
        if (surface == nullptr)
            return nullptr;
        const Viewport viewport =
            ComputeViewport(width, height, DisplayAspectOf(0, Resolution{width, height}));
        auto made = std::make_unique<ProductionFrames>();
        File quiet(std::fopen("/dev/null", "w"));
        if (!quiet ||
            !StartRenderer(RendererChoices{}, width, height, viewport, quiet.get(), stderr,
                           [] { SDL_GL_SwapBuffers(); }, *made))
            return nullptr;
        return made;
    }();
    return frames.get();
}

// Loads both documents of the showcase as korplayer does (the music element read, the
// loading screen not drawn); the demo project, or null with the reason in `error`.
inline ProjectHandle LoadShowcase(const ProductionFrames& frames, std::string& error) {
    File package(std::fopen(KORVANE_SHOWCASE_PACKAGE, "rb"));
    if (!package) {
        error = std::string(KORVANE_SHOWCASE_PACKAGE) + " cannot be opened";
        return nullptr;
    }
    ProjectHandle demo_project(CreateProject().release());
    LoadResult demo;
    {
        ProjectHandle loading_project(CreateProject().release());
        demo = LoadProduction(package.get(), *loading_project, *demo_project, frames, true,
                              nullptr);
    }
    if (demo.status != LoadStatus::kLoaded) {
        error = demo.error.empty() ? "the showcase has no demo" : demo.error;
        return nullptr;
    }
    return demo_project;
}

// The window and the renderer at that size with the showcase loaded, for one benchmark;
// when either is missing the benchmark is skipped with the reason and the project is null.
struct Showcase {
    const ProductionFrames* frames = nullptr;
    ProjectHandle project;
};
inline Showcase OpenShowcase(benchmark::State& state, uint16_t width = kWidth,
                             uint16_t height = kHeight) {
    Showcase showcase;
    showcase.frames = OpenRenderer(width, height);
    if (showcase.frames == nullptr) {
        state.SkipWithError("no OpenGL window (run under scripts/run-headless)");
        return showcase;
    }
    std::string error;
    showcase.project = LoadShowcase(*showcase.frames, error);
    if (!showcase.project)
        state.SkipWithError(error.c_str());
    return showcase;
}

// The end of the timeline: the largest end time of any track.
inline uint32_t TimelineEnd(const Project& project) {
    uint32_t end = 0;
    for (const Track& track : project.timeline.tracks)
        end = end > track.end_time ? end : track.end_time;
    return end;
}

// Frames are taken this many hundredths apart (25 a second).
constexpr uint32_t kFrameStep = 4;

// One untimed pass over the whole timeline, so that what happens once (a shader's first use,
// a texture's first upload) is not counted as a frame's.
inline void RenderOnePass(Project& project, const ProductionFrames& frames) {
    const uint32_t end = TimelineEnd(project);
    for (uint32_t time = 0; time < end; time += kFrameStep) {
        RenderProject(project, time, frames.demo);
        SDL_GL_SwapBuffers();
    }
}

// Thread CPU time of RenderProject per frame, in seconds, over frames kFrameStep hundredths
// apart across the whole timeline, after one untimed pass. The buffers are swapped outside
// the timed part.
inline void MeasureFrames(benchmark::State& state, double bar_ms) {
    QuietStdout quiet;
    Showcase showcase = OpenShowcase(state);
    if (!showcase.project)
        return;
    const ProductionFrames* frames = showcase.frames;
    Project* project = showcase.project.get();
    const uint32_t end = TimelineEnd(*project);
    RenderOnePass(*project, *frames);
    double seconds = 0.0;
    int64_t frame_count = 0;
    uint32_t time = 0;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        RenderProject(*project, time, frames->demo);
        seconds += ThreadSeconds() - start;
        ++frame_count;
        SDL_GL_SwapBuffers();
        time = time + kFrameStep < end ? time + kFrameStep : 0;
    }
    state.counters["ms"] = seconds / static_cast<double>(frame_count) * 1e3;
    state.counters["bar"] = bar_ms;
}

} // namespace showcase_bench
} // namespace korvane
