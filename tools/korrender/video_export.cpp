#include "video_export.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "player/audio_ring.h"
#include "player/music.h"
#include "player/music_stream.h"

extern char** environ;

namespace korvane::korrender {

namespace {

const char* const kCannotOpenMusicMessage = "korrender: cannot open %s; the video has no sound.\n";
const char* const kCannotPlayMusicMessage =
    "korrender: cannot play %s: %s; the video has no sound.\n";

// The player plays the ring's first bytes, silence, before the music.
constexpr uint64_t kLeadingSilenceFrames = kLeadingSilence / kAudioBytesPerFrame;
// Sample frames per hundredth of a second.
constexpr uint64_t kFramesPerHundredth = kMusicSampleRate / 100;
constexpr uint32_t kReadChunk = 16384;
// Ranges longer than this show their progress on standard error, as frames do.
constexpr size_t kLongRange = 20;
const char* const kEncoderVariable = "KORRENDER_FFMPEG";
// Frames held for the encoder: enough for the encoder's start-up at small sizes, bounded
// for large ones (always room for one frame).
constexpr size_t kMostQueuedBytes = size_t{64} << 20;

bool WriteAll(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

void CloseFd(int& fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// "12.3 frames/s, 0:42 left"
std::string Pace(size_t done, size_t total, double seconds) {
    char text[96];
    const double rate = seconds > 0.0 ? static_cast<double>(done) / seconds : 0.0;
    const long left = rate > 0.0 ? std::lround(static_cast<double>(total - done) / rate) : 0;
    std::snprintf(text, sizeof text, "%.1f frames/s, %ld:%02ld left", rate, left / 60, left % 60);
    return text;
}

} // namespace

std::vector<uint32_t> VideoFrameTimes(uint32_t from, uint32_t to, uint32_t fps) {
    std::vector<uint32_t> times;
    if (fps == 0 || to <= from)
        return times;
    const uint64_t count = uint64_t{to - from} * fps / 100;
    times.reserve(count);
    for (uint64_t frame = 0; frame < count; ++frame)
        times.push_back(static_cast<uint32_t>(from + frame * 100 / fps));
    return times;
}

uint64_t SoundFramesOfVideo(uint64_t frames, uint32_t fps) {
    return fps == 0 ? 0 : frames * kMusicSampleRate / fps;
}

std::vector<int16_t> PlaceMusic(uint32_t music_offset, uint32_t from, uint64_t frames,
                                const MusicReader& read) {
    std::vector<int16_t> sound(frames * 2, 0);
    // Everything counted in sample frames of production time.
    const uint64_t first = uint64_t{from} * kFramesPerHundredth;
    const uint64_t music_start =
        uint64_t{music_offset} * kMusicSampleRate / 1000 + kLeadingSilenceFrames;
    if (first + frames <= music_start)
        return sound;
    // A video that starts inside the music skips what was played before its first frame.
    uint64_t skip = first > music_start ? first - music_start : 0;
    std::vector<int16_t> scratch(size_t{kReadChunk} * 2);
    while (skip > 0) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(skip, kReadChunk));
        read(scratch.data(), n);
        skip -= n;
    }
    for (uint64_t at = music_start > first ? music_start - first : 0; at < frames;) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(frames - at, kReadChunk));
        read(sound.data() + at * 2, n);
        at += n;
    }
    return sound;
}

std::vector<int16_t> VideoSoundTrack(const VideoMusic& music, uint32_t music_offset, uint32_t from,
                                     uint64_t frames, std::FILE* messages) {
    if (music.none || (music.override_file.empty() && music.document_file == nullptr))
        return {};
    MusicFile file;
    std::string name;
    if (!music.override_file.empty()) {
        name = music.override_file;
        file = ReadMusicFile(name);
    } else {
        // The player looks in its working folder, which is the package's folder.
        name = music.document_file;
        const size_t slash = music.package.rfind('/');
        file = ReadMusicFile(name,
                             slash == std::string::npos ? "" : music.package.substr(0, slash + 1));
    }
    if (!file.found) {
        std::fprintf(messages, kCannotOpenMusicMessage, name.c_str());
        return {};
    }
    if (!file.problem.empty()) {
        std::fprintf(messages, kCannotPlayMusicMessage, file.path.c_str(), file.problem.c_str());
        return {};
    }
    const std::string path = file.path;
    MusicOpening opening = OpenMusicStream(std::move(file.bytes));
    if (!opening.stream) {
        std::fprintf(messages, kCannotPlayMusicMessage, path.c_str(), opening.problem.c_str());
        return {};
    }
    MusicStream& stream = *opening.stream;
    return PlaceMusic(music_offset, from, frames, [&](int16_t* destination, uint32_t count) {
        ReadMusicFrames(stream, destination, count);
    });
}

VideoEncoder::~VideoEncoder() {
    Abandon();
}

void VideoEncoder::Abandon() {
    if (encoder_ > 0)
        kill(encoder_, SIGTERM); // a writer blocked on the pipe then returns
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.clear();
        queued_bytes_ = 0;
    }
    StopWriter();
    CloseFd(frames_fd_);
    if (encoder_ > 0) {
        int status = 0;
        while (waitpid(encoder_, &status, 0) < 0 && errno == EINTR) {
        }
        encoder_ = -1;
    }
    CloseFd(sound_fd_);
    CloseFd(messages_fd_);
    if (!temporary_.empty())
        unlink(temporary_.c_str());
    temporary_.clear();
}

bool VideoEncoder::Start(VideoSettings settings, std::string& error) {
    settings_ = std::move(settings);
    const std::string& path = settings_.path;
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        error = "korrender: " + path + " is a folder, not a video file.";
        return false;
    }
    if (settings_.width % 2 != 0 || settings_.height % 2 != 0) {
        error = "korrender: a video needs an even width and height, not " +
                std::to_string(settings_.width) + "x" + std::to_string(settings_.height) + ".";
        return false;
    }
    // The hidden file beside the final one: the same file system, so the rename at the end
    // is atomic, and creating it shows now whether the folder can be written.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string pattern = folder + "." + base + ".XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) {
        error = "korrender: " + path + " cannot be written (" + std::strerror(errno) + ").";
        return false;
    }
    // mkstemp's file is private; the video gets the permissions of any new file.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);
    temporary_ = pattern;

    messages_fd_ = memfd_create("korrender-encoder-messages", MFD_CLOEXEC);
    if (!settings_.sound.empty()) {
        sound_fd_ = memfd_create("korrender-sound", MFD_CLOEXEC);
        if (sound_fd_ < 0 ||
            !WriteAll(sound_fd_, settings_.sound.data(), settings_.sound.size() * 2) ||
            lseek(sound_fd_, 0, SEEK_SET) != 0) {
            error = std::string("korrender: the sound track cannot be kept (") +
                    std::strerror(errno) + ").";
            Abandon();
            return false;
        }
        settings_.sound.clear();
        settings_.sound.shrink_to_fit();
    }
    int frames_pipe[2];
    if (messages_fd_ < 0 || pipe2(frames_pipe, O_CLOEXEC) != 0) {
        error =
            std::string("korrender: the encoder cannot be started (") + std::strerror(errno) + ").";
        Abandon();
        return false;
    }
    frames_fd_ = frames_pipe[1];

    const char* program = std::getenv(kEncoderVariable);
    if (program == nullptr || program[0] == '\0')
        program = "ffmpeg";
    const std::string size =
        std::to_string(settings_.width) + "x" + std::to_string(settings_.height);
    std::vector<std::string> arguments = {program,
                                          "-hide_banner",
                                          "-loglevel",
                                          "error",
                                          "-nostats",
                                          "-f",
                                          "rawvideo",
                                          "-pix_fmt",
                                          "rgb24",
                                          "-video_size",
                                          size,
                                          "-framerate",
                                          std::to_string(settings_.fps),
                                          "-i",
                                          "pipe:0"};
    const bool sound = sound_fd_ >= 0;
    if (sound)
        arguments.insert(arguments.end(), {"-f", "s16le", "-ar", std::to_string(kMusicSampleRate),
                                           "-ac", "2", "-i", "pipe:3"});
    // BT.709 in the limited range, said in the stream, so that players show the colours
    // that were rendered whatever the picture's size.
    arguments.insert(arguments.end(),
                     {"-map", "0:v", "-vf",
                      "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p", "-c:v", "libx264",
                      "-preset", settings_.preset, "-crf", std::to_string(settings_.crf),
                      "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
                      "-color_range", "tv"});
    if (sound)
        arguments.insert(arguments.end(), {"-map", "1:a", "-c:a", "aac", "-b:a", "192k"});
    arguments.insert(arguments.end(), {"-movflags", "+faststart", "-f", "mp4", "-y", temporary_});

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, frames_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, messages_fd_, 1);
    posix_spawn_file_actions_adddup2(&actions, messages_fd_, 2);
    if (sound)
        posix_spawn_file_actions_adddup2(&actions, sound_fd_, 3);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawnp(&encoder_, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(frames_pipe[0]);
    if (spawned != 0) {
        encoder_ = -1;
        error = std::string("korrender: the video encoder ") + program + " cannot be started (" +
                std::strerror(spawned) + ").";
        Abandon();
        return false;
    }
    // A broken pipe is the encoder's failure, reported with what it said, not a signal.
    signal(SIGPIPE, SIG_IGN);
    started_ = std::chrono::steady_clock::now();
    writer_ = std::thread([this] { FeedEncoder(); });
    return true;
}

void VideoEncoder::FeedEncoder() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return closing_ || !queue_.empty(); });
        if (queue_.empty())
            return; // closing, and everything written
        std::vector<uint8_t> frame = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        const bool written = WriteAll(frames_fd_, frame.data(), frame.size());
        lock.lock();
        queued_bytes_ -= frame.size();
        if (!written) {
            write_failed_ = true;
            queue_.clear();
            queued_bytes_ = 0;
            changed_.notify_all();
            return;
        }
        changed_.notify_all();
    }
}

void VideoEncoder::StopWriter() {
    if (!writer_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    writer_.join();
}

int VideoEncoder::WaitForEncoder() {
    StopWriter();
    CloseFd(frames_fd_);
    int status = 0;
    if (encoder_ > 0) {
        while (waitpid(encoder_, &status, 0) < 0 && errno == EINTR) {
        }
        encoder_ = -1;
    }
    return status;
}

std::string VideoEncoder::EncoderFailure(int status) {
    // The encoder's last words, on the same line.
    std::string said;
    if (messages_fd_ >= 0 && lseek(messages_fd_, 0, SEEK_SET) == 0) {
        char buffer[4096];
        ssize_t got;
        std::string all;
        while ((got = read(messages_fd_, buffer, sizeof buffer)) > 0)
            all.append(buffer, static_cast<size_t>(got));
        while (!all.empty() && (all.back() == '\n' || all.back() == '\r' || all.back() == ' '))
            all.pop_back();
        const size_t line = all.find_last_of('\n');
        said = line == std::string::npos ? all : all.substr(line + 1);
    }
    std::string how = WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status))
                                        : "signal " + std::to_string(WTERMSIG(status));
    std::string error = "korrender: the video encoder failed (" + how;
    if (!said.empty())
        error += ": " + said;
    error += "); " + settings_.path + " was not written.";
    Abandon();
    return error;
}

bool VideoEncoder::AddFrame(const RgbImage& image, std::string& error) {
    bool failed = false;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] {
            return write_failed_ || queue_.empty() ||
                   queued_bytes_ + image.pixels.size() <= kMostQueuedBytes;
        });
        failed = write_failed_;
        if (!failed) {
            queue_.push_back(image.pixels);
            queued_bytes_ += image.pixels.size();
        }
    }
    changed_.notify_all();
    if (failed) {
        error = EncoderFailure(WaitForEncoder());
        return false;
    }
    ++frames_done_;
    const size_t total = settings_.frame_count;
    if (total > kLongRange) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        if (isatty(2)) {
            std::fprintf(stderr, "\rkorrender: frame %zu of %zu, %s ", frames_done_, total,
                         Pace(frames_done_, total, seconds).c_str());
            if (frames_done_ == total)
                std::fputc('\n', stderr);
        } else if (frames_done_ * 10 / total != (frames_done_ - 1) * 10 / total ||
                   frames_done_ == total) {
            std::fprintf(stderr, "korrender: %zu of %zu frames, %s\n", frames_done_, total,
                         Pace(frames_done_, total, seconds).c_str());
        }
    }
    return true;
}

bool VideoEncoder::Finish(std::string& error) {
    const int status = WaitForEncoder();
    if (write_failed_ || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = EncoderFailure(status);
        return false;
    }
    if (std::rename(temporary_.c_str(), settings_.path.c_str()) != 0) {
        error =
            "korrender: " + settings_.path + " cannot be written (" + std::strerror(errno) + ").";
        Abandon();
        return false;
    }
    temporary_.clear();
    Abandon();
    return true;
}

} // namespace korvane::korrender
