// korrender's PNG output of the showcase at 1280 x 720, as it writes frames now (FrameWriter:
// pixel-pack buffers in turn, its encoder on worker threads) against the way it wrote them
// before (each frame read at once and encoded with stb_image_write on the drawing thread),
// in alternating rounds over the same frames in the same run. "speedup" is the ratio of the
// frame rates (the median round of each), and times_the_bar that ratio over the goal of 2.
// Needs a display: run under scripts/run-headless. The files go to a temporary folder.
#include "korrender/frame_images.h"
#include "showcase_window.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace korvane {
namespace {

using namespace showcase_bench;

constexpr uint16_t kFrameWidth = 1280;
constexpr uint16_t kFrameHeight = 720;
constexpr double kGoal = 2.0;
constexpr int kRounds = 3;
constexpr int kFrames = 24;

std::string FramePath(const std::string& folder, size_t frame) {
    return folder + "/f" + std::to_string(frame) + ".png";
}

double WriteFramesBefore(Project& project, const ProductionFrames& frames,
                         const std::vector<uint32_t>& times, const std::string& folder) {
    const double start = WallSeconds();
    for (size_t frame = 0; frame < times.size(); ++frame) {
        ClearWindow();
        RenderProject(project, times[frame], frames.demo);
        const korrender::RgbImage image = korrender::ReadWindowImage(kFrameWidth, kFrameHeight);
        stbi_write_png(FramePath(folder, frame).c_str(), image.width, image.height, 3,
                       image.pixels.data(), image.width * 3);
        SDL_GL_SwapBuffers();
    }
    return WallSeconds() - start;
}

double WriteFramesNow(Project& project, const ProductionFrames& frames,
                      const std::vector<uint32_t>& times, const std::string& folder) {
    const double start = WallSeconds();
    korrender::FrameWriter writer(kFrameWidth, kFrameHeight);
    for (size_t frame = 0; frame < times.size(); ++frame) {
        korrender::FrameJob job;
        job.index = frame;
        job.time = times[frame];
        ClearWindow();
        job.layers = RenderProject(project, job.time, frames.demo);
        job.path = FramePath(folder, frame);
        writer.Capture(job);
        SDL_GL_SwapBuffers();
        writer.TakeWritten();
    }
    writer.Finish();
    writer.TakeWritten();
    return WallSeconds() - start;
}

void PngOutput(benchmark::State& state) {
    QuietStdout quiet;
    Showcase showcase = OpenShowcase(state, kFrameWidth, kFrameHeight);
    if (!showcase.project)
        return;
    const ProductionFrames* frames = showcase.frames;
    Project* project = showcase.project.get();
    // Frames spread over the whole production, as a run of korrender takes them.
    const uint32_t end = TimelineEnd(*project);
    std::vector<uint32_t> times;
    for (int k = 0; k < kFrames; ++k)
        times.push_back(static_cast<uint32_t>(static_cast<uint64_t>(end) * k / kFrames));
    char folder_template[] = "/tmp/korvane-frames-XXXXXX";
    if (mkdtemp(folder_template) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string folder = folder_template;
    // One untimed pass: shaders and textures made on first use.
    WriteFramesNow(*project, *frames, times, folder);
    std::vector<double> before, now;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            before.push_back(WriteFramesBefore(*project, *frames, times, folder));
            now.push_back(WriteFramesNow(*project, *frames, times, folder));
        }
    }
    std::filesystem::remove_all(folder);
    auto median = [](std::vector<double>& values) {
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    };
    const double before_fps = kFrames / median(before);
    const double now_fps = kFrames / median(now);
    state.counters["fps_before"] = before_fps;
    state.counters["fps_now"] = now_fps;
    state.counters["speedup"] = now_fps / before_fps;
    state.counters["times_the_bar"] = now_fps / before_fps / kGoal;
}
BENCHMARK(PngOutput)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace
} // namespace korvane
