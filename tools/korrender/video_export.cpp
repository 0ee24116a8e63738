#include "video_export.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gl/gl.h"
#include "player/audio_ring.h"
#include "player/music.h"
#include "player/music_stream.h"
#include "texture/vectorise.h"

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
// How much nicer than korrender the encoder runs (see VideoEncoder::Start).
constexpr int kEncoderNiceness = 10;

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

namespace {

// BT.709's luma weights (Kr, Kb; Kg is what is left), scaled to the limited range (219 steps
// of luma, 224 of chroma, out of 255) in 16-bit fixed point.
constexpr double kKr = 0.2126;
constexpr double kKb = 0.0722;
constexpr double kKg = 1.0 - kKr - kKb;
constexpr double kLumaScale = 219.0 / 255.0 * 65536.0;
constexpr double kChromaScale = 224.0 / 255.0 * 65536.0;
constexpr int32_t Fixed(double value) {
    return static_cast<int32_t>(value < 0 ? value - 0.5 : value + 0.5);
}
constexpr int32_t kYr = Fixed(kKr * kLumaScale);
constexpr int32_t kYg = Fixed(kKg * kLumaScale);
constexpr int32_t kYb = Fixed(kKb * kLumaScale);
constexpr int32_t kUr = Fixed(-kKr / (2.0 * (1.0 - kKb)) * kChromaScale);
constexpr int32_t kUg = Fixed(-kKg / (2.0 * (1.0 - kKb)) * kChromaScale);
constexpr int32_t kUb = Fixed(0.5 * kChromaScale);
constexpr int32_t kVr = Fixed(0.5 * kChromaScale);
constexpr int32_t kVg = Fixed(-kKg / (2.0 * (1.0 - kKr)) * kChromaScale);
constexpr int32_t kVb = Fixed(-kKb / (2.0 * (1.0 - kKr)) * kChromaScale);
// Rounding and the range's offsets folded into one constant; chroma sums four pixels, so
// two more bits go.
constexpr int32_t kLumaBias = (16 << 16) + (1 << 15);
constexpr int32_t kChromaBias = (128 << 18) + (1 << 17);

// One layout's conversion: `top` is the frame's top row, `stride` the step to the row below
// (negative for rows stored from the bottom). Written as plain loops over a row so that the
// compiler can vectorise them; inlined into each layout's function, which is built for the
// widest instruction set at hand.
template <int kBytes, int kRed, int kGreen, int kBlue>
__attribute__((always_inline)) inline void ConvertRows(const uint8_t* top, ptrdiff_t stride,
                                                       int width, int height, uint8_t* yuv) {
    const size_t luma_size = static_cast<size_t>(width) * height;
    const int half_width = width / 2;
    uint8_t* luma = yuv;
    uint8_t* cb = yuv + luma_size;
    uint8_t* cr = cb + luma_size / 4;
    for (int pair = 0; pair < height / 2; ++pair) {
        const uint8_t* upper = top + stride * (2 * pair);
        const uint8_t* lower = upper + stride;
        uint8_t* luma_upper = luma + static_cast<size_t>(2 * pair) * width;
        uint8_t* luma_lower = luma_upper + width;
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = upper + x * kBytes;
            const uint8_t* q = lower + x * kBytes;
            luma_upper[x] = static_cast<uint8_t>(
                (kYr * p[kRed] + kYg * p[kGreen] + kYb * p[kBlue] + kLumaBias) >> 16);
            luma_lower[x] = static_cast<uint8_t>(
                (kYr * q[kRed] + kYg * q[kGreen] + kYb * q[kBlue] + kLumaBias) >> 16);
        }
        uint8_t* cb_row = cb + static_cast<size_t>(pair) * half_width;
        uint8_t* cr_row = cr + static_cast<size_t>(pair) * half_width;
        for (int x = 0; x < half_width; ++x) {
            const uint8_t* p = upper + 2 * x * kBytes;
            const uint8_t* q = lower + 2 * x * kBytes;
            const int32_t r = p[kRed] + p[kBytes + kRed] + q[kRed] + q[kBytes + kRed];
            const int32_t g = p[kGreen] + p[kBytes + kGreen] + q[kGreen] + q[kBytes + kGreen];
            const int32_t b = p[kBlue] + p[kBytes + kBlue] + q[kBlue] + q[kBytes + kBlue];
            cb_row[x] = static_cast<uint8_t>((kUr * r + kUg * g + kUb * b + kChromaBias) >> 18);
            cr_row[x] = static_cast<uint8_t>((kVr * r + kVg * g + kVb * b + kChromaBias) >> 18);
        }
    }
}

KORVANE_HOT void ConvertBgraBottomUp(const uint8_t* pixels, int width, int height, uint8_t* yuv) {
    const ptrdiff_t row = static_cast<ptrdiff_t>(width) * 4;
    ConvertRows<4, 2, 1, 0>(pixels + row * (height - 1), -row, width, height, yuv);
}

KORVANE_HOT void ConvertRgbTopDown(const uint8_t* pixels, int width, int height, uint8_t* yuv) {
    ConvertRows<3, 0, 1, 2>(pixels, static_cast<ptrdiff_t>(width) * 3, width, height, yuv);
}

} // namespace

size_t Yuv420Bytes(int width, int height) {
    const size_t luma = static_cast<size_t>(width) * height;
    return luma + luma / 2;
}

void ConvertToYuv420(const uint8_t* pixels, FramePixels layout, int width, int height,
                     uint8_t* yuv) {
    if (layout == FramePixels::kBgraBottomUp)
        ConvertBgraBottomUp(pixels, width, height, yuv);
    else
        ConvertRgbTopDown(pixels, width, height, yuv);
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

void VideoEncoder::ReleasePixelBuffers() {
    read_back_.reset();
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
    ReleasePixelBuffers();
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
    // The frames come in the encoder's own pixel format, so that it spends no time on
    // conversion; they are in BT.709's limited range, and the stream says so, so that
    // players show the colours that were rendered whatever the picture's size.
    std::vector<std::string> arguments = {program,
                                          "-hide_banner",
                                          "-loglevel",
                                          "error",
                                          "-nostats",
                                          "-f",
                                          "rawvideo",
                                          "-pix_fmt",
                                          "yuv420p",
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
    arguments.insert(arguments.end(),
                     {"-map", "0:v", "-c:v", "libx264", "-preset", settings_.preset, "-crf",
                      std::to_string(settings_.crf), "-colorspace", "bt709", "-color_primaries",
                      "bt709", "-color_trc", "bt709", "-color_range", "tv"});
    // AAC's fast coder: at this rate it sounds the same as the default one at half its time,
    // which beside a cheap picture is a good part of the video's cost.
    if (sound)
        arguments.insert(arguments.end(),
                         {"-map", "1:a", "-c:a", "aac", "-aac_coder", "fast", "-b:a", "192k"});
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
    // The encoder runs a little below the renderer, which stays the pace-setter: where the
    // frames are drawn in software, a drawing thread that has to share its processor with
    // the encoder holds up the whole frame, and the other drawing threads with it, while
    // the encoder loses nothing by filling the gaps between frames and catching up on the
    // queue after the last one. Its threads are made later and inherit the niceness.
    setpriority(PRIO_PROCESS, static_cast<id_t>(encoder_),
                std::min(getpriority(PRIO_PROCESS, 0) + kEncoderNiceness, 19));
    // A broken pipe is the encoder's failure, reported with what it said, not a signal.
    signal(SIGPIPE, SIG_IGN);
    started_ = std::chrono::steady_clock::now();
    writer_ = std::thread([this] { FeedEncoder(); });
    return true;
}

void VideoEncoder::FeedEncoder() {
    std::vector<uint8_t> yuv(Yuv420Bytes(settings_.width, settings_.height));
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return closing_ || !queue_.empty(); });
        if (queue_.empty())
            return; // closing, and everything written
        QueuedFrame frame = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        ConvertToYuv420(frame.pixels.data(), frame.layout, settings_.width, settings_.height,
                        yuv.data());
        const bool written = WriteAll(frames_fd_, yuv.data(), yuv.size());
        lock.lock();
        queued_bytes_ -= frame.pixels.size();
        spare_.push_back(std::move(frame.pixels));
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

std::vector<uint8_t> VideoEncoder::SpareBuffer(size_t bytes) {
    std::vector<uint8_t> buffer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!spare_.empty()) {
            buffer = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    buffer.resize(bytes);
    return buffer;
}

bool VideoEncoder::CaptureWindow(std::string& error) {
    // Four bytes a pixel in the order the window keeps them: the read is a copy of rows.
    if (!read_back_)
        read_back_.emplace(settings_.width, settings_.height, GL_BGRA, 4);
    // The frame is queued once the ring has let go of its bytes: the queue may wait for the
    // writer, and a failed encoder releases the ring.
    QueuedFrame frame;
    if (!read_back_->Read(CopyInto(frame)))
        return true;
    return QueueFrame(std::move(frame), error);
}

ReadBackRing::Take VideoEncoder::CopyInto(QueuedFrame& frame) {
    return [this, &frame](const uint8_t* pixels) {
        frame = QueuedFrame{SpareBuffer(read_back_->frame_bytes()), FramePixels::kBgraBottomUp};
        std::memcpy(frame.pixels.data(), pixels, frame.pixels.size());
    };
}

bool VideoEncoder::AddFrame(const RgbImage& image, std::string& error) {
    QueuedFrame frame{SpareBuffer(image.pixels.size()), FramePixels::kRgbTopDown};
    std::memcpy(frame.pixels.data(), image.pixels.data(), image.pixels.size());
    return QueueFrame(std::move(frame), error);
}

bool VideoEncoder::QueueFrame(QueuedFrame frame, std::string& error) {
    bool failed = false;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const size_t size = frame.pixels.size();
        changed_.wait(lock, [&] {
            return write_failed_ || queue_.empty() || queued_bytes_ + size <= kMostQueuedBytes;
        });
        failed = write_failed_;
        if (!failed) {
            queue_.push_back(std::move(frame));
            queued_bytes_ += size;
        }
    }
    changed_.notify_all();
    if (failed) {
        error = EncoderFailure(WaitForEncoder());
        return false;
    }
    ++frames_done_;
    ShowProgress();
    return true;
}

void VideoEncoder::ShowProgress() {
    const size_t total = settings_.frame_count;
    if (total <= kLongRange)
        return;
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

bool VideoEncoder::Finish(std::string& error) {
    QueuedFrame last;
    if (read_back_ && read_back_->Flush(CopyInto(last)) && !QueueFrame(std::move(last), error))
        return false;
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
