// 2D image effects: textures whose pixels are computed on the CPU from a few animated
// parameters (plasmas, growing cells, a scrolling normal map) and uploaded again whenever a
// material uses them at a new time, from memory or through a pixel buffer object. This unit
// holds the effects' records, their loading and checks, and the uploads; the pixels of each
// kind are computed in image_effect_kinds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gl/render_caps.h"
#include "model/curve.h"
#include "model/pool.h"
#include "texture/image_effect_kinds.h"

namespace korvane {

class Checker;
struct Project;
struct XmlNode;

// The time an effect holds after loading, before any material has used it. A first use at
// this very time keeps the image rendered at load.
constexpr uint32_t kEffectNotUpdated = 0xffff;

// One 2D-effect texture of a project's pool. Its GL objects are deleted with the record,
// so a record holding any must be released while the GL context is current.
struct ImageEffect {
    std::string name; // at most 31 characters
    uint8_t kind = 0;
    uint16_t width = 512;
    uint16_t height = 512;
    uint8_t bits = 24;                      // 8: one luminance byte per pixel; 24: RGB
    std::vector<uint16_t> parameter_curves; // the leading "p" children, curve handles
    uint32_t gl_texture = 0;
    uint8_t texture_format = 0;    // TextureFormatTable index
    uint8_t texture_filter = 0;    // 0 nearest, otherwise linear
    uint32_t pixel_buffer = 0;     // made at load only when pixel buffers are in use
    size_t pixel_buffer_bytes = 0; // what the pixel buffer was last sized for
    uint32_t last_update_time = kEffectNotUpdated;
    std::unique_ptr<ImageEffectState> state;
    // The image uploaded from memory, kept between updates so that playback allocates
    // nothing per frame; empty until the memory path first needs it.
    std::vector<uint8_t> upload_buffer;

    ImageEffect() = default;
    ~ImageEffect();
    ImageEffect(const ImageEffect&) = delete;
    ImageEffect& operator=(const ImageEffect&) = delete;
};

// The side of an effect from its "resolution" text: "64x64", "128x128" and "256x256" give
// 64, 128 and 256; any other text (or none) gives 512.
uint16_t EffectSideOf(const char* resolution);
// The depth from its "bpp" text: exactly "8" gives 8, anything else 24.
uint8_t EffectBitsOf(const char* bpp);

// The parameters of an effect at a time, as the update reads them: each of the kind's
// parameters is its curve at that time, and a parameter without a curve (handle 0, or
// none given) is 0. At load, evaluation stops at the first handle 0 instead.
std::array<float, kMaxEffectParameters>
EvaluateEffectParameters(const ImageEffect& effect, ResourcePool<FunctionCurve>& curves,
                         uint32_t time, bool stop_at_first_none = false);

// Reads an item of the 2D-effects section into a record (no GL, no state): "name", "type",
// "resolution", "bpp", "texture_format", "texture_filter" and the leading "p" children.
void ReadImageEffectElement(const XmlNode& element, ImageEffect& effect);

// One item of the 2D-effects section: the next record of the project's pool, its state,
// and its first image rendered with the parameters at time 0 and uploaded, through a new
// pixel buffer when use_pixel_buffer is set (both filters then linear). Empty when it
// loaded, otherwise the problem. GL must be current.
std::string LoadImageEffectElement(const XmlNode& element, Project& project,
                                   const TextureFormatTable& formats, bool use_pixel_buffer);

// What a 2D-effects item lacks for loading: its attributes, a kind of 0 to 4, a texture
// format the table has, and "p" children that name curves (0 means none). One line per
// problem; none when it loads.
void ValidateImageEffectElement(const XmlNode& element, uint32_t curves, const Checker& effect);

// Brings an effect's texture up to date for a time: evaluates its parameters at that time,
// renders and replaces the texture image, written straight into the effect's pixel buffer
// when use_pixel_buffer is set (the buffer is made on first use if loading made none),
// else from the effect's own upload buffer. A handle that names no effect does nothing.
// Leaves GL_TEXTURE_2D of the active unit bound to the effect's texture.
void UpdateImageEffect(uint32_t effect_handle, ResourcePool<ImageEffect>& effects,
                       ResourcePool<FunctionCurve>& curves, uint32_t time, bool use_pixel_buffer);

// The GL texture of an effect at an object's time, for a texture reference of kind 2: the
// effect is updated first when its last update was at another time, and the time recorded,
// so every effect renders and uploads at most once per distinct time however many objects
// show it. 0 for a handle that names no effect.
uint32_t UseImageEffect(Project& project, uint32_t effect_handle, uint32_t time,
                        bool use_pixel_buffer);

} // namespace korvane
