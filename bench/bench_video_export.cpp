// What a video costs over rendering the same frames: korrender --video of ten seconds of the
// showcase (from 10.00 s: the textured objects of its second scene, whose cost to draw is
// close to the mean over the whole production, where the opening is the cheapest part) at
// 640 x 360 and at 1280 x 720, 25 frames per second, with the real encoder, against the same
// run whose "encoder" only reads the frames and throws them away (so the reference still
// renders and reads back every frame, starts the same display and loads the same package).
// Each repeat runs the reference and the video one after the other, so that both meet the
// same load on the machine; the figures are the medians over the repeats:
//   render_s, video_s  seconds of the two runs
//   x_render           the video's time as a multiple of the reference's (the bar, 1.3,
//                      for the default preset)
//   cpu_render         the same for the processor time of korrender and its children
//   render_cpu_s, video_cpu_s  those processor times
// The reference's frames are converted to the encoder's pixel format as well (korrender does
// it beside rendering, whatever program reads the frames); what that costs is measured on
// its own, against memcpy of the same frame, in BM_ConvertToYuv420.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "korrender/video_export.h"
#include "memcpy_reference.h"

extern char** environ;

namespace {

const std::string kBuild = KORVANE_BUILD_DIR;

const char* const kSizes[] = {"640x360", "1280x720"};
// The default preset first, then the slower ones beside it.
const char* const kPresets[] = {"ultrafast", "superfast", "veryfast"};
constexpr int kRepeats = 5;
constexpr double kBar = 1.3;

struct Timing {
    double seconds = -1.0; // wall clock; negative: korrender failed
    double cpu = 0.0;      // user and system time of korrender and everything it waited for
};

// Runs korrender on the showcase with the given encoder program (empty: ffmpeg).
Timing RunKorrender(const std::string& encoder, const std::string& out, const std::string& size,
                    const std::string& preset) {
    std::vector<std::string> arguments = {kBuild + "/korrender", "--size", size};
    for (const char* argument : {"--from", "1000", "--to", "2000", "--fps", "25", "--preset"})
        arguments.push_back(argument);
    arguments.push_back(preset);
    arguments.push_back("--video");
    arguments.push_back(out);
    arguments.push_back(kBuild + "/showcase/showcase.dpk");
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (encoder.empty())
        unsetenv("KORRENDER_FFMPEG");
    else
        setenv("KORRENDER_FFMPEG", encoder.c_str(), 1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    int status = -1;
    rusage usage{};
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        wait4(pid, &status, 0, &usage);
    posix_spawn_file_actions_destroy(&actions);
    Timing timing;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    unsetenv("KORRENDER_FFMPEG");
    if (status != 0)
        return timing;
    timing.seconds = seconds;
    timing.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    return timing;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_VideoExport(benchmark::State& state) {
    const std::string size = kSizes[state.range(0)];
    const std::string preset = kPresets[state.range(1)];
    char pattern[] = "/tmp/korvane-video-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    const std::string folder = made ? made : "/tmp";
    const std::string discard = folder + "/discard";
    if (std::FILE* file = std::fopen(discard.c_str(), "w")) {
        std::fputs("#!/bin/sh\nexec cat > /dev/null\n", file);
        std::fclose(file);
    }
    chmod(discard.c_str(), 0755);
    std::vector<double> render, video, ratio, cpu_ratio, render_cpu, video_cpu;
    for (auto _ : state) {
        const Timing reference = RunKorrender(discard, folder + "/discarded.mp4", size, preset);
        const Timing encoded = RunKorrender("", folder + "/showcase.mp4", size, preset);
        if (reference.seconds < 0 || encoded.seconds < 0) {
            state.SkipWithError("korrender failed");
            break;
        }
        state.SetIterationTime(encoded.seconds);
        render.push_back(reference.seconds);
        video.push_back(encoded.seconds);
        ratio.push_back(encoded.seconds / reference.seconds);
        cpu_ratio.push_back(encoded.cpu / reference.cpu);
        render_cpu.push_back(reference.cpu);
        video_cpu.push_back(encoded.cpu);
    }
    std::system(("rm -rf " + folder).c_str());
    state.SetLabel(size + " " + preset);
    if (ratio.empty())
        return;
    state.counters["render_s"] = Median(render);
    state.counters["video_s"] = Median(video);
    state.counters["x_render"] = Median(ratio);
    state.counters["cpu_render"] = Median(cpu_ratio);
    state.counters["render_cpu_s"] = Median(render_cpu);
    state.counters["video_cpu_s"] = Median(video_cpu);
    // The bar holds for the default preset; the slower ones are there to show what choosing
    // them costs.
    if (state.range(1) == 0)
        state.counters["bar"] = kBar;
}

// One 1280 x 720 frame, as the window's read-back gives it, to yuv420p: milliseconds of
// thread time per frame, and the multiple of copying the frame's bytes.
void BM_ConvertToYuv420(benchmark::State& state) {
    using korvane::bench::ThreadSeconds;
    constexpr int kWidth = 1280, kHeight = 720;
    const std::vector<uint8_t> frame = korvane::bench::NoiseImage(size_t{kWidth} * kHeight * 4, 7);
    std::vector<uint8_t> yuv(korvane::korrender::Yuv420Bytes(kWidth, kHeight));
    std::vector<uint8_t> copy(frame.size());
    double convert = 0.0, memcpy_seconds = 0.0;
    for (auto _ : state) {
        double start = ThreadSeconds();
        korvane::korrender::ConvertToYuv420(frame.data(),
                                            korvane::korrender::FramePixels::kBgraBottomUp, kWidth,
                                            kHeight, yuv.data());
        benchmark::DoNotOptimize(yuv.data());
        convert += ThreadSeconds() - start;
        start = ThreadSeconds();
        std::memcpy(copy.data(), frame.data(), frame.size());
        benchmark::DoNotOptimize(copy.data());
        memcpy_seconds += ThreadSeconds() - start;
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["ms_per_frame"] = 1000.0 * convert / frames;
    state.counters["memcpy_multiple"] = convert / memcpy_seconds;
}

} // namespace

BENCHMARK(BM_ConvertToYuv420)->Iterations(200)->Unit(benchmark::kMillisecond);
// Each preset at both sizes: the default, and the two slower ones beside it.
BENCHMARK(BM_VideoExport)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->ArgNames({"size", "preset"})
    ->UseManualTime()
    ->Iterations(kRepeats)
    ->Unit(benchmark::kSecond);
