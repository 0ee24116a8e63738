// Frames read back from the window while the next ones are drawn: two pixel-pack buffers in
// turn, so that reading a frame does not wait for the one drawn after it and the copy out of
// the driver happens a frame later. Where the driver has no pixel-pack buffers (below OpenGL
// 2.1) each frame is read at once. korrender's PNG frames and its videos both read the window
// through it, each in the pixel format it wants.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace korvane::korrender {

// Made, used and destroyed on the thread that owns the GL context.
class ReadBackRing {
  public:
    // Hands over one frame: width x height pixels as glReadPixels packs them (rows from the
    // bottom, no padding), valid only during the call.
    using Take = std::function<void(const uint8_t* pixels)>;

    // Frames of width x height pixels in a GL pixel format (GL_RGB, GL_BGRA) of unsigned
    // bytes, bytes_per_pixel a pixel.
    ReadBackRing(int width, int height, unsigned format, int bytes_per_pixel);
    ~ReadBackRing();
    ReadBackRing(const ReadBackRing&) = delete;
    ReadBackRing& operator=(const ReadBackRing&) = delete;

    size_t frame_bytes() const { return frame_bytes_; }

    // Reads the frame just drawn (before the buffers are swapped) and hands over the oldest
    // frame not yet handed over: the one before it where the buffers are used, else this
    // one. False when there was none to hand over yet.
    bool Read(const Take& take);
    // Hands over the frame still in its buffer, if any; false when there was none.
    bool Flush(const Take& take);

  private:
    bool Collect(int slot, const Take& take);

    int width_;
    int height_;
    unsigned format_;
    size_t frame_bytes_;
    bool pixel_buffers_ = false;
    unsigned pack_buffers_[2] = {0, 0};
    bool pack_busy_[2] = {false, false};
    int next_slot_ = 0;
    std::vector<uint8_t> read_at_once_; // the frames that do not go through a mapped buffer
};

} // namespace korvane::korrender
