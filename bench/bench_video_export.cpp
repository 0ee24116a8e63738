// What a video costs over rendering the same frames: korrender --video of ten seconds of the
// showcase at 640 x 360 and 25 frames per second with the real encoder (at its default
// preset, the fastest and a slower one), against the same run whose "encoder" only reads
// the frames and throws them away (so the reference still renders and reads back every
// frame, starts the same display and loads the same package). The video's counter "vs_render" is
// the ratio of the two, measured in one run.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

const std::string kBuild = KORVANE_BUILD_DIR;

double g_render_seconds = 0.0;
// The default preset, and the fastest and the slower one beside it.
const char* const kPresets[] = {"veryfast", "ultrafast", "medium"};

// Runs korrender on the showcase with the given encoder program (empty: ffmpeg) and
// preset; seconds.
double RunKorrender(const std::string& encoder, const std::string& out,
                    const std::string& preset = "veryfast") {
    std::vector<std::string> arguments = {kBuild + "/korrender", "--size", "640x360"};
    for (const char* argument : {"--from", "0", "--to", "1000", "--fps", "25", "--preset"})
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
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    unsetenv("KORRENDER_FFMPEG");
    return status == 0 ? seconds : -1.0;
}

std::string TemporaryFolder() {
    char pattern[] = "/tmp/korvane-video-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made ? made : "/tmp";
}

void BM_RenderFramesOnly(benchmark::State& state) {
    const std::string folder = TemporaryFolder();
    const std::string discard = folder + "/discard";
    if (std::FILE* file = std::fopen(discard.c_str(), "w")) {
        std::fputs("#!/bin/sh\nexec cat > /dev/null\n", file);
        std::fclose(file);
    }
    chmod(discard.c_str(), 0755);
    double total = 0.0;
    for (auto _ : state) {
        const double seconds = RunKorrender(discard, folder + "/discarded.mp4");
        if (seconds < 0) {
            state.SkipWithError("korrender failed");
            break;
        }
        state.SetIterationTime(seconds);
        total += seconds;
    }
    g_render_seconds = total / static_cast<double>(state.iterations());
    std::system(("rm -rf " + folder).c_str());
}

void BM_VideoExport(benchmark::State& state) {
    const std::string folder = TemporaryFolder();
    double total = 0.0;
    for (auto _ : state) {
        const double seconds = RunKorrender("", folder + "/showcase.mp4", kPresets[state.range(0)]);
        if (seconds < 0) {
            state.SkipWithError("korrender --video failed");
            break;
        }
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.SetLabel(kPresets[state.range(0)]);
    const double video = total / static_cast<double>(state.iterations());
    if (g_render_seconds > 0)
        state.counters["vs_render"] = video / g_render_seconds;
    std::system(("rm -rf " + folder).c_str());
}

} // namespace

// The reference first, so that the video's ratio is taken against this run's figure.
BENCHMARK(BM_RenderFramesOnly)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK(BM_VideoExport)
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kSecond);
