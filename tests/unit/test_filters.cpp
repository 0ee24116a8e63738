/*
 * Checks the texture filter operations against reference versions written out step by step here:
 * each operation code runs through ApplyTextureOperation on square images of three bytes per pixel
 * and must match byte for byte, both into a separate buffer and in place over input 1. Codes 101
 * to 104 combine input 1 with a layer, and 201 to 210 work on input 1 alone or with input 2; 203
 * to 206 read neighbouring pixels with wraparound. Further tests cover the descriptor catalogue
 * and the dispatch table, codes and sizes that must write nothing, and single behaviours of
 * offset, blur, emboss and ripple that the references reproduce.
 */
#include "texture/filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "math/cosine_table.h"
#include "support/frames.h"
#include "support/reference.h"

namespace korvane {
namespace {

// The largest size written: kSize + 1 leaves the output untouched, as do 0 and negative sizes.
constexpr int kSize = 256;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

using Image = std::vector<uint8_t>;
using Params = std::array<float, kTextureParameterCount>;

// Three bytes per pixel over size by size pixels: 256 gives 196608 bytes.
int Bytes(int size) {
    return size * size * 3;
}

// ---- The operations written out step by step ----

using test::RefTrunc;

// Saturates to the byte range: 300 stores 255 and -6 stores 0.
uint8_t RefClamped(int32_t r) {
    return static_cast<uint8_t>(r > 255 ? 255 : r < 0 ? 0 : r);
}

// Only the top is limited: above 255 stores 255, while a negative value keeps its low byte, so -1
// stores 255 and -6 stores 250, as in the 102 case below.
uint8_t RefTopClamped(int32_t r) {
    return static_cast<uint8_t>(r > 255 ? 255 : (r & 0xff));
}

// p[0] scales input 1 and p[1] scales the second operand, which is the layer l for 101 to 104 and
// input 2 for 207 to 210; products are formed in float and truncated before the store rule of each
// code.
uint8_t RefPerByte(int code, uint8_t a, uint8_t b, uint8_t l, const Params& p) {
    const float fa = a;
    const float fb = b;
    const float fl = l;
    switch (code) {
    case 101:
        return RefClamped(RefTrunc(fa * p[0] + fl * p[1]));
    case 102:
        // The layer product is top-clamped while 208, the product with input 2, is clamped, so the
        // same negative result stores differently: 2 * 3 * -1 = -6 gives 250 here and would give 0
        // there.
        return RefTopClamped(RefTrunc(fl * fa * p[0]));
    case 103:
        // Both scaled operands are truncated to integers before the larger or smaller is taken,
        // then top-clamped: for 104, min(100, -50) stores 206.
        return RefTopClamped(std::max(RefTrunc(fa * p[0]), RefTrunc(fl * p[1])));
    case 104:
        return RefTopClamped(std::min(RefTrunc(fa * p[0]), RefTrunc(fl * p[1])));
    case 201:
        // Invert ignores the parameters.
        return static_cast<uint8_t>(255 - a);
    case 202:
        return RefTopClamped(RefTrunc(fa * p[0]));
    case 207:
        return RefClamped(RefTrunc(fa * p[0] + fb * p[1]));
    case 208:
        return RefClamped(RefTrunc(fa * fb * p[0]));
    case 209:
        return RefTopClamped(std::max(RefTrunc(fa * p[0]), RefTrunc(fb * p[1])));
    case 210:
        return RefTopClamped(std::min(RefTrunc(fa * p[0]), RefTrunc(fb * p[1])));
    }
    // A code with no per-byte definition records a test failure and yields 0, so a wrong route
    // through Reference cannot pass unnoticed.
    ADD_FAILURE() << "no per-byte operation " << code;
    return 0;
}

// The % of C++ keeps the sign of the dividend, so -1 % 256 is -1 and is moved up to 255.
int Wrap(int value, int size) {
    const int r = value % size;
    return r < 0 ? r + size : r;
}

// Points at the three bytes of the pixel at the wrapped coordinates, so any integer x and y may be
// passed.
const uint8_t* RefPixel(const Image& a, int x, int y, int size) {
    return &a[(Wrap(y, size) * size + Wrap(x, size)) * 3];
}

// Output pixel (x, y) reads input pixel (x + oy, y + ox): p[0] shifts which row is read and p[1]
// which column, so p = {1, 0} makes output row 0 a copy of input row 1.
Image RefOffset(const Image& a, const Params& p, int size) {
    Image out(Bytes(size));
    // Wrapping the offsets first keeps x + oy and y + ox below twice the size, however large the
    // truncated parameter.
    const int ox = Wrap(RefTrunc(p[0]), size);
    const int oy = Wrap(RefTrunc(p[1]), size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            std::memcpy(&out[(y * size + x) * 3], RefPixel(a, x + oy, y + ox, size), 3);
    return out;
}

// A 3 by 3 box over wrapped neighbours per channel, the sum scaled in double by 0.111111111 and
// truncated: one white pixel spreads 255 * 0.111111111 = 28.33, stored as 28, and nine bytes of
// 255 make 2295 * 0.111111111, just under 255, stored as 254.
Image RefBlur(const Image& a, int size) {
    Image out(Bytes(size));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            for (int j = 0; j < 3; ++j) {
                int sum = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        sum += RefPixel(a, x + dx, y + dy, size)[j];
                out[(y * size + x) * 3 + j] =
                    static_cast<uint8_t>(RefTrunc(static_cast<double>(sum) * 0.111111111));
            }
    return out;
}

// Each of the four kernels sums to 1, so a flat image keeps its value; the weighted sum is clamped
// to a byte, not wrapped.
Image RefEmboss(const Image& a, const Params& p, int size) {
    static const int kKernels[4][3][3] = {
        {{-2, -1, 0}, {-1, 1, 1}, {0, 1, 2}},
        {{0, -1, -2}, {1, 1, -1}, {2, 1, 0}},
        {{2, 1, 0}, {1, 1, -1}, {0, -1, -2}},
        {{0, 1, 2}, {-1, 1, 1}, {-2, -1, 0}},
    };
    int dir = RefTrunc(p[0]);
    // Truncated, then limited to 1 to 4: 0 and -3 read as 1, 9 as 4, 2.9 as 2.
    dir = dir < 1 ? 1 : dir > 4 ? 4 : dir;
    Image out(Bytes(size));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            for (int j = 0; j < 3; ++j) {
                int sum = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        sum += kKernels[dir - 1][dy + 1][dx + 1] *
                               RefPixel(a, x + dx, y + dy, size)[j];
                out[(y * size + x) * 3 + j] = RefClamped(sum);
            }
    return out;
}

// Wraps a sample coordinate into [0, size) keeping its fraction. Two readings the
// engine adds: a coordinate that is not finite samples at 0, and a wrapped coordinate
// that rounds up to size itself is pixel 0 (it would otherwise read past the row).
void RefWrap(float s, int size, int* pixel, float* fraction) {
    if (!std::isfinite(s))
        s = 0.0f;
    const float f = std::floor(s);
    // The integer part is wrapped in double with fmod, whose result keeps the sign of its
    // argument, so a negative result is moved up by size.
    int wrapped = static_cast<int>(std::fmod(static_cast<double>(f), size));
    if (wrapped < 0)
        wrapped += size;
    s = static_cast<float>(wrapped) + (s - f);
    // Adding the fraction back in float can reach size: for s = -1e-9 the floor is -1, wrapped to
    // 255, and the fraction s - f rounds to 1.0 in float, so s becomes 256, the pixel 256 % 256 =
    // 0 and the fraction 0.
    const float i = std::floor(s);
    *fraction = s - i;
    *pixel = static_cast<int>(i) % size;
}

// Row y is shifted across by cosine[ky * y] * p[0] * size, with ky from p[3], and column x down by
// cosine[kx * x] * p[1] * size, with kx from p[2]; each k is |trunc(parameter)| * 4096 / size,
// stepping through 4096 table entries. The four pixels around the sample are mixed with the
// weights d00 to d11, each divided by their sum.
Image RefRipple(const Image& a, const Params& p, int size) {
    // The cosine table has to be built before it is read.
    BuildCosineTable();
    const CosineTable& cosine = GetCosineTable();
    const float wx = static_cast<float>(std::llabs(RefTrunc(p[2])));
    const float wy = static_cast<float>(std::llabs(RefTrunc(p[3])));
    const float ax = p[0] * static_cast<float>(size);
    const float ay = p[1] * static_cast<float>(size);
    const float r = 1.0f / static_cast<float>(size);
    const float kx = (wx * 4096.0f) * r;
    const float ky = (wy * 4096.0f) * r;
    Image out(Bytes(size));
    for (int y = 0; y < size; ++y) {
        // Table indices are wrapped into the 4096 entries, negative products included.
        const int iy = Wrap(RefTrunc(ky * static_cast<float>(y)), 4096);
        const float shift = cosine[iy] * ax;
        for (int x = 0; x < size; ++x) {
            const float sx = shift + static_cast<float>(x);
            const int jx = Wrap(RefTrunc(kx * static_cast<float>(x)), 4096);
            const float sy = cosine[jx] * ay + static_cast<float>(y);
            int ix;
            int iy2;
            float fx;
            float fy;
            RefWrap(sx, size, &ix, &fx);
            RefWrap(sy, size, &iy2, &fy);
            // The neighbour to the right and the one below wrap to 0 at the last column and row.
            const int ix1 = (ix + 1) % size;
            const int iy1 = (iy2 + 1) % size;
            const float d00 = std::sqrt(fx * fx + fy * fy);
            const float d10 = std::sqrt((1 - fx) * (1 - fx) + fy * fy);
            const float d01 = std::sqrt(fx * fx + (1 - fy) * (1 - fy));
            const float d11 = std::sqrt(fy * fy + (1 - fy) * (1 - fy));
            // With no displacement fx = fy = 0 gives d00 = 0 and the other three 1, so s = 1/3 and
            // the pixel itself gets no weight: the three neighbours after it are averaged.
            const float s = 1.0f / (d00 + d10 + d01 + d11);
            for (int j = 0; j < 3; ++j) {
                const float p00 = RefPixel(a, ix, iy2, size)[j];
                const float p10 = RefPixel(a, ix1, iy2, size)[j];
                const float p01 = RefPixel(a, ix, iy1, size)[j];
                const float p11 = RefPixel(a, ix1, iy1, size)[j];
                const float v = p00 * d00 * s + p10 * d10 * s + p01 * d01 * s + p11 * d11 * s;
                // The truncated value keeps its low byte rather than being clamped.
                out[(y * size + x) * 3 + j] = static_cast<uint8_t>(RefTrunc(v) & 0xff);
            }
        }
    }
    return out;
}

// Codes 203 to 206 have whole-image definitions; every other code is defined byte by byte over the
// three inputs.
Image Reference(int code, const Image& a, const Image& b, const Image& l, const Params& p,
                int size) {
    switch (code) {
    case 203:
        return RefOffset(a, p, size);
    case 204:
        return RefRipple(a, p, size);
    case 205:
        return RefBlur(a, size);
    case 206:
        return RefEmboss(a, p, size);
    }
    Image out(Bytes(size));
    for (size_t k = 0; k < out.size(); ++k)
        out[k] = RefPerByte(code, a[k], b[k], l[k], p);
    return out;
}

// ---- Shared pieces ----

// A fixed pseudo-random image with every byte value well represented.
Image NoiseImage(int size, uint32_t seed) {
    Image image(Bytes(size));
    for (uint8_t& byte : image) {
        // A 32-bit linear congruential step with widely used constants; the top byte is kept
        // because the low bits of such a generator repeat with short periods.
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(seed >> 24);
    }
    return image;
}

Image Filled(int size, uint8_t value) {
    return Image(Bytes(size), value);
}

// The output starts as 0x77 so a byte the operation fails to write shows up as a difference; a
// false return is recorded as a failure naming the code.
Image Apply(int code, const Image& a, const Image& b, const Image& l, const Params& p, int size) {
    Image out(Bytes(size), 0x77);
    EXPECT_TRUE(
        ApplyTextureOperation(code, out.data(), a.data(), b.data(), l.data(), p.data(), size))
        << code;
    return out;
}

// The single-input form: input 2 and the layer are all zero.
Image Apply(int code, const Image& a, const Params& p, int size = kSize) {
    const Image zero(Bytes(size), 0);
    return Apply(code, a, zero, zero, p, size);
}

using test::FirstDifference;

// Only the first four parameters are shown.
std::string Describe(const Params& p) {
    std::string text;
    for (int i = 0; i < 4; ++i)
        text += std::to_string(p[i]) + " ";
    return text;
}

// Runs `code` on fixed noise images for every parameter set and size and compares the
// whole result with the step-by-step definition, once into a separate image and once in
// place over input 1.
void ExpectMatchesReference(int code, const std::vector<Params>& parameter_sets,
                            const std::vector<int>& sizes) {
    for (int size : sizes) {
        // Fixed seeds make each input the same on every run, and distinct seeds keep input 1,
        // input 2 and the layer apart.
        const Image a = NoiseImage(size, 11);
        const Image b = NoiseImage(size, 22);
        const Image l = NoiseImage(size, 33);
        for (const Params& p : parameter_sets) {
            const Image want = Reference(code, a, b, l, p, size);
            const Image got = Apply(code, a, b, l, p, size);
            ASSERT_EQ(got, want) << "code " << code << " size " << size << " parameters "
                                 << Describe(p) << ": " << FirstDifference(got, want, size);
            // In place the output buffer is input 1 itself, so for the result to match, an
            // operation reading neighbours must not read pixels it has already overwritten.
            Image in_place = a;
            ASSERT_TRUE(ApplyTextureOperation(code, in_place.data(), in_place.data(), b.data(),
                                              l.data(), p.data(), size));
            ASSERT_EQ(in_place, want)
                << "in place: code " << code << " size " << size << " parameters " << Describe(p);
        }
    }
}

// ---- Catalogue and dispatch ----

TEST(FilterCatalogue, CodesNameTheirDescriptors) {
    const struct {
        int code;
        const char* name;
        int inputs;
        int parameters;
    } cases[] = {
        {101, "Add", 1, 2},    {102, "Multiply", 1, 1}, {104, "Minimum", 1, 2},
        {201, "Invert", 1, 0}, {202, "Multiply", 1, 1}, {204, "Ripple", 1, 4},
        {206, "Emboss", 1, 1}, {207, "Add 2", 2, 2},    {210, "Min 2", 2, 2},
    };
    // Each code has its own descriptor: 102 and 202 are both named Multiply.
    for (const auto& c : cases) {
        const FilterDescriptor* descriptor = FindFilterDescriptor(c.code);
        ASSERT_NE(descriptor, nullptr) << c.code;
        EXPECT_STREQ(descriptor->name, c.name);
        EXPECT_EQ(descriptor->input_count, c.inputs) << c.code;
        EXPECT_EQ(descriptor->parameter_count, c.parameters) << c.code;
    }
    // The gaps around and between the two ranges have no descriptor, 255 included.
    for (int code : {0, 100, 105, 200, 211, 255})
        EXPECT_EQ(FindFilterDescriptor(code), nullptr) << code;
}

TEST(ApplyTextureOperation, UnknownCodesLeaveTheOutputAlone) {
    const Image a = NoiseImage(4, 1);
    const Params p = {1.0f, 1.0f, 1.0f, 1.0f};
    // Rejected codes return false and write nothing: the output keeps its 0x42 fill.
    for (int code : {-1, 0, 100, 105, 200, 211, 254, 256, 357}) {
        Image out(Bytes(4), 0x42);
        EXPECT_FALSE(
            ApplyTextureOperation(code, out.data(), a.data(), a.data(), a.data(), p.data(), 4))
            << code;
        EXPECT_EQ(out, Image(Bytes(4), 0x42)) << code;
        EXPECT_EQ(FindTextureOperation(code), nullptr) << code;
    }
    // The output operation copies input 1; its upload belongs to the texture graph.
    EXPECT_EQ(Apply(255, a, p, 4), a);
    // 255 has no operation body even though ApplyTextureOperation accepts it.
    EXPECT_EQ(FindTextureOperation(255), nullptr);
}

TEST(ApplyTextureOperation, SizesBeyondTheImagesOfTheGraphWriteNothing) {
    const Image a = NoiseImage(4, 1);
    const Params p = {1.0f, 1.0f, 1.0f, 1.0f};
    for (int code : {101, 201, 203, 204, 205, 206, 210, 255}) {
        // Sizes of 0, below 0 and above kSize still return true but write no byte, for every
        // listed code including 255.
        for (int size : {0, -4, kSize + 1}) {
            Image out(Bytes(4), 0x42);
            EXPECT_TRUE(ApplyTextureOperation(code, out.data(), a.data(), a.data(), a.data(),
                                              p.data(), size));
            EXPECT_EQ(out, Image(Bytes(4), 0x42)) << code << " size " << size;
        }
    }
}

TEST(ApplyTextureOperation, DispatchesToTheNamedBodies) {
    const struct {
        int code;
        TextureOperationBody body;
    } cases[] = {
        {101, AddWithLayer},     {102, MultiplyWithLayer}, {103, MaximumWithLayer},
        {104, MinimumWithLayer}, {201, InvertImage},       {202, MultiplyImage},
        {203, OffsetImage},      {204, RippleImage},       {205, BlurImage},
        {206, EmbossImage},      {207, AddImages},         {208, MultiplyImages},
        {209, MaximumOfImages},  {210, MinimumOfImages},
    };
    // The table hands back the named functions themselves, compared as pointers.
    for (const auto& c : cases)
        EXPECT_EQ(FindTextureOperation(c.code), c.body) << c.code;
}

// ---- Per-byte operations ----

TEST(PerByteOperations, StoreClampedOrTopClamped) {
    const struct {
        int code;
        uint8_t a;
        uint8_t other; // input 2 for 207 to 210, the layer for 101 to 104
        Params p;
        uint8_t expected;
    } cases[] = {
        {207, 200, 200, {1.0f, 1.0f}, 255}, // clamped above
        {101, 10, 20, {1.0f, -1.0f}, 0},    // clamped below
        {202, 1, 0, {-1.0f}, 255},          // top-clamped: the low byte of -1
        {208, 1, 1, {-1.0f}, 0},            // clamped: -1 is 0
        {209, 200, 10, {2.0f, 1.0f}, 255},  // the larger, top-clamped
        {102, 2, 3, {-1.0f}, 250},          // -6 wraps
        {104, 100, 50, {1.0f, -1.0f}, 206}, // min(100, -50) wraps
        {210, 7, 9, {1.0f, 1.0f}, 7},
        {103, 100, 50, {0.5f, 1.0f}, 50},
        {201, 0, 0, {}, 255},
        {201, 200, 0, {}, 55},
        // Beyond the 32-bit range the truncation saturates, and NaN truncates to 0.
        {207, 1, 1, {1e10f, 1e10f}, 255},
        {202, 1, 0, {1e10f}, 255},
        {202, 1, 0, {-1e10f}, 0},
        {102, 255, 255, {1e30f}, 255},
        {103, 100, 50, {kNaN, 1.0f}, 50},
        {104, 100, 50, {kNaN, 1.0f}, 0},
        {101, 0, 1, {kInf, -kInf}, 0},
        {210, 9, 9, {-1e10f, 1.0f}, 0},
    };
    // One-pixel images; the same second image serves as input 2 and as the layer, so each code
    // reads its own second operand from it.
    for (const auto& c : cases) {
        const Image a(3, c.a);
        const Image other(3, c.other);
        const Image out = Apply(c.code, a, other, other, c.p, 1);
        EXPECT_EQ(out, Image(3, c.expected)) << "code " << c.code << " a " << int(c.a) << " other "
                                             << int(c.other) << " " << Describe(c.p);
    }
}

TEST(PerByteOperations, MissingInputsReadAsZero) {
    // Without input 1, Invert is white; without input 2, Mul 2 is black.
    EXPECT_EQ(Apply(201, Filled(kSize, 0), {}), Filled(kSize, 255));
    const Image a = NoiseImage(kSize, 5);
    // Any input 1 times a zero input 2 is black whatever the scale.
    EXPECT_EQ(Apply(208, a, Filled(kSize, 0), Filled(kSize, 0), {1.0f}, kSize), Filled(kSize, 0));
}

TEST(PerByteOperations, MatchTheDefinitionForAnyScales) {
    // 255 * 255 * 32768 = 2130739200 and 255 * 255 * 32769 = 2130804225 lie just below 2^31, while
    // 1e9 and 4194304 take some products beyond it; NaN, the infinities and -0 go through the same
    // truncation as in the reference.
    const std::vector<Params> scales = {
        {1.0f, 1.0f},
        {0.5f, 2.0f},
        {-1.0f, 1.0f},
        {-3.7f, 0.25f},
        {1.0f / 255.0f, 0.0f},
        {0.0f, 0.0f},
        {4194304.0f, -4194304.0f},
        {32768.0f, 1.0f},
        {32769.0f, 3.0f},
        {1e9f, -1e9f},
        {kNaN, 1.0f},
        {kInf, -kInf},
        {-0.0f, 7.5f},
        {255.0f, -255.0f},
    };
    // Sizes 256, an odd 17 and a single pixel.
    for (int code : {101, 102, 103, 104, 201, 202, 207, 208, 209, 210})
        ExpectMatchesReference(code, scales, {kSize, 17, 1});
}

// ---- Offset ----

TEST(Offset, XOffsetPicksTheRowAndYOffsetTheColumn) {
    const Image a = NoiseImage(kSize, 3);
    const int row = kSize * 3;
    // p[0] = 1 moves rows: output row 0 is input row 1, and the last output row wraps round to
    // input row 0.
    const Image down = Apply(203, a, {1.0f, 0.0f});
    EXPECT_EQ(0, std::memcmp(&down[0], &a[row], row));
    EXPECT_EQ(0, std::memcmp(&down[(kSize - 1) * row], &a[0], row));
    // p[1] = 1 moves pixels along the row: output pixel 0 is input pixel 1, and the last wraps to
    // input pixel 0.
    const Image across = Apply(203, a, {0.0f, 1.0f});
    EXPECT_EQ(0, std::memcmp(&across[0], &a[3], 3));
    EXPECT_EQ(0, std::memcmp(&across[(kSize - 1) * 3], &a[0], 3));
    // -1 and size - 1 wrap to the same offset.
    EXPECT_EQ(Apply(203, a, {-1.0f, -1.0f}), Apply(203, a, {kSize - 1.0f, kSize - 1.0f}));
}

TEST(Offset, MatchesTheDefinition) {
    // Offsets beyond the image, huge ones and NaN are checked against the reference at a power of
    // two, an odd size and a single pixel.
    ExpectMatchesReference(203,
                           {{0.0f, 0.0f},
                            {1.0f, 0.0f},
                            {0.0f, 1.0f},
                            {-1.0f, -1.0f},
                            {300.7f, -513.2f},
                            {1e10f, kNaN},
                            {-1e10f, 255.0f}},
                           {kSize, 7, 1});
}

// ---- Blur ----

TEST(Blur, SpreadsOneWhitePixelOverItsWrappedNeighbours) {
    Image a = Filled(kSize, 0);
    std::memset(&a[0], 255, 3); // pixel (0, 0)
    const Image out = Apply(205, a, {});
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // The nine pixels within one step of (0, 0), counting across the wrapped edges, each
            // receive 28.
            const bool near = (x <= 1 || x == kSize - 1) && (y <= 1 || y == kSize - 1);
            ASSERT_EQ(out[(y * kSize + x) * 3], near ? 28 : 0) << x << ", " << y;
        }
    // 0.111111111 lies below 1/9: nine equal bytes lose one.
    EXPECT_EQ(Apply(205, Filled(kSize, 255), {}), Filled(kSize, 254));
}

TEST(Blur, MatchesTheDefinitionForEverySum) {
    // At sizes 2 and 1 the 3 by 3 window meets the same pixels more than once through the wrap.
    ExpectMatchesReference(205, {{}}, {kSize, 7, 2, 1});
    // In a 3 x 3 image every neighbourhood is the whole image: spread each sum from 0 to
    // 9 * 255 over the nine pixels of the first channel.
    for (int sum = 0; sum <= 9 * 255; ++sum) {
        Image image = Filled(3, 0);
        // Fills whole pixels of 255 until the sum is spent: 600 gives 255, 255, 90 and then zeros.
        for (int pixel = 0, left = sum; pixel < 9; ++pixel, left -= 255)
            image[pixel * 3] = static_cast<uint8_t>(std::clamp(left, 0, 255));
        ASSERT_EQ(Apply(205, image, {}, 3), RefBlur(image, 3)) << sum;
    }
}

// ---- Emboss ----

TEST(Emboss, KeepsAFlatImageInEveryDirection) {
    for (float direction : {1.0f, 2.0f, 3.0f, 4.0f})
        EXPECT_EQ(Apply(206, Filled(kSize, 131), {direction}), Filled(kSize, 131)) << direction;
}

TEST(Emboss, MatchesTheDefinitionForEveryDirection) {
    ExpectMatchesReference(
        206, {{1.0f}, {2.0f}, {3.0f}, {4.0f}, {0.0f}, {9.0f}, {-3.0f}, {2.9f}, {kNaN}},
        {kSize, 7, 1});
    // Out-of-range directions are limited, not wrapped.
    const Image a = NoiseImage(kSize, 8);
    // Directions below 1 read as 1 and above 4 as 4; the last check makes sure directions 1 and 4
    // differ, so the first two cannot pass trivially.
    EXPECT_EQ(Apply(206, a, {0.0f}), Apply(206, a, {1.0f}));
    EXPECT_EQ(Apply(206, a, {7.0f}), Apply(206, a, {4.0f}));
    EXPECT_NE(Apply(206, a, {1.0f}), Apply(206, a, {4.0f}));
}

// ---- Ripple ----

TEST(Ripple, ZeroAmplitudeAveragesTheThreeNeighboursAfterThePixel) {
    const Image a = NoiseImage(kSize, 4);
    // Zero amplitudes make every shift 0 whatever the wavelengths, so each output is the mean of
    // the pixels right, below and diagonally after it.
    const Image out = Apply(204, a, {0.0f, 0.0f, 3.0f, 2.0f});
    int exact = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            for (int j = 0; j < 3; ++j) {
                const int sum = RefPixel(a, x + 1, y, kSize)[j] + RefPixel(a, x, y + 1, kSize)[j] +
                                RefPixel(a, x + 1, y + 1, kSize)[j];
                const int got = out[(y * kSize + x) * 3 + j];
                // The weights are 1/3 in single precision: a third rounded either way.
                ASSERT_LE(std::abs(got - sum / 3), 1) << x << ", " << y;
                exact += got == sum / 3;
            }
    // More than nine in ten bytes must equal the truncated exact third.
    EXPECT_GT(exact, kSize * kSize * 3 * 9 / 10);
}

TEST(Ripple, SampleThatWrapsOntoTheSizeReadsColumnZero) {
    // A displacement just below 0 wraps to 255 plus a fraction that rounds the sum up to
    // 256: the sample lies on column 0, not past the end of the row.
    const Image a = NoiseImage(kSize, 6);
    const Image still = Apply(204, a, {0.0f, 0.0f, 0.0f, 0.0f});
    // With wavelengths 0 every row takes the same table entry, so the first sample of each row
    // gets the same tiny displacement; comparing that pixel with the undisplaced render shows it
    // read column 0.
    const Image nudged = Apply(204, a, {-1e-9f, 0.0f, 0.0f, 0.0f});
    for (int y = 0; y < kSize; ++y)
        ASSERT_EQ(0, std::memcmp(&nudged[y * kSize * 3], &still[y * kSize * 3], 3)) << y;
    EXPECT_EQ(nudged, RefRipple(a, {-1e-9f, 0.0f, 0.0f, 0.0f}, kSize));
}

TEST(Ripple, MatchesTheDefinition) {
    // NaN, infinities, and amplitudes or wavelengths far beyond the size go through the same
    // reference.
    const std::vector<Params> parameters = {
        {0.0f, 0.0f, 3.0f, 2.0f},       {0.05f, 0.03f, 3.0f, 2.0f}, {-0.2f, 0.1f, -7.0f, 5.0f},
        {1.5f, -2.5f, 2.9f, -2.9f},     {0.3f, 0.3f, 0.0f, 0.0f},   {0.01f, 0.02f, 1e9f, 3.0f},
        {-1e-9f, 1e-9f, 1.0f, 1.0f},    {1e6f, -1e6f, 4.0f, 4.0f},  {1e30f, 0.1f, 4.0f, 4.0f},
        {kNaN, 0.0f, 1.0f, 1.0f},       {0.1f, kInf, 1.0f, 1.0f},   {0.1f, 0.1f, kNaN, -1e30f},
        {2.0f, 3.0f, 300.0f, -4000.0f},
    };
    // 16 and 32 are the smallest sizes made sixteen pixels at a time where the processor can.
    ExpectMatchesReference(204, parameters, {kSize, 100, 64, 32, 16, 3, 1});
}

TEST(Ripple, EveryWayOfMakingTheRowsMatchesTheDefinition) {
    // Where the processor can, powers of two from 16 are made sixteen pixels at a time, and
    // a stretch whose samples all lie inside the image skips the wrap; other sizes, and rows
    // or columns displaced too far for the fast wrap, are made pixel by pixel. The amplitudes
    // keep the samples inside, wrap them a little or many times either way, put them just
    // below 0 (where the wrap rounds onto the size), or displace only some rows too far
    // (1e7: where the cosine is small the row is near enough) or every column.
    const std::vector<Params> parameters = {
        {0.001f, 0.002f, 1.0f, 1.0f},   {-0.003f, 0.004f, 5.0f, 3.0f},
        {0.5f, -0.75f, 2.0f, 7.0f},     {-3.0f, 2.5f, 9.0f, 11.0f},
        {1e-7f, -1e-7f, 13.0f, 17.0f},  {-1e-9f, -1e-9f, 0.0f, 0.0f},
        {3e5f, -2e5f, 3.0f, 5.0f},      {-7e4f, 9e4f, 64.0f, 128.0f},
        {1e7f, 0.02f, 3.0f, 5.0f},      {0.02f, -1e7f, 3.0f, 5.0f},
    };
    // Powers of two from 16 up alongside 48, 100 and 3, which are not.
    ExpectMatchesReference(204, parameters, {kSize, 128, 64, 32, 16, 48, 100, 3});
}

} // namespace
} // namespace korvane
