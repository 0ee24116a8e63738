// korrender: the offline renderer. Renders any frame or frame range of a packaged
// production to PNG files, exactly as korplayer shows it at those times: the same window
// set-up, capability report and GL state, both documents loaded as the player loads them,
// and the same frame renderer; the frames are read back from the window.
#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "data/package.h"
#include "frame/renderer_setup.h"
#include "frame/targets.h"
#include "frame/timeline.h"
#include "frame_images.h"
#include "gl/gl.h"
#include "load/loader.h"
#include "model/project.h"
#include "player/launch_options.h"
#include "player/private_display.h"
#include "player/start_up.h"
#include "player/video_mode.h"
#include "render_options.h"
#include "video_export.h"

namespace korvane::korrender {
namespace {

// Standard output carries the frame lines and nothing else. The engine prints its own
// diagnostics on standard output (as the player does); here they are sent to standard
// error instead, and the frame lines go to the original standard output.
std::FILE* frame_lines = stdout;

std::FILE* FrameLines() {
    return frame_lines;
}

const char* const kCaption = "korrender";

// At most this many frames in one run, and this many on a contact sheet; thumbnails are at
// most this wide.
constexpr uint64_t kMostFrames = 1000000;
constexpr size_t kSheetFrames = 24;
constexpr int kThumbnailWidth = 160;
// Ranges longer than this show their progress on standard error.
constexpr size_t kLongRange = 20;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// SDL ends after everything that holds GL objects has been released.
struct SdlRunning {
    bool started = false;
    ~SdlRunning() {
        if (started)
            SDL_Quit();
    }
};

struct ProjectReleaser {
    void operator()(Project* project) const { DestroyProject(std::unique_ptr<Project>(project)); }
};
using ProjectHandle = std::unique_ptr<Project, ProjectReleaser>;

int Fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return kFailure;
}

int UsageError(const std::string& problem) {
    std::fprintf(stderr, "korrender: %s (try 'korrender --help')\n", problem.c_str());
    return kUsageError;
}

// Whether the package has an entry of that name; a package that cannot be read has none.
bool PackageHoldsEntry(const std::string& path, const char* name) {
    File package(std::fopen(path.c_str(), "rb"));
    return package && ReadPackageEntry(package.get(), name).found();
}

// The end of the timeline: the largest end time of any track.
uint32_t TimelineEnd(const Project& project) {
    uint32_t end = 0;
    for (const Track& track : project.timeline.tracks)
        end = std::max(end, track.end_time);
    return end;
}

// Progress of long ranges: a line that counts up on a terminal, a line per tenth otherwise.
class Progress {
  public:
    explicit Progress(size_t total)
        : total_(total), shown_(total > kLongRange), terminal_(isatty(2) != 0) {}
    void FrameDone(size_t done) {
        if (!shown_)
            return;
        if (terminal_) {
            std::fprintf(stderr, "\rkorrender: frame %zu of %zu", done, total_);
            if (done == total_)
                std::fputc('\n', stderr);
        } else if (done * 10 / total_ != (done - 1) * 10 / total_ || done == total_) {
            std::fprintf(stderr, "korrender: %zu of %zu frames\n", done, total_);
        }
    }

  private:
    size_t total_;
    bool shown_;
    bool terminal_;
};

// The window closed on a live display stops a long run.
bool WindowClosed() {
    SDL_Event event;
    while (SDL_PollEvent(&event))
        if (event.type == SDL_QUIT)
            return true;
    return false;
}

int Run(const RenderOptions& options) {
    // The package first: a production that cannot be opened fails before any window does.
    File package(std::fopen(options.package.c_str(), "rb"));
    if (!package)
        return Fail("Error: " + options.package + ": the package cannot be opened (" +
                    std::strerror(errno) + ").");

    PrivateDisplay display;
    const char* existing_display = std::getenv("DISPLAY");
    if (existing_display == nullptr || existing_display[0] == '\0') {
        std::string error;
        if (!display.Start(options.width, options.height, error))
            return Fail("korrender: no display, and no private one: " + error);
        setenv("DISPLAY", display.name().c_str(), 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    }

    SdlRunning sdl;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0)
        return Fail(std::string("korrender: SDL cannot start: ") + SDL_GetError());
    sdl.started = true;
    SDL_WM_SetCaption(kCaption, kCaption);
    BuildProductionTables();

    // The player's windowed mode, without antialiasing.
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    SDL_Surface* surface =
        SDL_SetVideoMode(options.width, options.height, 24, VideoModeFlags(false));
    if (surface == nullptr)
        return Fail(std::string("korrender: no OpenGL window of that size: ") + SDL_GetError());
    const uint16_t width = static_cast<uint16_t>(surface->w);
    const uint16_t height = static_cast<uint16_t>(surface->h);
    const Viewport viewport = ComputeViewport(
        width, height,
        DisplayAspectOf(static_cast<int>(options.aspect), Resolution{width, height}));

    RendererChoices choices;
    choices.vbo_toggle = options.vbo;
    choices.force_pbo = options.force_pbo;
    choices.renderer = options.fixed_function ? Renderer::kFixed : Renderer::kGlsl;
    File quiet;
    std::FILE* report = stderr;
    if (!options.verbose) {
        quiet.reset(std::fopen("/dev/null", "w"));
        report = quiet.get();
    }
    if (report == nullptr)
        return Fail("korrender: /dev/null cannot be opened");
    ProductionFrames frames;
    if (!StartRenderer(
            choices, width, height, viewport, report, stderr, [] { SDL_GL_SwapBuffers(); }, frames))
        return kFailure;

    // Both documents, as the player loads them; the loading screen's production is checked
    // and built, and then discarded without being drawn. Music is read as with the
    // launcher's default, but not played.
    // With --loading the loading screen is kept and drawn instead, its time the percentage.
    ProjectHandle demo_project(CreateProject().release());
    ProjectHandle loading_project(CreateProject().release());
    LoadResult demo =
        LoadProduction(package.get(), *loading_project, *demo_project, frames, true, nullptr);
    if (!options.loading)
        loading_project.reset();
    if (demo.status == LoadStatus::kFailed)
        return Fail(demo.error);
    if (demo.status == LoadStatus::kAbsent)
        return Fail("Error: " + options.package + ": the package holds no " + kDemoDocument +
                    ", so there is nothing to play.");
    if (options.loading && !PackageHoldsEntry(options.package, kLoadingDocument))
        return Fail("Error: " + options.package + ": the package holds no " + kLoadingDocument +
                    ", so there is no loading screen.");
    Project& shown = options.loading ? *loading_project : *demo_project;
    const FrameSettings& shown_frames = options.loading ? frames.loading : frames.demo;
    const char* music_attribute =
        demo.music != nullptr ? GetXmlAttribute(*demo.music, "file") : nullptr;
    const std::string music_file = music_attribute != nullptr ? music_attribute : "";
    demo.root.reset();
    package.reset();

    std::vector<uint32_t> times = options.times;
    if (options.range) {
        const uint32_t to = options.to        ? *options.to
                            : options.loading ? kFullLoad
                                              : TimelineEnd(*demo_project);
        if (to < options.from)
            return UsageError("--from " + std::to_string(options.from) +
                              " lies after the end of the timeline (" + std::to_string(to) + ")");
        if (uint64_t{to - options.from} * options.fps / 100 + 1 > kMostFrames)
            return UsageError("the range has more than " + std::to_string(kMostFrames) + " frames");
        times = options.video.empty() ? RangeTimes(options.from, to, options.fps)
                                      : VideoFrameTimes(options.from, to, options.fps);
        if (times.empty())
            return UsageError("the range is shorter than one frame of the video");
    }
    VideoEncoder video;
    if (!options.video.empty()) {
        VideoMusic music{music_file.empty() ? nullptr : music_file.c_str(), options.package,
                         options.music, options.no_music};
        VideoSettings settings;
        settings.path = options.video;
        settings.width = width;
        settings.height = height;
        settings.fps = options.fps;
        settings.crf = options.crf;
        settings.preset = options.preset;
        settings.frame_count = times.size();
        settings.sound = VideoSoundTrack(music, demo_project->music_offset, options.from,
                                         SoundFramesOfVideo(times.size(), options.fps), stderr);
        std::string error;
        if (!video.Start(std::move(settings), error))
            return Fail(error);
    }

    // The sheet shows frames in time order, evenly spaced when there are many.
    std::vector<bool> on_sheet(times.size(), false);
    std::vector<SheetEntry> sheet_entries;
    if (!options.sheet.empty()) {
        std::vector<size_t> by_time(times.size());
        for (size_t i = 0; i < times.size(); ++i)
            by_time[i] = i;
        std::stable_sort(by_time.begin(), by_time.end(),
                         [&](size_t a, size_t b) { return times[a] < times[b]; });
        for (size_t index : SheetFrameIndices(times.size(), kSheetFrames))
            on_sheet[by_time[index]] = true;
    }

    if (!options.video.empty()) {
        // A video takes every frame, in order, as it is drawn; PNG files and thumbnails
        // beside it come from the same image, read at once. A video alone is read back
        // through the encoder's pixel-pack buffers, a frame behind.
        const bool images = options.write_frames || !options.sheet.empty();
        for (size_t frame = 0; frame < times.size(); ++frame) {
            const uint32_t time = times[frame];
            ClearWindow();
            const int32_t layers = RenderProject(shown, time, shown_frames);
            std::string error;
            if (!images) {
                if (!video.CaptureWindow(error))
                    return Fail(error);
                SDL_GL_SwapBuffers();
                if (WindowClosed())
                    return Fail("korrender: the window was closed; rendering stopped.");
                continue;
            }
            RgbImage image = ReadWindowImage(width, height);
            if (!video.AddFrame(image, error))
                return Fail(error);
            if (options.write_frames) {
                const std::string path = options.out.Format(static_cast<uint32_t>(frame));
                if (!WritePng(path, image))
                    return Fail("korrender: " + path + " cannot be written.");
                std::fprintf(FrameLines(), "time=%u layers=%d file=%s\n", time, layers,
                             path.c_str());
            }
            if (on_sheet[frame])
                sheet_entries.push_back({time, Thumbnail(image, kThumbnailWidth)});
            SDL_GL_SwapBuffers();
            if (WindowClosed())
                return Fail("korrender: the window was closed; rendering stopped.");
        }
    } else {
        // Frames are written while the next ones are drawn; each is reported, in order, once its
        // file is there.
        Progress progress(times.size());
        FrameWriter writer(width, height);
        auto report_written = [&]() -> bool {
            for (WrittenFrame& done : writer.TakeWritten()) {
                if (!done.written) {
                    Fail("korrender: " + done.job.path + " cannot be written.");
                    return false;
                }
                std::fprintf(FrameLines(), "time=%u layers=%d file=%s\n", done.job.time,
                             done.job.layers, done.job.path.c_str());
                if (done.job.thumbnail_width > 0)
                    sheet_entries.push_back({done.job.time, std::move(done.thumbnail)});
                progress.FrameDone(done.job.index + 1);
            }
            return true;
        };
        for (size_t frame = 0; frame < times.size(); ++frame) {
            FrameJob job;
            job.index = frame;
            job.time = times[frame];
            ClearWindow();
            job.layers = RenderProject(shown, job.time, shown_frames);
            job.path = options.out.Format(static_cast<uint32_t>(frame));
            job.thumbnail_width = on_sheet[frame] ? kThumbnailWidth : 0;
            writer.Capture(job);
            SDL_GL_SwapBuffers();
            if (!report_written())
                return kFailure;
            if (WindowClosed())
                return Fail("korrender: the window was closed; rendering stopped.");
        }
        writer.Finish();
        if (!report_written())
            return kFailure;
    }

    if (!options.sheet.empty()) {
        std::stable_sort(sheet_entries.begin(), sheet_entries.end(),
                         [](const SheetEntry& a, const SheetEntry& b) { return a.time < b.time; });
        if (!WritePng(options.sheet, ContactSheet(sheet_entries)))
            return Fail("korrender: " + options.sheet + " cannot be written.");
    }
    std::string error;
    if (!options.video.empty() && !video.Finish(error))
        return Fail(error);
    return kSuccess;
}

} // namespace

void KeepStandardOutputForFrames() {
    std::fflush(stdout);
    int frames = dup(STDOUT_FILENO);
    if (frames < 0)
        return;
    if (std::FILE* stream = fdopen(frames, "w")) {
        std::setvbuf(stream, nullptr, _IOLBF, 0);
        frame_lines = stream;
        dup2(STDERR_FILENO, STDOUT_FILENO);
    } else {
        close(frames);
    }
}

} // namespace korvane::korrender

int main(int argc, char** argv) {
    using namespace korvane::korrender;
    // Line by line, so that a caller sees each frame as soon as it is written.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string error;
    std::optional<RenderOptions> options =
        ParseRenderOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options)
        return UsageError(error);
    if (options->help) {
        std::fputs(kUsageText, stdout);
        return kSuccess;
    }
    KeepStandardOutputForFrames();
    return Run(*options);
}
