// The kinds of 2D image effects and their pixels: what each kind keeps between renders, and
// the computation of one image from the effect's parameters. Plain functions over plain
// data, no GL; image_effects uploads what they compute.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace korvane {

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

} // namespace korvane
