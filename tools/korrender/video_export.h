// Videos of a production: its frames at their exact production times, encoded to H.264 in
// an MP4 by the ffmpeg program fed raw frames on a pipe, with the production's music placed
// on the sound track as the player presents it. The placement is plain arithmetic over
// sample frames, apart from the encoder, so that it can be checked without ffmpeg.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "frame_images.h"
#include "read_back.h"

namespace korvane::korrender {

// x264's constant rate factor: 0 is lossless, 51 the coarsest; 18 keeps the flat colours
// and sharp edges of demos visually untouched.
constexpr int kDefaultCrf = 18;
constexpr int kLargestCrf = 51;
// x264's speed against file size. Beside rendering on a machine of few cores the encoder's
// time is most of the video's cost; at the same --crf the faster presets keep as much of
// the picture (they spend more bits, not less care) and make larger files.
constexpr const char* kDefaultPreset = "ultrafast";

// The production times of a video's frames: frame k at from + k x 100 / fps hundredths,
// for the (to - from) x fps / 100 whole frames that fit before `to`.
std::vector<uint32_t> VideoFrameTimes(uint32_t from, uint32_t to, uint32_t fps);

// Sample frames of 44100 Hz sound that last as long as `frames` video frames at fps.
uint64_t SoundFramesOfVideo(uint64_t frames, uint32_t fps);

// Reads the next sample frames of the music as the player converts it (44100 Hz, 16-bit
// stereo, interleaved), silence past its end.
using MusicReader = std::function<void(int16_t* destination, uint32_t frames)>;

// The sound of a video that starts at production time `from` (hundredths) and lasts
// `frames` sample frames, as the player presents it: silence until the music offset
// (milliseconds of production time), then the player's leading silence of 2048 sample
// frames, then the music from its start; interleaved stereo.
std::vector<int16_t> PlaceMusic(uint32_t music_offset, uint32_t from, uint64_t frames,
                                const MusicReader& read);

// Where the music of a video comes from.
struct VideoMusic {
    const char* document_file = nullptr; // the music element's file; null: none
    std::string package;                 // the package path: the music is looked for beside it
    std::string override_file;           // --music; empty: the document's
    bool none = false;                   // --no-music
};

// The sound track of a video (empty: no sound). A music file that cannot be opened or
// played costs one line on `messages`; the video then has no sound.
std::vector<int16_t> VideoSoundTrack(const VideoMusic& music, uint32_t music_offset, uint32_t from,
                                     uint64_t frames, std::FILE* messages);

// How the pixels of a frame handed to the encoder are laid out: what the window's read-back
// gives most cheaply (blue, green, red and a padding byte per pixel, rows from the bottom,
// as OpenGL reads them), or the RGB images of PNG files (rows from the top).
enum class FramePixels : uint8_t { kBgraBottomUp, kRgbTopDown };

// Bytes of a yuv420p frame: a full-size luma plane, then the two chroma planes at half the
// width and half the height. Width and height are even.
size_t Yuv420Bytes(int width, int height);

// Converts one frame to yuv420p in BT.709's limited range (luma 16 to 235, chroma 16 to 240
// around 128), each chroma sample from the mean of its 2 x 2 pixels: what the encoder
// codes, made here so that the encoder spends its time on coding alone. `yuv` holds
// Yuv420Bytes(width, height).
void ConvertToYuv420(const uint8_t* pixels, FramePixels layout, int width, int height,
                     uint8_t* yuv);

struct VideoSettings {
    std::string path;
    int width = 0;
    int height = 0;
    uint32_t fps = 0;
    int crf = kDefaultCrf;
    std::string preset = kDefaultPreset;
    size_t frame_count = 0;     // for the progress lines
    std::vector<int16_t> sound; // interleaved stereo at 44100 Hz; empty: no audio stream
};

// One video being written: the encoder runs as a process of its own, beside the renderer,
// into a hidden file next to the final one that is renamed only when the encoder has
// finished well, so a failed run never leaves a half-written video under the final name.
// The program is ffmpeg from the PATH, or the one KORRENDER_FFMPEG names. The window is read
// back through a ReadBackRing, so that reading a frame never waits for the one drawn after
// it; frames then wait in a bounded queue for a thread of their own that converts them to
// the encoder's pixel format and feeds the encoder, so the renderer goes on while the
// encoder starts up or catches up. Start, CaptureWindow, AddFrame and Finish are called on
// the thread that owns the GL context.
class VideoEncoder {
  public:
    VideoEncoder() = default;
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // Checks that the video can be written and starts the encoder; false with a message.
    bool Start(VideoSettings settings, std::string& error);
    // Hands the frame just drawn in the window (of the started size, before the buffers are
    // swapped) to the encoder.
    bool CaptureWindow(std::string& error);
    // Hands one frame, already read (of the started size), to the encoder.
    bool AddFrame(const RgbImage& image, std::string& error);
    // Waits for the encoder and puts the video under its name.
    bool Finish(std::string& error);

  private:
    struct QueuedFrame {
        std::vector<uint8_t> pixels;
        FramePixels layout = FramePixels::kBgraBottomUp;
    };
    std::vector<uint8_t> SpareBuffer(size_t bytes);
    // Copies a frame the ring hands over into a spare buffer.
    ReadBackRing::Take CopyInto(QueuedFrame& frame);
    bool QueueFrame(QueuedFrame frame, std::string& error);
    void ShowProgress();
    void FeedEncoder();   // the writer thread
    void StopWriter();    // lets the writer finish what is queued and joins it
    int WaitForEncoder(); // its wait status, after the frames' pipe is closed
    std::string EncoderFailure(int status);
    void ReleasePixelBuffers();
    void Abandon();

    VideoSettings settings_;
    std::string temporary_;
    pid_t encoder_ = -1;
    int frames_fd_ = -1;   // the encoder's standard input
    int sound_fd_ = -1;    // the raw sound it reads
    int messages_fd_ = -1; // what it says on its standard error
    size_t frames_done_ = 0;
    std::chrono::steady_clock::time_point started_;

    // The read-back, made at the first frame.
    std::optional<ReadBackRing> read_back_;

    std::thread writer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<QueuedFrame> queue_;           // frames not yet written, oldest first
    std::vector<std::vector<uint8_t>> spare_; // written frames' buffers, to be filled again
    size_t queued_bytes_ = 0;
    bool closing_ = false;      // no more frames will come
    bool write_failed_ = false; // the encoder stopped reading
};

} // namespace korvane::korrender
