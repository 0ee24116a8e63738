#include "read_back.h"

#include "gl/gl.h"

namespace korvane::korrender {

ReadBackRing::ReadBackRing(int width, int height, unsigned format, int bytes_per_pixel)
    : width_(width), height_(height), format_(format),
      frame_bytes_(static_cast<size_t>(width) * height * bytes_per_pixel) {
    pixel_buffers_ = GLEW_VERSION_2_1 != 0;
    if (!pixel_buffers_)
        return;
    glGenBuffers(2, pack_buffers_);
    for (unsigned buffer : pack_buffers_) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
        glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(frame_bytes_), nullptr,
                     GL_STREAM_READ);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

ReadBackRing::~ReadBackRing() {
    if (pixel_buffers_)
        glDeleteBuffers(2, pack_buffers_);
}

bool ReadBackRing::Read(const Take& take) {
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    if (!pixel_buffers_) {
        read_at_once_.resize(frame_bytes_);
        glReadPixels(0, 0, width_, height_, format_, GL_UNSIGNED_BYTE, read_at_once_.data());
        take(read_at_once_.data());
        return true;
    }
    // This frame's read is queued before the previous frame's buffer is mapped, so that the
    // map does not wait for it.
    const int slot = next_slot_;
    next_slot_ ^= 1;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, pack_buffers_[slot]);
    glReadPixels(0, 0, width_, height_, format_, GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    pack_busy_[slot] = true;
    return Collect(slot ^ 1, take);
}

bool ReadBackRing::Flush(const Take& take) {
    // Only the last frame read can still be in its buffer.
    return Collect(next_slot_ ^ 1, take);
}

bool ReadBackRing::Collect(int slot, const Take& take) {
    if (!pack_busy_[slot])
        return false;
    pack_busy_[slot] = false;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, pack_buffers_[slot]);
    if (const void* mapped = glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY)) {
        take(static_cast<const uint8_t*>(mapped));
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    } else {
        // The driver could not map the buffer: read it the slow way.
        read_at_once_.resize(frame_bytes_);
        glGetBufferSubData(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(frame_bytes_),
                           read_at_once_.data());
        take(read_at_once_.data());
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    return true;
}

} // namespace korvane::korrender
