#include "frame_images.h"

#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "gl/gl.h"

namespace korvane::korrender {

namespace {

constexpr int kSheetColumns = 6;
constexpr int kSheetMargin = 6;
constexpr int kGlyphScale = 2;
constexpr int kGlyphWidth = 3;
constexpr int kGlyphHeight = 5;
constexpr int kLabelHeight = kGlyphHeight * kGlyphScale + kSheetMargin;
constexpr uint8_t kSheetBackground = 32;
constexpr uint8_t kLabelColour = 220;

// Digits and the decimal point of the labels, five rows of three pixels each (bit 2 is the
// left column).
constexpr std::array<std::array<uint8_t, kGlyphHeight>, 11> kGlyphs = {{
    {7, 5, 5, 5, 7}, // 0
    {2, 6, 2, 2, 7}, // 1
    {7, 1, 7, 4, 7}, // 2
    {7, 1, 7, 1, 7}, // 3
    {5, 5, 7, 1, 1}, // 4
    {7, 4, 7, 1, 7}, // 5
    {7, 4, 7, 5, 7}, // 6
    {7, 1, 1, 1, 1}, // 7
    {7, 5, 7, 5, 7}, // 8
    {7, 5, 7, 1, 7}, // 9
    {0, 0, 0, 0, 2}, // .
}};

void PutPixel(RgbImage& image, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height)
        return;
    size_t i = (static_cast<size_t>(y) * image.width + x) * 3;
    image.pixels[i] = r;
    image.pixels[i + 1] = g;
    image.pixels[i + 2] = b;
}

// The time in seconds with two decimals, as "12.50".
void DrawLabel(RgbImage& image, int x, int y, uint32_t time) {
    char text[32];
    std::snprintf(text, sizeof text, "%u.%02u", time / 100, time % 100);
    for (const char* c = text; *c != '\0'; ++c) {
        const auto& glyph = kGlyphs[*c == '.' ? 10 : static_cast<size_t>(*c - '0')];
        for (int row = 0; row < kGlyphHeight; ++row)
            for (int column = 0; column < kGlyphWidth; ++column)
                if (glyph[row] & (4 >> column))
                    for (int dy = 0; dy < kGlyphScale; ++dy)
                        for (int dx = 0; dx < kGlyphScale; ++dx)
                            PutPixel(image, x + column * kGlyphScale + dx,
                                     y + row * kGlyphScale + dy, kLabelColour, kLabelColour,
                                     kLabelColour);
        x += (kGlyphWidth + 1) * kGlyphScale;
    }
}

} // namespace

bool WritePng(const std::string& path, const RgbImage& image) {
    return stbi_write_png(path.c_str(), image.width, image.height, 3, image.pixels.data(),
                          image.width * 3) != 0;
}

namespace {

// Turns GL's bottom-up rows into top-down ones.
RgbImage FlipRows(const uint8_t* bottom_up, int width, int height) {
    RgbImage image;
    image.width = width;
    image.height = height;
    const size_t row_bytes = static_cast<size_t>(width) * 3;
    image.pixels.resize(row_bytes * height);
    for (int row = 0; row < height; ++row)
        std::memcpy(&image.pixels[row * row_bytes], bottom_up + (height - 1 - row) * row_bytes,
                    row_bytes);
    return image;
}

} // namespace

RgbImage ReadWindowImage(int width, int height) {
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    std::vector<uint8_t> bottom_up(static_cast<size_t>(width) * height * 3);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottom_up.data());
    return FlipRows(bottom_up.data(), width, height);
}

FrameWriter::FrameWriter(int width, int height) : width_(width), height_(height) {
    pixel_buffers_ = GLEW_VERSION_2_1 != 0;
    if (pixel_buffers_) {
        const GLsizeiptr bytes = static_cast<GLsizeiptr>(width) * height * 3;
        glGenBuffers(2, pack_buffers_);
        for (unsigned buffer : pack_buffers_) {
            glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
            glBufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
        }
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    }
    // One encoder per core, and a short queue: enough to keep them all busy while frames are
    // drawn, few enough that a slow disk holds up drawing rather than filling the memory.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    queue_limit_ = 2 * static_cast<size_t>(cores);
    for (unsigned i = 0; i < cores; ++i)
        workers_.emplace_back([this] { WorkerLoop(); });
}

FrameWriter::~FrameWriter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    work_ready_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
    if (pixel_buffers_)
        glDeleteBuffers(2, pack_buffers_);
}

void FrameWriter::Capture(const FrameJob& job) {
    if (!pixel_buffers_) {
        QueueImage(job, ReadWindowImage(width_, height_));
        return;
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    // This frame's read is queued before the previous frame's buffer is mapped, so that the
    // map does not wait for it.
    const int slot = next_slot_;
    next_slot_ ^= 1;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, pack_buffers_[slot]);
    glReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    pack_busy_[slot] = true;
    pack_jobs_[slot] = job;
    CollectPixelBuffer(slot ^ 1);
}

void FrameWriter::CollectPixelBuffer(int slot) {
    if (!pack_busy_[slot])
        return;
    pack_busy_[slot] = false;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, pack_buffers_[slot]);
    RgbImage image;
    if (const void* mapped = glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY)) {
        image = FlipRows(static_cast<const uint8_t*>(mapped), width_, height_);
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    } else {
        // The driver could not map the buffer: read it the slow way.
        std::vector<uint8_t> bottom_up(static_cast<size_t>(width_) * height_ * 3);
        glGetBufferSubData(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(bottom_up.size()),
                           bottom_up.data());
        image = FlipRows(bottom_up.data(), width_, height_);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    QueueImage(pack_jobs_[slot], std::move(image));
}

void FrameWriter::QueueImage(const FrameJob& job, RgbImage image) {
    std::unique_lock<std::mutex> lock(mutex_);
    room_or_done_.wait(lock, [this] { return queue_.size() < queue_limit_; });
    queue_.push_back(Pending{job, std::move(image)});
    ++in_flight_;
    lock.unlock();
    work_ready_.notify_one();
}

void FrameWriter::Finish() {
    // Only the last frame captured can still be in its buffer.
    CollectPixelBuffer(next_slot_ ^ 1);
    std::unique_lock<std::mutex> lock(mutex_);
    room_or_done_.wait(lock, [this] { return in_flight_ == 0; });
}

std::vector<WrittenFrame> FrameWriter::TakeWritten() {
    std::vector<WrittenFrame> written;
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = finished_.find(next_to_hand_back_); it != finished_.end();
         it = finished_.find(next_to_hand_back_)) {
        written.push_back(std::move(it->second));
        finished_.erase(it);
        ++next_to_hand_back_;
    }
    return written;
}

void FrameWriter::WorkerLoop() {
    for (;;) {
        Pending pending;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            work_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                return;
            pending = std::move(queue_.front());
            queue_.pop_front();
        }
        room_or_done_.notify_all();
        Encode(std::move(pending));
    }
}

void FrameWriter::Encode(Pending pending) {
    WrittenFrame done;
    done.written = WritePng(pending.job.path, pending.image);
    if (pending.job.thumbnail_width > 0)
        done.thumbnail = Thumbnail(pending.image, pending.job.thumbnail_width);
    done.job = std::move(pending.job);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_.emplace(done.job.index, std::move(done));
        --in_flight_;
    }
    room_or_done_.notify_all();
}

RgbImage Thumbnail(const RgbImage& image, int max_width) {
    if (image.width <= max_width)
        return image;
    RgbImage thumb;
    thumb.width = max_width;
    thumb.height = std::max(1, (image.height * max_width + image.width / 2) / image.width);
    thumb.pixels.resize(static_cast<size_t>(thumb.width) * thumb.height * 3);
    for (int y = 0; y < thumb.height; ++y) {
        int y0 = y * image.height / thumb.height;
        int y1 = std::max(y0 + 1, (y + 1) * image.height / thumb.height);
        for (int x = 0; x < thumb.width; ++x) {
            int x0 = x * image.width / thumb.width;
            int x1 = std::max(x0 + 1, (x + 1) * image.width / thumb.width);
            uint32_t sum[3] = {0, 0, 0};
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx)
                    for (int c = 0; c < 3; ++c)
                        sum[c] +=
                            image.pixels[(static_cast<size_t>(sy) * image.width + sx) * 3 + c];
            uint32_t count = static_cast<uint32_t>((y1 - y0) * (x1 - x0));
            for (int c = 0; c < 3; ++c)
                thumb.pixels[(static_cast<size_t>(y) * thumb.width + x) * 3 + c] =
                    static_cast<uint8_t>((sum[c] + count / 2) / count);
        }
    }
    return thumb;
}

std::vector<size_t> SheetFrameIndices(size_t frame_count, size_t limit) {
    std::vector<size_t> indices;
    if (frame_count <= limit) {
        for (size_t i = 0; i < frame_count; ++i)
            indices.push_back(i);
        return indices;
    }
    // The first and the last frame are always shown; the rest are spread evenly between.
    for (size_t i = 0; i < limit; ++i)
        indices.push_back((i * (frame_count - 1) + (limit - 1) / 2) / (limit - 1));
    return indices;
}

RgbImage ContactSheet(const std::vector<SheetEntry>& entries) {
    RgbImage sheet;
    if (entries.empty())
        return sheet;
    int cell_width = 0, cell_height = 0;
    for (const SheetEntry& entry : entries) {
        cell_width = std::max(cell_width, entry.thumbnail.width);
        cell_height = std::max(cell_height, entry.thumbnail.height);
    }
    const int count = static_cast<int>(entries.size());
    const int columns = std::min(count, kSheetColumns);
    const int rows = (count + columns - 1) / columns;
    const int step_x = cell_width + kSheetMargin;
    const int step_y = cell_height + kLabelHeight + kSheetMargin;
    sheet.width = kSheetMargin + columns * step_x;
    sheet.height = kSheetMargin + rows * step_y;
    sheet.pixels.assign(static_cast<size_t>(sheet.width) * sheet.height * 3, kSheetBackground);
    for (int i = 0; i < count; ++i) {
        const RgbImage& thumb = entries[i].thumbnail;
        const int left = kSheetMargin + (i % columns) * step_x;
        const int top = kSheetMargin + (i / columns) * step_y;
        for (int y = 0; y < thumb.height; ++y)
            std::memcpy(&sheet.pixels[(static_cast<size_t>(top + y) * sheet.width + left) * 3],
                        &thumb.pixels[static_cast<size_t>(y) * thumb.width * 3],
                        static_cast<size_t>(thumb.width) * 3);
        DrawLabel(sheet, left, top + thumb.height + kSheetMargin / 2, entries[i].time);
    }
    return sheet;
}

} // namespace korvane::korrender
