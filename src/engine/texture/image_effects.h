// 2D image effects: textures whose pixels are computed on the CPU from a few animated
// parameters (plasmas, growing cells, a scrolling normal map) and uploaded again whenever a
// material uses them at a new time, from memory or through a pixel buffer object.
// The pixel computations are plain functions over plain data; the GL part uploads them.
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

namespace korvane {

class Checker;
struct Project;
struct XmlNode;

enum class ImageEffectKind : uint8_t {
    kTest = 0,      // "Test 2d effect"
    kEffect1 = 1,   // a plasma
    kAmoba = 2,     // growing cells on a grid that persists between renders
    kRotate = 3,    // a plasma in a turning frame
    kNormalmap = 4, // a scrolling two-channel wave pattern
};
constexpr uint8_t kImageEffectKindCount = 5;
constexpr int kMaxEffectParameters = 2;

// The descriptor table of the 2D effects, as the production's tools name them; the player
// reads only the parameter counts.
struct ImageEffectKindDescriptor {
    const char* name;
    uint8_t parameter_count;
    std::array<const char*, kMaxEffectParameters> parameter_names;
};
inline constexpr std::array<ImageEffectKindDescriptor, kImageEffectKindCount> kImageEffectKinds = {{
    {"Test 2d effect", 2, {"Test parameter1", "Test parameter2"}},
    {"Effect 1", 1, {"Step", nullptr}},
    {"Amoba", 1, {"Update", nullptr}},
    {"Rotate", 1, {"Step", nullptr}},
    {"Normalmap", 1, {"Time", nullptr}},
}};

// The time an effect holds after loading, before any material has used it. A first use at
// this very time keeps the image rendered at load.
constexpr uint32_t kEffectNotUpdated = 0xffff;

// Amoba's random numbers. Every platform and build must grow the same cells, so the effect
// carries a generator of its own (a 64-bit linear congruential generator whose top 31 bits
// make each number) instead of the C library's rand().
struct EffectRandom {
    uint64_t state = 0;
    explicit EffectRandom(uint64_t seed = 0) : state(seed) {}
    // The next number, uniform in [0, 1): a multiple of 2^-31.
    double Next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 33) * (1.0 / 2147483648.0);
    }
};
constexpr uint64_t kAmobaSeed = 5;

// What a kind keeps between renders. Kind 0 counts its renders in the first of eight
// bytes; kind 2 keeps its grid (the effect's size and depth), the integer part of the last
// "Update" value it grew at, and its generator. Kinds 1, 3 and 4 have no state.
struct ImageEffectState {
    std::array<uint8_t, 8> counter{};
    std::vector<uint8_t> grid;
    float last_step = 0.0f;
    EffectRandom random{kAmobaSeed};
};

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
    uint8_t texture_format = 0; // TextureFormatTable index
    uint8_t texture_filter = 0; // 0 nearest, otherwise linear
    uint32_t pixel_buffer = 0;  // made at load only when pixel buffers are in use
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

// The bytes of one image of the effect's size and depth.
inline size_t EffectImageBytes(uint32_t width, uint32_t height, uint32_t bits) {
    return static_cast<size_t>(width) * height * (bits / 8);
}

// The state a kind starts with: kind 0 its zeroed counter; kind 2 its grid seeded with
// (width * height) / 400 random cells (8 bits: a value of 64 to 255; 24 bits: a random
// R, G and B); none for the other kinds.
std::unique_ptr<ImageEffectState> CreateImageEffectState(uint8_t kind, uint32_t width,
                                                         uint32_t height, uint8_t bits);

// Computes one image of an effect into output (width x height, rows from row 0, 3 bytes per
// pixel at 24 bits, 1 at 8). The parameters the kind does not read are ignored; the kinds
// that keep state need it (kinds 0 and 2 write nothing without one). Kinds above 4 write
// nothing. Allocates nothing. The cosine table must be built.
void RenderImageEffect(uint8_t kind, uint32_t width, uint32_t height, uint8_t bits,
                       const std::array<float, kMaxEffectParameters>& parameters,
                       ImageEffectState* state, uint8_t* output);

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
