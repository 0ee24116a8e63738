/*
 * Turns decoded images into GL texture uploads. It picks the client pixel layout for a channel
 * count and, on GLES2 builds, converts that layout to the internal format. Single levels are
 * uploaded with byte alignment, and a mip chain is built by box-filtering each level from the one
 * above. UploadMipChain drives the chain: it takes levels 1 and 2 from supplied images when they
 * match exactly and computes the rest. Every path through it leaves the unpack alignment at GL's
 * default of 4.
 */
#include "texture/texture_upload.h"

#include <cstring>
#include <vector>

#include "gl/gl.h"

namespace korvane {

namespace {

// The alignment GL assumes for client images unless told otherwise.
constexpr GLint kDefaultUnpackAlignment = 4;

size_t LevelBytes(uint32_t width, uint32_t height, uint32_t channels) {
    // The width is widened to size_t before multiplying, so the product is not computed in 32
    // bits.
    return static_cast<size_t>(width) * height * channels;
}

// A supplied level is used only when it is exactly the level the chain needs.
const uint8_t* SuppliedPixels(const DecodedImage* supplied, MipSize size, uint32_t channels) {
    // Any mismatch in size, channels or byte count returns null, and the caller then computes the
    // level itself.
    if (supplied == nullptr || supplied->width != size.width || supplied->height != size.height ||
        supplied->channels != channels ||
        supplied->pixels.size() != LevelBytes(size.width, size.height, channels))
        return nullptr;
    return supplied->pixels.data();
}

// Channels of a plain GL layout, in memory order; 0 for any other format.
uint32_t LayoutChannels(uint32_t format) {
    switch (format) {
    case GL_LUMINANCE:
        return 1;
    case GL_LUMINANCE_ALPHA:
        return 2;
    case GL_RGB:
        return 3;
    case GL_RGBA:
        return 4;
    default:
        return 0;
    }
}

} // namespace

// Converts count pixels between the four plain layouts; an unknown layout on either side yields an
// empty vector. Grey sources fill all three colour channels, a missing alpha becomes 255, and
// colour reduced to grey keeps only the first channel. Example: one GL_RGB pixel 10,20,30
// converted to GL_LUMINANCE_ALPHA gives 10,255.
std::vector<uint8_t> ConvertPixelLayout(const uint8_t* pixels, size_t count, uint32_t from_format,
                                        uint32_t to_format) {
    const uint32_t from = LayoutChannels(from_format);
    const uint32_t to = LayoutChannels(to_format);
    if (from == 0 || to == 0)
        return {};
    std::vector<uint8_t> out(count * to);
    const bool from_grey = from < 3;
    const bool from_alpha = from == 2 || from == 4;
    for (size_t p = 0; p < count; ++p) {
        const uint8_t* in = pixels + p * from;
        uint8_t* o = out.data() + p * to;
        // Alpha, when the source has it, is always its last channel.
        const uint8_t alpha = from_alpha ? in[from - 1] : 255;
        if (to < 3) {
            o[0] = in[0];
            if (to == 2)
                o[1] = alpha;
        } else {
            o[0] = in[0];
            o[1] = from_grey ? in[0] : in[1];
            o[2] = from_grey ? in[0] : in[2];
            if (to == 4)
                o[3] = alpha;
        }
    }
    return out;
}

UploadPixels PixelsForInternalFormat(uint32_t internal_format, uint32_t pixel_format,
                                     const uint8_t* pixels, uint32_t width, uint32_t height) {
    UploadPixels upload;
    upload.format = pixel_format;
    upload.data = pixels;
#if defined(KORVANE_GLES2)
    // Conversion is skipped for a null image (a texture made without pixels) and for internal
    // formats outside the four plain layouts. A failed conversion keeps the caller's format and
    // data.
    if (internal_format != pixel_format && pixels != nullptr &&
        LayoutChannels(internal_format) != 0) {
        upload.converted = ConvertPixelLayout(pixels, static_cast<size_t>(width) * height,
                                              pixel_format, internal_format);
        if (!upload.converted.empty()) {
            upload.format = internal_format;
            upload.data = upload.converted.data();
        }
    }
#else
    (void)internal_format;
    (void)width;
    (void)height;
#endif
    return upload;
}

uint32_t ImagePixelFormat(uint32_t channels) {
    if (channels == 1)
        return GL_LUMINANCE;
    if (channels == 3)
        return GL_RGB;
    return GL_RGBA;
}

MipSize NextMipSize(uint32_t width, uint32_t height) {
    // Each side is halved, rounding down, but never below 1: 256x1 gives 128x1, and 5x3 gives 2x1.
    return {width > 1 ? width / 2 : 1, height > 1 ? height / 2 : 1};
}

bool MipChainChannels(uint32_t channels) {
    // Two-channel images are refused here, so UploadMipChain uploads no levels above 0 for them.
    return channels == 1 || channels == 3 || channels == 4;
}

void ComputeMipLevel(const uint8_t* previous, uint32_t previous_width, uint32_t width,
                     uint32_t height, uint32_t channels, uint8_t* level) {
    // Once either side is 1, the level above is read as one line and each pixel averages two
    // consecutive pixels of it. Example: one channel of 10,20,30,41 at 4x1 gives 15,35.
    if (width == 1 || height == 1) {
        const size_t values = LevelBytes(width, height, channels);
        for (size_t pixel = 0, v = 0; v < values; ++pixel) {
            const uint8_t* pair = previous + 2 * pixel * channels;
            for (uint32_t c = 0; c < channels; ++c, ++v)
                level[v] = static_cast<uint8_t>((pair[c] + pair[channels + c]) >> 1);
        }
        return;
    }
    // Rows of the level above are read at its own length. With an odd width its last column
    // has no partner and is left out, but each row still starts where it really does: taken
    // as twice this level's width, every row would start one pixel further off than the one
    // before and the picture would slant.
    const size_t previous_row = static_cast<size_t>(previous_width) * channels;
    const size_t row_values = static_cast<size_t>(width) * channels;
    for (uint32_t y = 0; y < height; ++y) {
        // Output row y averages rows 2y and 2y+1 of the level above; with an odd height, its last
        // row is left out. The sum is shifted right by 2, so 10,11,12,13 gives 46 >> 2 = 11.
        const uint8_t* top = previous + 2 * y * previous_row;
        const uint8_t* bottom = top + previous_row;
        uint8_t* out = level + y * row_values;
        for (uint32_t x = 0; x < width; ++x) {
            const size_t left = 2 * static_cast<size_t>(x) * channels;
            const size_t right = left + channels;
            for (uint32_t c = 0; c < channels; ++c)
                out[x * channels + c] = static_cast<uint8_t>(
                    (top[left + c] + top[right + c] + bottom[left + c] + bottom[right + c]) >> 2);
        }
    }
}

void UploadTextureLevel(uint32_t target, int level, uint32_t internal_format, uint32_t width,
                        uint32_t height, uint32_t channels, const uint8_t* pixels) {
    const UploadPixels upload =
        PixelsForInternalFormat(internal_format, ImagePixelFormat(channels), pixels, width, height);
    // Rows whose byte length is not a multiple of 4 would otherwise be read with padding.
    // Restoring 4 afterwards lets later uploads rely on the default.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(target, level, static_cast<GLint>(internal_format), static_cast<GLsizei>(width),
                 static_cast<GLsizei>(height), 0, upload.format, GL_UNSIGNED_BYTE, upload.data);
    glPixelStorei(GL_UNPACK_ALIGNMENT, kDefaultUnpackAlignment);
}

void UploadMipChain(uint32_t width, uint32_t height, const uint8_t* level_0, uint32_t channels,
                    uint32_t internal_format, const DecodedImage* level_1,
                    const DecodedImage* level_2) {
    if (!MipChainChannels(channels) || width == 0 || height == 0 || level_0 == nullptr) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, kDefaultUnpackAlignment);
        return;
    }
    // Two levels at a time: the one above and the one being made.
    std::vector<uint8_t> previous(level_0, level_0 + LevelBytes(width, height, channels));
    std::vector<uint8_t> current;
    MipSize above{width, height};
    // The loop ends once the level just made is 1x1; a 256x256 image yields levels 1 to 8.
    for (int level = 1; above.width > 1 || above.height > 1; ++level) {
        const MipSize size = NextMipSize(above.width, above.height);
        current.resize(LevelBytes(size.width, size.height, channels));
        // Only levels 1 and 2 can come from supplied images; deeper levels are always computed.
        const uint8_t* supplied = level == 1   ? SuppliedPixels(level_1, size, channels)
                                  : level == 2 ? SuppliedPixels(level_2, size, channels)
                                               : nullptr;
        if (supplied != nullptr)
            std::memcpy(current.data(), supplied, current.size());
        else
            ComputeMipLevel(previous.data(), above.width, size.width, size.height, channels,
                            current.data());
        UploadTextureLevel(GL_TEXTURE_2D, level, internal_format, size.width, size.height, channels,
                           current.data());
        // The swap makes the new level the source of the next one and reuses the old buffer for
        // the level after.
        previous.swap(current);
        above = size;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, kDefaultUnpackAlignment);
}

} // namespace korvane
