// Frames as pictures: RGB images with rows from the top, as seen on screen, written as PNG
// files, and the contact sheet that shows a run's frames side by side in time order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "read_back.h"

namespace korvane::korrender {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // width x height x 3, rows from the top
};

// The window's back buffer as it is now, read at once (the frame just drawn, before the
// buffers are swapped).
RgbImage ReadWindowImage(int width, int height);

// False when the file cannot be written.
bool WritePng(const std::string& path, const RgbImage& image);

// The bytes of the PNG file WritePng writes of an image of at least one pixel (the same as
// stb_image_write's), in a buffer of the calling thread's that its next call reuses.
const std::vector<uint8_t>& EncodePng(const RgbImage& image);

// A frame handed to FrameWriter: where it goes, and what the caller wants back once it is
// written.
struct FrameJob {
    size_t index = 0; // 0, 1, 2... in the order frames are captured
    uint32_t time = 0;
    int32_t layers = 0;
    std::string path;
    int thumbnail_width = 0; // 0: no thumbnail wanted
};

struct WrittenFrame {
    FrameJob job;
    bool written = false;
    RgbImage thumbnail; // when job.thumbnail_width was set
};

// Writes a run of frames as PNG files while the next ones are drawn: the window is read back
// through a ReadBackRing, the PNGs are encoded on worker threads, and frames are handed back
// in capture order. The writer is made, and Capture and Finish are called, on the thread that
// owns the GL context.
class FrameWriter {
  public:
    FrameWriter(int width, int height);
    ~FrameWriter(); // waits for the workers; frames not yet handed back are dropped
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // Reads the frame just drawn (before the buffers are swapped).
    void Capture(const FrameJob& job);
    // Reads what is still in the pixel-pack buffers and waits until every frame is written.
    void Finish();
    // The frames written since the last call, contiguous in capture order.
    std::vector<WrittenFrame> TakeWritten();

  private:
    struct Pending {
        FrameJob job;
        RgbImage image;
    };
    void Encode(Pending pending);
    // Turns a frame the ring hands over into an image.
    ReadBackRing::Take FlipInto(RgbImage& image);
    // Queues the image of the oldest frame captured and not yet queued.
    void QueueOldest(RgbImage image);
    void QueueImage(const FrameJob& job, RgbImage image);
    void WorkerLoop();

    int width_;
    int height_;
    ReadBackRing read_back_;
    std::deque<FrameJob> reading_; // captured and not yet handed over by the ring, oldest first

    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable room_or_done_;
    std::deque<Pending> queue_;
    size_t queue_limit_ = 1;
    size_t in_flight_ = 0; // queued or being encoded
    bool stopping_ = false;
    std::map<size_t, WrittenFrame> finished_;
    size_t next_to_hand_back_ = 0;
    std::vector<std::thread> workers_;
};

// A copy at most max_width wide (and as tall as the aspect gives), each pixel the mean of
// the pixels it covers.
RgbImage Thumbnail(const RgbImage& image, int max_width);

// The frames of a contact sheet: all of them up to a limit, else that many evenly spaced
// ones from the first to the last (indices into a list of frame_count frames).
std::vector<size_t> SheetFrameIndices(size_t frame_count, size_t limit);

struct SheetEntry {
    uint32_t time;
    RgbImage thumbnail;
};

// Thumbnails in a grid, left to right and top to bottom in the order given, each labelled
// with its time, on a dark background.
RgbImage ContactSheet(const std::vector<SheetEntry>& entries);

} // namespace korvane::korrender
