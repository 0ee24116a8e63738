#include "texture/filters.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>

#include "math/cosine_table.h"
#include "math/square_roots.h"
#include "texture/generators.h"
#include "texture/vectorise.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <immintrin.h>
#endif

namespace korvane {

namespace {

// ---- Per-byte operations ----
// A result r is truncated toward zero as a 32-bit integer (saturating beyond that range,
// NaN as 0, like TruncToInt32) and stored "clamped" (255 above 255, 0 below 0) or
// "top-clamped" (255 above 255, otherwise its low 8 bits, so negative results wrap).
//
// Two ways to truncate, picked once per call. With moderate scales every product of bytes
// and a scale, and the sum of two, stays far inside the 32-bit range and is never NaN, so
// the plain conversion is the truncation and the loops stay short. Any other scale takes
// the saturating form; above 256 every result stores as 255 alike, so it saturates there.
struct ModerateScales {
    static int32_t Trunc(float r) { return static_cast<int32_t>(r); }
};

struct AnyScales {
    static int32_t Trunc(float r) {
        float c = r == r ? r : 0.0f;
        c = c > -2147483648.0f ? c : -2147483648.0f;
        c = c < 256.0f ? c : 256.0f;
        return static_cast<int32_t>(c);
    }
};

// |byte * scale| + |byte * scale| stays below 2^31 up to this scale (255 * 2^23 < 2^31).
constexpr float kModerateScale = 4194304.0f;
// The same for the product of two bytes and a scale (65025 * 32768 < 2^31).
constexpr float kModerateProductScale = 32768.0f;

// False for NaN too.
bool IsModerate(float scale, float limit) {
    return std::fabs(scale) <= limit;
}

inline uint8_t Clamped(int32_t v) {
    v = v > 0 ? v : 0;
    v = v < 255 ? v : 255;
    return static_cast<uint8_t>(v);
}

inline uint8_t TopClamped(int32_t v) {
    return v > 255 ? 255 : static_cast<uint8_t>(v);
}

// Straight loops over every byte; `out` may be one of the sources (element by element).

template <typename Scales>
KORVANE_HOT void AddBytes(uint8_t* out, const uint8_t* a, const uint8_t* l, float scale_a,
                          float scale_l, int n) {
    for (int k = 0; k < n; ++k) {
        const float pa = static_cast<float>(a[k]) * scale_a;
        const float pl = static_cast<float>(l[k]) * scale_l;
        out[k] = Clamped(Scales::Trunc(pa + pl));
    }
}

// The two bytes are multiplied first (exactly) and the scale applied last.
template <typename Scales>
KORVANE_HOT void MultiplyTopClampedBytes(uint8_t* out, const uint8_t* a, const uint8_t* l,
                                         float scale, int n) {
    for (int k = 0; k < n; ++k) {
        const float product = static_cast<float>(l[k]) * static_cast<float>(a[k]);
        out[k] = TopClamped(Scales::Trunc(product * scale));
    }
}

template <typename Scales>
KORVANE_HOT void MultiplyClampedBytes(uint8_t* out, const uint8_t* a, const uint8_t* b, float scale,
                                      int n) {
    for (int k = 0; k < n; ++k) {
        const float product = static_cast<float>(a[k]) * static_cast<float>(b[k]);
        out[k] = Clamped(Scales::Trunc(product * scale));
    }
}

template <typename Scales>
KORVANE_HOT void MaximumBytes(uint8_t* out, const uint8_t* a, const uint8_t* l, float scale_a,
                              float scale_l, int n) {
    for (int k = 0; k < n; ++k) {
        const int32_t ta = Scales::Trunc(static_cast<float>(a[k]) * scale_a);
        const int32_t tl = Scales::Trunc(static_cast<float>(l[k]) * scale_l);
        out[k] = TopClamped(ta > tl ? ta : tl);
    }
}

template <typename Scales>
KORVANE_HOT void MinimumBytes(uint8_t* out, const uint8_t* a, const uint8_t* l, float scale_a,
                              float scale_l, int n) {
    for (int k = 0; k < n; ++k) {
        const int32_t ta = Scales::Trunc(static_cast<float>(a[k]) * scale_a);
        const int32_t tl = Scales::Trunc(static_cast<float>(l[k]) * scale_l);
        out[k] = TopClamped(ta < tl ? ta : tl);
    }
}

template <typename Scales>
KORVANE_HOT void ScaleBytes(uint8_t* out, const uint8_t* a, float scale, int n) {
    for (int k = 0; k < n; ++k)
        out[k] = TopClamped(Scales::Trunc(static_cast<float>(a[k]) * scale));
}

KORVANE_HOT void InvertBytes(uint8_t* out, const uint8_t* a, int n) {
    for (int k = 0; k < n; ++k)
        out[k] = static_cast<uint8_t>(255 - a[k]);
}

void Add(uint8_t* out, const uint8_t* a, const uint8_t* l, float scale_a, float scale_l, int n) {
    if (IsModerate(scale_a, kModerateScale) && IsModerate(scale_l, kModerateScale))
        AddBytes<ModerateScales>(out, a, l, scale_a, scale_l, n);
    else
        AddBytes<AnyScales>(out, a, l, scale_a, scale_l, n);
}

void Maximum(uint8_t* out, const uint8_t* a, const uint8_t* l, float scale_a, float scale_l,
             int n) {
    if (IsModerate(scale_a, kModerateScale) && IsModerate(scale_l, kModerateScale))
        MaximumBytes<ModerateScales>(out, a, l, scale_a, scale_l, n);
    else
        MaximumBytes<AnyScales>(out, a, l, scale_a, scale_l, n);
}

void Minimum(uint8_t* out, const uint8_t* a, const uint8_t* l, float scale_a, float scale_l,
             int n) {
    if (IsModerate(scale_a, kModerateScale) && IsModerate(scale_l, kModerateScale))
        MinimumBytes<ModerateScales>(out, a, l, scale_a, scale_l, n);
    else
        MinimumBytes<AnyScales>(out, a, l, scale_a, scale_l, n);
}

int ImageBytes(int size) {
    return size * size * 3;
}

// The images of the texture graph are at most 256 pixels wide; the row buffers here are
// sized for that.
bool IsImageSize(int size) {
    return size >= 1 && size <= kGeneratorLayerSize;
}

// ---- Geometric operations ----

// The geometric operations read neighbours, so they compute into this image and copy it
// into the output at the end.
std::unique_ptr<uint8_t[]> NewImage(int size) {
    return std::unique_ptr<uint8_t[]>(new uint8_t[ImageBytes(size)]);
}

// Reduces a value into 0..size - 1 (a negative remainder has size added).
int WrapIndex(int32_t value, int size) {
    const int32_t r = value % size;
    return r < 0 ? r + size : r;
}

// One row of A with its neighbours across the edges: the last pixel before the first and
// the first after the last, so that column -1 is column size - 1 and column size column 0.
void PadRow(const uint8_t* row, int size, uint8_t* padded) {
    const int row_bytes = size * 3;
    std::memcpy(padded, row + row_bytes - 3, 3);
    std::memcpy(padded + 3, row, row_bytes);
    std::memcpy(padded + 3 + row_bytes, row, 3);
}

constexpr int kMaxPaddedRow = (kGeneratorLayerSize + 2) * 3;

// trunc(sum * 0.111111111) in double precision is exactly (sum - 1) / 9 for sums 1..2295
// (0.111111111 lies just below 1/9, so a multiple of 9 falls one short) and 0 for 0.
KORVANE_HOT void BlurRow(const uint8_t* above, const uint8_t* row, const uint8_t* below,
                         uint8_t* out, int row_bytes) {
    uint16_t columns[kMaxPaddedRow];
    for (int k = 0; k < row_bytes + 6; ++k)
        columns[k] = static_cast<uint16_t>(above[k] + row[k] + below[k]);
    for (int k = 0; k < row_bytes; ++k) {
        const uint16_t sum = static_cast<uint16_t>(columns[k] + columns[k + 3] + columns[k + 6]);
        out[k] = static_cast<uint8_t>(sum > 0 ? (sum - 1) / 9 : 0);
    }
}

struct EmbossKernel {
    int16_t w[3][3]; // [row y - 1, y, y + 1][column x - 1, x, x + 1]
};

// The four directions; each kernel sums to 1, so a flat area keeps its value.
constexpr EmbossKernel kEmbossKernels[4] = {
    {{{-2, -1, 0}, {-1, 1, 1}, {0, 1, 2}}},
    {{{0, -1, -2}, {1, 1, -1}, {2, 1, 0}}},
    {{{2, 1, 0}, {1, 1, -1}, {0, -1, -2}}},
    {{{0, 1, 2}, {-1, 1, 1}, {-2, -1, 0}}},
};

// One pass that forms each output byte's whole weighted sum from the three rows and stores
// it. The sum of the nine terms lies within -1020..1275, so 16-bit lanes hold it exactly.
// Summing into an array row by row instead (a loop over the kernel rows around a loop over
// the bytes, each pass reading back what the one before stored) is a nest that -O3's
// unroll-and-jam fuses into one loop whose stores and loads of the partial sums the
// vectoriser then refuses, leaving it scalar and eight times slower than at -O2. A single
// loop with no stored partial sums gives no optimisation level such a nest to rework.
KORVANE_HOT void EmbossRow(const uint8_t* above, const uint8_t* row, const uint8_t* below,
                           const EmbossKernel& kernel, uint8_t* out, int row_bytes) {
    const int16_t a0 = kernel.w[0][0], a1 = kernel.w[0][1], a2 = kernel.w[0][2];
    const int16_t r0 = kernel.w[1][0], r1 = kernel.w[1][1], r2 = kernel.w[1][2];
    const int16_t b0 = kernel.w[2][0], b1 = kernel.w[2][1], b2 = kernel.w[2][2];
    for (int k = 0; k < row_bytes; ++k) {
        const int16_t s = static_cast<int16_t>(
            a0 * above[k] + a1 * above[k + 3] + a2 * above[k + 6] + r0 * row[k] + r1 * row[k + 3] +
            r2 * row[k + 6] + b0 * below[k] + b1 * below[k + 3] + b2 * below[k + 6]);
        out[k] = static_cast<uint8_t>(s < 0 ? 0 : s > 255 ? 255 : s);
    }
}

// Runs a 3 x 3 row operation over the image with rows and columns wrapping at the edges.
template <typename RowOperation>
void ForEachWrappedRow(const uint8_t* a, uint8_t* out, int size, RowOperation operation) {
    const int row_bytes = size * 3;
    uint8_t padded[3][kMaxPaddedRow];
    PadRow(a + (size - 1) * row_bytes, size, padded[0]);
    PadRow(a, size, padded[1]);
    for (int y = 0; y < size; ++y) {
        const int next = y + 1 < size ? y + 1 : 0;
        uint8_t* above = padded[y % 3];
        uint8_t* row = padded[(y + 1) % 3];
        uint8_t* below = padded[(y + 2) % 3];
        PadRow(a + next * row_bytes, size, below);
        operation(above, row, below, out + y * row_bytes, row_bytes);
    }
}

// ---- Ripple ----
// The two neighbours of a sample in one row are read together, as the 8 bytes from the
// left one's first: its 3 bytes and those of the pixel after it. The Ripple reads from a
// copy of A whose rows are each followed by their first pixel again, where the wrap puts
// the right neighbour of the last column, and whose last row is followed by its first
// again, where the wrap puts the row below the last; 2 bytes more at the end, and the 8
// bytes from any pixel lie inside the copy. The pair below a pair is then always one
// stride after it.

constexpr int kPairBytes = 8;

struct RippleSource {
    int32_t stride; // bytes from one row of the copy to the next
    int32_t total_bytes;
};

RippleSource RippleSourceLayout(int size) {
    RippleSource layout;
    layout.stride = size * 3 + 3;
    layout.total_bytes = layout.stride * (size + 1) + 2;
    return layout;
}

// Copies a row in blocks of a fixed size, the last one overlapping the one before: the
// compiler turns a copy of a variable length it knows to be short into a string instruction,
// which costs more than the row's vector moves.
void CopyRippleRow(const uint8_t* source, int row_bytes, uint8_t* target) {
    constexpr int kBlock = 64;
    if (row_bytes < kBlock) {
        std::memcpy(target, source, row_bytes);
        return;
    }
    for (int i = 0; i + kBlock < row_bytes; i += kBlock)
        std::memcpy(target + i, source + i, kBlock);
    std::memcpy(target + row_bytes - kBlock, source + row_bytes - kBlock, kBlock);
}

void CopyRippleSource(const uint8_t* a, int size, const RippleSource& layout, uint8_t* copy) {
    const int row_bytes = size * 3;
    for (int y = 0; y <= size; ++y) {
        const uint8_t* source = a + (y < size ? y : 0) * row_bytes;
        uint8_t* target = copy + y * layout.stride;
        CopyRippleRow(source, row_bytes, target);
        std::memcpy(target + row_bytes, source, 3);
    }
    const int end = layout.stride * (size + 1);
    std::memset(copy + end, 0, layout.total_bytes - end);
}

// Where the pair starting at pixel (column, row) lies in the copy.
inline int32_t PairOffset(int32_t column, int32_t row, int32_t stride) {
    return row * stride + column * 3;
}

// Where each output pixel of a row samples: the offsets in the copy of the pairs P00, P10
// and P01, P11, and the weights d00, d10, d01, d11 (held as squared distances until the
// roots are taken).
struct RippleRow {
    int32_t top[kGeneratorLayerSize];
    int32_t bottom[kGeneratorLayerSize];
    float d[4][kGeneratorLayerSize]; // d00, d10, d01, d11
    // Bytes 0..7 at `top` and at `bottom`: P00 then P10, and P01 then P11, as 32-bit words.
    uint32_t top_words[2 * kGeneratorLayerSize];
    uint32_t bottom_words[2 * kGeneratorLayerSize];
};

// Wraps a sample coordinate into [0, size) keeping its fraction, splits it into a pixel
// and a fraction, and returns the pixel. The sum of the wrapped pixel and the fraction can
// round up to size itself; that pixel is taken as 0, where the wrap means it to be.
// A coordinate that is not finite samples at 0.
int WrapCoordinate(float s, int size, float* fraction) {
    if (!(std::fabs(s) <= FLT_MAX))
        s = 0.0f;
    const float f = std::floor(s);
    float wrapped = std::fmod(f, static_cast<float>(size));
    if (wrapped < 0.0f)
        wrapped += static_cast<float>(size);
    const float sw = wrapped + (s - f);
    const float i = std::floor(sw);
    *fraction = sw - i;
    const int pixel = static_cast<int>(i);
    return pixel < size ? pixel : 0;
}

// Squared distances of the sample point from the neighbours: d11 is built from fy alone.
inline void RippleSquares(float fx, float fy, float& q00, float& q10, float& q01, float& q11) {
    const float gx = 1.0f - fx;
    const float gy = 1.0f - fy;
    q00 = fx * fx + fy * fy;
    q10 = gx * gx + fy * fy;
    q01 = fx * fx + gy * gy;
    q11 = fy * fy + gy * gy;
}

void RippleGeometryRowScalar(float shift, const float* column_terms, int y, int size,
                             int32_t stride, RippleRow& row) {
    for (int x = 0; x < size; ++x) {
        float fx;
        float fy;
        const int ix = WrapCoordinate(shift + static_cast<float>(x), size, &fx);
        const int iy = WrapCoordinate(column_terms[x] + static_cast<float>(y), size, &fy);
        const int iy1 = iy + 1 < size ? iy + 1 : 0;
        row.top[x] = PairOffset(ix, iy, stride);
        row.bottom[x] = PairOffset(ix, iy1, stride);
        RippleSquares(fx, fy, row.d[0][x], row.d[1][x], row.d[2][x], row.d[3][x]);
    }
}

// floor of a float known to lie well inside the 32-bit range, as an integer; the
// truncation is exact there and the comparison fixes negative fractions.
inline int32_t FloorToInt(float value) {
    const int32_t t = static_cast<int32_t>(value);
    return t - static_cast<int32_t>(value < static_cast<float>(t));
}

// The same for a power-of-two size when every coordinate of the row is finite and far
// inside the 32-bit range: the wrap is then an integer mask, and the loop vectorises.
KORVANE_HOT void RippleGeometryRowFast(float shift, const float* column_terms, int y, int size,
                                       int32_t stride, RippleRow& row) {
    const int32_t mask = size - 1;
    for (int x = 0; x < size; ++x) {
        const float sx = shift + static_cast<float>(x);
        const float sy = column_terms[x] + static_cast<float>(y);
        const int32_t floor_x = FloorToInt(sx);
        const int32_t floor_y = FloorToInt(sy);
        const float wx = static_cast<float>(floor_x & mask) + (sx - static_cast<float>(floor_x));
        const float wy = static_cast<float>(floor_y & mask) + (sy - static_cast<float>(floor_y));
        // wx and wy lie in [0, size]: truncation is their floor.
        const int32_t pixel_x = static_cast<int32_t>(wx);
        const int32_t pixel_y = static_cast<int32_t>(wy);
        const float fx = wx - static_cast<float>(pixel_x);
        const float fy = wy - static_cast<float>(pixel_y);
        const int32_t ix = pixel_x & mask;
        const int32_t iy = pixel_y & mask;
        const int32_t iy1 = (iy + 1) & mask;
        row.top[x] = PairOffset(ix, iy, stride);
        row.bottom[x] = PairOffset(ix, iy1, stride);
        RippleSquares(fx, fy, row.d[0][x], row.d[1][x], row.d[2][x], row.d[3][x]);
    }
}

void GatherRippleNeighbours(const uint8_t* copy, RippleRow& row, int begin, int end) {
    for (int x = begin; x < end; ++x) {
        std::memcpy(&row.top_words[2 * x], copy + row.top[x], kPairBytes);
        std::memcpy(&row.bottom_words[2 * x], copy + row.bottom[x], kPairBytes);
    }
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "The Ripple reads pixels as little-endian words."
#endif

// The first three neighbours weigh by their own distance from the sample point and the
// fourth by d11; each product is formed with its weight first and then scaled by s.
inline uint8_t RippleBlend(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, float d00,
                           float d10, float d01, float d11, float s) {
    const float v = static_cast<float>(p00) * d00 * s + static_cast<float>(p10) * d10 * s +
                    static_cast<float>(p01) * d01 * s + static_cast<float>(p11) * d11 * s;
    // The weights sum to 1, so v lies in 0..255 (a rounding step above at most).
    return static_cast<uint8_t>(static_cast<int32_t>(v));
}

// Blends into one 32-bit word per pixel (R, G, B, 0 in memory order): 32-bit lanes keep
// the vector loop short, so that it also runs at full width over a short stretch.
KORVANE_HOT void RippleBlendRow(const RippleRow& row, uint32_t* blended, int begin, int end) {
    for (int x = begin; x < end; ++x) {
        const float d00 = row.d[0][x];
        const float d10 = row.d[1][x];
        const float d01 = row.d[2][x];
        const float d11 = row.d[3][x];
        const float s = 1.0f / (d00 + d10 + d01 + d11);
        // Word 0: R, G, B of the left neighbour and R of the right; word 1: its G and B.
        const uint32_t t0 = row.top_words[2 * x];
        const uint32_t t1 = row.top_words[2 * x + 1];
        const uint32_t b0 = row.bottom_words[2 * x];
        const uint32_t b1 = row.bottom_words[2 * x + 1];
        const uint32_t red =
            RippleBlend(t0 & 255u, t0 >> 24, b0 & 255u, b0 >> 24, d00, d10, d01, d11, s);
        const uint32_t green = RippleBlend((t0 >> 8) & 255u, t1 & 255u, (b0 >> 8) & 255u, b1 & 255u,
                                           d00, d10, d01, d11, s);
        const uint32_t blue = RippleBlend((t0 >> 16) & 255u, (t1 >> 8) & 255u, (b0 >> 16) & 255u,
                                          (b1 >> 8) & 255u, d00, d10, d01, d11, s);
        blended[x] = red | green << 8 | blue << 16;
    }
}

// Stores a row of blended words as RGB, byte by byte: a loop the vector clones turn into
// shuffles and wide stores.
KORVANE_HOT void StoreBlendedRow(const uint32_t* blended, uint8_t* out, int size) {
    for (int x = 0; x < size; ++x) {
        const uint32_t word = blended[x];
        out[3 * x] = static_cast<uint8_t>(word);
        out[3 * x + 1] = static_cast<uint8_t>(word >> 8);
        out[3 * x + 2] = static_cast<uint8_t>(word >> 16);
    }
}

// On processors with AVX-512 and its byte permutes the rows are made sixteen pixels at a
// time, in one stream over the image (see RippleRowsWide). The arithmetic is that of
// RippleGeometryRowFast and RippleBlendRow, rounding for rounding, so the bytes are too.
#if defined(__x86_64__) && defined(__ELF__) && (defined(__GNUC__) || defined(__clang__))
#define KORVANE_WIDE_RIPPLE 1
// GCC's AVX-512 headers start many results from a deliberately undefined register, which
// its own flow analysis then reports as possibly uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#define KORVANE_WIDE_RIPPLE_TARGET                                                                 \
    __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx512vbmi")))
constexpr int kWideRipplePixels = 16;

bool UseWideRipple() {
    static const bool use =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512vbmi");
    return use;
}

// Byte 0 of 32-bit lane j of pick k selects byte 8 j + k of the pairs of sixteen pixels (the
// eight 64-bit lanes of one register and then of another); bytes 1 to 3, left in place,
// make the lane the float 2^23 + that byte.
constexpr uint32_t kFloatOfByte = 0x4b000000u;
constexpr __mmask64 kPickedBytes = 0x1111111111111111ull;

KORVANE_WIDE_RIPPLE_TARGET inline __m512i WidePick(int k) {
    return _mm512_add_epi32(
        _mm512_setr_epi32(0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96, 104, 112, 120),
        _mm512_set1_epi32(static_cast<int>(kFloatOfByte) + k));
}

// The products byte * d of one neighbour's bytes, picked as 2^23 + byte: (2^23 + byte) d -
// 2^23 d is byte * d exactly, and the fused multiply-add rounds it once, as the product does
// (-2^23 d is exact too: d is 0 or at least 2^-75, the root of a sum of squares of floats).
// Every byte with every weight from 0 to sqrt(2) was checked to give the product's bits.
KORVANE_WIDE_RIPPLE_TARGET inline __m512 WideWeighted(__m512i low, __m512i pick, __m512i high,
                                                      __m512 d, __m512 lift) {
    const __m512 lifted =
        _mm512_castsi512_ps(_mm512_mask2_permutex2var_epi8(low, pick, kPickedBytes, high));
    return _mm512_fmadd_ps(lifted, d, lift);
}

// One channel of sixteen pixels, as RippleBlend: each product with its weight first, then
// scaled by s, summed in the same order.
KORVANE_WIDE_RIPPLE_TARGET inline __m512i WideChannel(__m512i top_low, __m512i top_high,
                                                      __m512i bottom_low, __m512i bottom_high,
                                                      __m512i left, __m512i right, const __m512* d,
                                                      const __m512* lift, __m512 s) {
    const __m512 p00 = WideWeighted(top_low, left, top_high, d[0], lift[0]);
    const __m512 p10 = WideWeighted(top_low, right, top_high, d[1], lift[1]);
    const __m512 p01 = WideWeighted(bottom_low, left, bottom_high, d[2], lift[2]);
    const __m512 p11 = WideWeighted(bottom_low, right, bottom_high, d[3], lift[3]);
    __m512 v = _mm512_add_ps(_mm512_mul_ps(p00, s), _mm512_mul_ps(p10, s));
    v = _mm512_add_ps(v, _mm512_mul_ps(p01, s));
    v = _mm512_add_ps(v, _mm512_mul_ps(p11, s));
    return _mm512_cvttps_epi32(v);
}

// What the stages of RippleRowsWide pass on for one stretch of sixteen pixels.
struct alignas(64) WideStretch {
    float weights[5][kWideRipplePixels]; // d00, d10, d01, d11, s
    int32_t offsets[kWideRipplePixels];  // of P00 P10; P01 P11 lie a stride further
    uint8_t* target;
    // To a power of two, so that a slot of the ring is found with a shift.
    uint8_t unused[512 - 6 * 64 - sizeof(uint8_t*)];
};
static_assert(sizeof(WideStretch) == 512, "a slot of the ring is 512 bytes");

// The pixels and fractions of sixteen coordinates, as RippleGeometryRowFast: the wrapped
// coordinate is the floor masked plus the fraction, whose own floor and fraction are the
// pixel and the weight's. Where all sixteen lie in [0, size) already, as most do, the
// wrapped coordinate is the coordinate itself; their bits, as unsigned integers, tell (a
// negative float's sign bit makes it larger than any positive one).
KORVANE_WIDE_RIPPLE_TARGET inline void WideWrap(__m512 s, __m512i mask, __m512i size_bits,
                                                __m512i& pixel, __m512& fraction) {
    constexpr int kFloor = _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC;
    if (_mm512_cmplt_epu32_mask(_mm512_castps_si512(s), size_bits) == 0xffff) {
        // s less its truncation, in one instruction: exact like the subtraction, and checked
        // to give its bits for every float from 0 to 2^30.
        pixel = _mm512_cvttps_epi32(s);
        fraction = _mm512_reduce_ps(s, _MM_FROUND_TO_ZERO);
        return;
    }
    const __m512 floor = _mm512_roundscale_ps(s, kFloor);
    const __m512 w =
        _mm512_add_ps(_mm512_cvtepi32_ps(_mm512_and_si512(_mm512_cvttps_epi32(floor), mask)),
                      _mm512_sub_ps(s, floor));
    // w lies in [0, size]: truncation is the floor, and the fraction exact.
    const __m512i whole = _mm512_cvttps_epi32(w);
    pixel = _mm512_and_si512(whole, mask);
    fraction = _mm512_sub_ps(w, _mm512_cvtepi32_ps(whole));
}

// The pairs of eight pixels, P00 P10 at copy + offsets[i] and P01 P11 a row below, as the
// 64-bit lanes of two registers: loaded two at a time into the halves of 128-bit registers,
// then joined.
KORVANE_WIDE_RIPPLE_TARGET inline void WidePairs(const uint8_t* copy, const uint8_t* below,
                                                 const int32_t* offsets, __m512i& top,
                                                 __m512i& bottom) {
    __m128i t[4];
    __m128i b[4];
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        const int32_t first = offsets[2 * i];
        const int32_t second = offsets[2 * i + 1];
        t[i] = _mm_castpd_si128(_mm_loadh_pd(
            _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(copy + first))),
            reinterpret_cast<const double*>(copy + second)));
        b[i] = _mm_castpd_si128(_mm_loadh_pd(
            _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(below + first))),
            reinterpret_cast<const double*>(below + second)));
    }
    top = _mm512_inserti64x4(
        _mm512_castsi256_si512(_mm256_inserti128_si256(_mm256_castsi128_si256(t[0]), t[1], 1)),
        _mm256_inserti128_si256(_mm256_castsi128_si256(t[2]), t[3], 1), 1);
    bottom = _mm512_inserti64x4(
        _mm512_castsi256_si512(_mm256_inserti128_si256(_mm256_castsi128_si256(b[0]), b[1], 1)),
        _mm256_inserti128_si256(_mm256_castsi128_si256(b[2]), b[3], 1), 1);
}

// The given rows of a power-of-two size that is a multiple of 16, whose coordinates are all
// finite and far inside the 32-bit range (as for RippleGeometryRowFast), from the copy of A
// into out. The rows are cut into stretches of sixteen pixels, and each stretch passes four
// stages, one per turn of the loop, with four stretches in flight:
// - its geometry: pixels, fractions, the offsets of its pairs, the squared distances;
// - the roots and the weight, which keep the divider busy a whole turn: started on squares
//   made the turn before, they run beside the other stages rather than hold them up;
// - the fetch of its pairs, from offsets stored two turns before, with plain loads straight
//   into vector registers (gather instructions are slower than these on some processors);
// - the blend, of the pairs fetched the turn before and weights stored earlier.
// The pairs never pass through memory: sixteen pixels' worth of 8-byte stores, read back as
// 64-byte loads, cost a store each, and the stores alone took longer than all the other work
// of the stretch. Their loads and joins still cost the most after the blend.
KORVANE_WIDE_RIPPLE_TARGET void RippleRowsWide(const uint8_t* copy, const float* shifts,
                                               const int* rows, int row_count,
                                               const float* column_terms, int size, int32_t stride,
                                               uint8_t* out) {
    constexpr int kRing = 4;
    const __m512i mask = _mm512_set1_epi32(size - 1);
    const __m512i offset_factors = _mm512_set1_epi32(stride | 3 << 16);
    const float size_f = static_cast<float>(size);
    uint32_t size_word;
    std::memcpy(&size_word, &size_f, 4);
    const __m512i size_bits = _mm512_set1_epi32(static_cast<int>(size_word));
    const __m512 one = _mm512_set1_ps(1.0f);
    const __m512 minus_lift = _mm512_set1_ps(-8388608.0f); // -2^23
    const __m512i pick0 = WidePick(0), pick1 = WidePick(1), pick2 = WidePick(2);
    const __m512i pick3 = WidePick(3), pick4 = WidePick(4), pick5 = WidePick(5);
    // Byte 3 i of the stretch is byte 4 i of the red words, byte 3 i + 1 that of the green
    // ones (64 on), byte 3 i + 2 that of the blue ones.
    alignas(64) static const uint8_t kRedGreen[64] = {
        0,  64, 0,   4,  68, 0,   8,  72, 0,   12, 76, 0,   16,  80, 0,   20,
        84, 0,  24,  88, 0,  28,  92, 0,  32,  96, 0,  36,  100, 0,  40,  104,
        0,  44, 108, 0,  48, 112, 0,  52, 116, 0,  56, 120, 0,   60, 124, 0,
        0,  0,  0,   0,  0,  0,   0,  0,  0,   0,  0,  0,   0,   0,  0,   0};
    alignas(64) static const uint8_t kBlue[64] = {
        0,  0,  0, 0,  0,  4, 0, 0,  8, 0, 0,  12, 0, 0,  16, 0, 0,  20, 0, 0,  24, 0,
        0,  28, 0, 0,  32, 0, 0, 36, 0, 0, 40, 0,  0, 44, 0,  0, 48, 0,  0, 52, 0,  0,
        56, 0,  0, 60, 0,  0, 0, 0,  0, 0, 0,  0,  0, 0,  0,  0, 0,  0,  0, 0};
    const __m512i red_green_bytes = _mm512_load_si512(kRedGreen);
    const __m512i blue_bytes = _mm512_load_si512(kBlue);
    constexpr __mmask64 kBlueBytes = 0x0000924924924924ull;
    constexpr __mmask64 kStretchBytes = 0x0000ffffffffffffull;
    alignas(64) float column_floats[kGeneratorLayerSize];
    for (int x = 0; x < size; ++x)
        column_floats[x] = static_cast<float>(x);
    float row_floats[kGeneratorLayerSize];
    for (int i = 0; i < row_count; ++i)
        row_floats[i] = static_cast<float>(rows[i]);
    WideStretch ring[kRing];
    const uint8_t* below = copy + stride;
    const int per_row = size / kWideRipplePixels;
    const int total = row_count * per_row;
    int row = 0;
    int column = 0;
    // The squared distances of the stretch whose geometry the last turn made.
    __m512 q00 = one, q10 = one, q01 = one, q11 = one;
    // The pairs of the stretch that the last turn fetched, kept in registers.
    __m512i top_low = mask, top_high = mask, bottom_low = mask, bottom_high = mask;
    for (int t = 0; t < total + 3; ++t) {
        // Stretch t - 1: roots and weight.
        if (t >= 1 && t <= total) {
            WideStretch& stretch = ring[(t - 1) % kRing];
            const __m512 d00 = _mm512_sqrt_ps(q00);
            const __m512 d10 = _mm512_sqrt_ps(q10);
            const __m512 d01 = _mm512_sqrt_ps(q01);
            const __m512 d11 = _mm512_sqrt_ps(q11);
            _mm512_store_ps(stretch.weights[0], d00);
            _mm512_store_ps(stretch.weights[1], d10);
            _mm512_store_ps(stretch.weights[2], d01);
            _mm512_store_ps(stretch.weights[3], d11);
            _mm512_store_ps(
                stretch.weights[4],
                _mm512_div_ps(one,
                              _mm512_add_ps(_mm512_add_ps(_mm512_add_ps(d00, d10), d01), d11)));
        }
        // Stretch t: geometry.
        if (t < total) {
            WideStretch& stretch = ring[t % kRing];
            const int y = rows[row];
            stretch.target = out + (y * size + column) * 3;
            const __m512 sx =
                _mm512_add_ps(_mm512_set1_ps(shifts[row]), _mm512_load_ps(column_floats + column));
            const __m512 sy = _mm512_add_ps(_mm512_loadu_ps(column_terms + column),
                                            _mm512_set1_ps(row_floats[row]));
            column += kWideRipplePixels;
            if (column == size) {
                column = 0;
                ++row;
            }
            __m512i ix;
            __m512i iy;
            __m512 fx;
            __m512 fy;
            WideWrap(sx, mask, size_bits, ix, fx);
            WideWrap(sy, mask, size_bits, iy, fy);
            // iy stride + 3 ix, as one multiply-add of 16-bit halves (both factors of each
            // product are below 2^15).
            _mm512_store_si512(
                stretch.offsets,
                _mm512_madd_epi16(_mm512_or_si512(iy, _mm512_slli_epi32(ix, 16)), offset_factors));
            const __m512 gx = _mm512_sub_ps(one, fx);
            const __m512 gy = _mm512_sub_ps(one, fy);
            const __m512 xx = _mm512_mul_ps(fx, fx);
            const __m512 yy = _mm512_mul_ps(fy, fy);
            const __m512 g2 = _mm512_mul_ps(gy, gy);
            q00 = _mm512_add_ps(xx, yy);
            q10 = _mm512_add_ps(_mm512_mul_ps(gx, gx), yy);
            q01 = _mm512_add_ps(xx, g2);
            q11 = _mm512_add_ps(yy, g2);
        }
        // Stretch t - 3: blend.
        if (t >= 3) {
            const WideStretch& stretch = ring[(t - 3) % kRing];
            // Written out rather than looped: a loop here makes some builds keep the weights
            // in memory and read them back at once, which stalls.
            __m512 d[4];
            __m512 lift[4];
            d[0] = _mm512_load_ps(stretch.weights[0]);
            d[1] = _mm512_load_ps(stretch.weights[1]);
            d[2] = _mm512_load_ps(stretch.weights[2]);
            d[3] = _mm512_load_ps(stretch.weights[3]);
            lift[0] = _mm512_mul_ps(d[0], minus_lift);
            lift[1] = _mm512_mul_ps(d[1], minus_lift);
            lift[2] = _mm512_mul_ps(d[2], minus_lift);
            lift[3] = _mm512_mul_ps(d[3], minus_lift);
            const __m512 s = _mm512_load_ps(stretch.weights[4]);
            const __m512i red =
                WideChannel(top_low, top_high, bottom_low, bottom_high, pick0, pick3, d, lift, s);
            const __m512i green =
                WideChannel(top_low, top_high, bottom_low, bottom_high, pick1, pick4, d, lift, s);
            const __m512i blue =
                WideChannel(top_low, top_high, bottom_low, bottom_high, pick2, pick5, d, lift, s);
            // The low bytes of the three channels, interleaved as R, G, B of each pixel.
            const __m512i red_green = _mm512_permutex2var_epi8(red, red_green_bytes, green);
            const __m512i pixels =
                _mm512_mask_permutexvar_epi8(red_green, kBlueBytes, blue_bytes, blue);
            _mm512_mask_storeu_epi8(stretch.target, kStretchBytes, pixels);
        }
        // Stretch t - 2: pairs, for the blend of the next turn.
        if (t >= 2 && t <= total + 1) {
            const WideStretch& stretch = ring[(t - 2) % kRing];
            WidePairs(copy, below, stretch.offsets, top_low, bottom_low);
            WidePairs(copy, below, stretch.offsets + 8, top_high, bottom_high);
        }
    }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

const CosineTable& RippleCosines() {
    // The player builds the table at start-up; a program that has not (a tool, a test)
    // still gets the defined image rather than one without waves. Entry 0 is cos 0 = 1.
    if (GetCosineTable()[0] != 1.0f)
        BuildCosineTable();
    return GetCosineTable();
}

} // namespace

// ---- Catalogue ----

const FilterDescriptor* FindFilterDescriptor(int code) {
    const int layer_index = code - kFirstLayerCombinerCode;
    if (layer_index >= 0 && layer_index < static_cast<int>(kLayerCombinerCatalogue.size()))
        return &kLayerCombinerCatalogue[layer_index];
    const int filter_index = code - kFirstImageFilterCode;
    if (filter_index >= 0 && filter_index < static_cast<int>(kImageFilterCatalogue.size()))
        return &kImageFilterCatalogue[filter_index];
    return nullptr;
}

// ---- Operation bodies ----

void AddWithLayer(uint8_t* out, const uint8_t* a, const uint8_t*, const uint8_t* layer,
                  const float* p, int size) {
    if (!IsImageSize(size))
        return;
    Add(out, a, layer, p[0], p[1], ImageBytes(size));
}

void MultiplyWithLayer(uint8_t* out, const uint8_t* a, const uint8_t*, const uint8_t* layer,
                       const float* p, int size) {
    if (!IsImageSize(size))
        return;
    if (IsModerate(p[0], kModerateProductScale))
        MultiplyTopClampedBytes<ModerateScales>(out, a, layer, p[0], ImageBytes(size));
    else
        MultiplyTopClampedBytes<AnyScales>(out, a, layer, p[0], ImageBytes(size));
}

void MaximumWithLayer(uint8_t* out, const uint8_t* a, const uint8_t*, const uint8_t* layer,
                      const float* p, int size) {
    if (!IsImageSize(size))
        return;
    Maximum(out, a, layer, p[0], p[1], ImageBytes(size));
}

void MinimumWithLayer(uint8_t* out, const uint8_t* a, const uint8_t*, const uint8_t* layer,
                      const float* p, int size) {
    if (!IsImageSize(size))
        return;
    Minimum(out, a, layer, p[0], p[1], ImageBytes(size));
}

void InvertImage(uint8_t* out, const uint8_t* a, const uint8_t*, const uint8_t*, const float*,
                 int size) {
    if (!IsImageSize(size))
        return;
    InvertBytes(out, a, ImageBytes(size));
}

void MultiplyImage(uint8_t* out, const uint8_t* a, const uint8_t*, const uint8_t*, const float* p,
                   int size) {
    if (!IsImageSize(size))
        return;
    if (IsModerate(p[0], kModerateScale))
        ScaleBytes<ModerateScales>(out, a, p[0], ImageBytes(size));
    else
        ScaleBytes<AnyScales>(out, a, p[0], ImageBytes(size));
}

void OffsetImage(uint8_t* out, const uint8_t* a, const uint8_t*, const uint8_t*, const float* p,
                 int size) {
    if (!IsImageSize(size))
        return;
    // "X offset" picks the source row and "Y offset" the source column.
    const int ox = WrapIndex(TruncToInt32(p[0]), size);
    const int oy = WrapIndex(TruncToInt32(p[1]), size);
    const int row_bytes = size * 3;
    const int head = (size - oy) * 3;
    std::unique_ptr<uint8_t[]> temp = NewImage(size);
    for (int y = 0; y < size; ++y) {
        const uint8_t* source = a + ((y + ox) % size) * row_bytes;
        uint8_t* target = temp.get() + y * row_bytes;
        std::memcpy(target, source + oy * 3, head);
        std::memcpy(target + head, source, row_bytes - head);
    }
    std::memcpy(out, temp.get(), ImageBytes(size));
}

void RippleImage(uint8_t* out, const uint8_t* a, const uint8_t*, const uint8_t*, const float* p,
                 int size) {
    if (!IsImageSize(size))
        return;
    const CosineTable& cosine = RippleCosines();
    const float size_f = static_cast<float>(size);
    // |trunc| taken in 64 bits, so that the most negative wavelength has a magnitude too.
    const float wx = static_cast<float>(std::llabs(static_cast<long long>(TruncToInt32(p[2]))));
    const float wy = static_cast<float>(std::llabs(static_cast<long long>(TruncToInt32(p[3]))));
    const float ax = p[0] * size_f;
    const float ay = p[1] * size_f;
    const float r = 1.0f / size_f;
    const float kx = (wx * 4096.0f) * r;
    const float ky = (wy * 4096.0f) * r;
    constexpr int32_t kPhaseMask = kCosineStepsPerTurn - 1;

    // The vertical displacement depends on the column alone.
    float column_terms[kGeneratorLayerSize];
    float largest = 0.0f;
    for (int x = 0; x < size; ++x) {
        const int32_t phase = TruncToInt32(kx * static_cast<float>(x)) & kPhaseMask;
        column_terms[x] = cosine[phase] * ay;
        // Written so that a NaN term makes `largest` NaN and fails the test below.
        if (!(std::fabs(column_terms[x]) <= largest))
            largest = std::fabs(column_terms[x]);
    }
    const bool power_of_two = (size & (size - 1)) == 0;
    // Far inside the 32-bit range (NaN fails the test) the wrap needs no special cases.
    constexpr float kSafeCoordinate = 1073741824.0f;
    const bool columns_safe = largest + size_f < kSafeCoordinate;

    // Every neighbour is read from the copy of A, so the rows are stored straight into the
    // output, which may be A itself.
    const RippleSource layout = RippleSourceLayout(size);
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[layout.total_bytes]);
    uint8_t* copy = buffer.get();
    CopyRippleSource(a, size, layout, copy);
    auto row_shift = [&](int y) {
        const int32_t phase = TruncToInt32(ky * static_cast<float>(y)) & kPhaseMask;
        return cosine[phase] * ax;
    };
#if defined(KORVANE_WIDE_RIPPLE)
    if (power_of_two && columns_safe && size % kWideRipplePixels == 0 && UseWideRipple()) {
        // The rows whose shift is safe too go to the wide stream, the others row by row.
        float shifts[kGeneratorLayerSize];
        int rows[kGeneratorLayerSize];
        int row_count = 0;
        for (int y = 0; y < size; ++y) {
            const float shift = row_shift(y);
            if (std::fabs(shift) + size_f < kSafeCoordinate) {
                shifts[row_count] = shift;
                rows[row_count++] = y;
                continue;
            }
            RippleRow row;
            uint32_t blended[kGeneratorLayerSize];
            RippleGeometryRowScalar(shift, column_terms, y, size, layout.stride, row);
            for (float* squares : row.d)
                SquareRoots(squares, size);
            GatherRippleNeighbours(copy, row, 0, size);
            RippleBlendRow(row, blended, 0, size);
            StoreBlendedRow(blended, out + y * size * 3, size);
        }
        RippleRowsWide(copy, shifts, rows, row_count, column_terms, size, layout.stride, out);
        return;
    }
#endif
    // Two rows in flight: while the square roots and neighbours of a row are taken, the
    // row before it is blended, a stretch of each in turn, so that the square roots (bound
    // by the divider) overlap the blend (bound by the other units). The blend's wide reads
    // also never wait for the gather's narrow writes to settle.
    constexpr int kStretch = 16;
    RippleRow rows[2];
    uint32_t blended[kGeneratorLayerSize];
    for (int y = 0; y <= size; ++y) {
        RippleRow& row = rows[y % 2];
        if (y < size) {
            const float shift = row_shift(y);
            if (power_of_two && columns_safe && std::fabs(shift) + size_f < kSafeCoordinate)
                RippleGeometryRowFast(shift, column_terms, y, size, layout.stride, row);
            else
                RippleGeometryRowScalar(shift, column_terms, y, size, layout.stride, row);
        }
        for (int begin = 0; begin < size; begin += kStretch) {
            const int end = std::min(size, begin + kStretch);
            if (y < size) {
                for (float* squares : row.d)
                    SquareRoots(squares + begin, end - begin);
                GatherRippleNeighbours(copy, row, begin, end);
            }
            if (y > 0)
                RippleBlendRow(rows[(y - 1) % 2], blended, begin, end);
        }
        if (y > 0)
            StoreBlendedRow(blended, out + (y - 1) * size * 3, size);
    }
}

void BlurImage(uint8_t* out, const uint8_t* a, const uint8_t*, const uint8_t*, const float*,
               int size) {
    if (!IsImageSize(size))
        return;
    std::unique_ptr<uint8_t[]> temp = NewImage(size);
    ForEachWrappedRow(a, temp.get(), size,
                      [](const uint8_t* above, const uint8_t* row, const uint8_t* below,
                         uint8_t* target,
                         int row_bytes) { BlurRow(above, row, below, target, row_bytes); });
    std::memcpy(out, temp.get(), ImageBytes(size));
}

void EmbossImage(uint8_t* out, const uint8_t* a, const uint8_t*, const uint8_t*, const float* p,
                 int size) {
    if (!IsImageSize(size))
        return;
    const int direction = std::clamp(TruncToInt32(p[0]), 1, 4);
    const EmbossKernel& kernel = kEmbossKernels[direction - 1];
    std::unique_ptr<uint8_t[]> temp = NewImage(size);
    ForEachWrappedRow(
        a, temp.get(), size,
        [&kernel](const uint8_t* above, const uint8_t* row, const uint8_t* below, uint8_t* target,
                  int row_bytes) { EmbossRow(above, row, below, kernel, target, row_bytes); });
    std::memcpy(out, temp.get(), ImageBytes(size));
}

void AddImages(uint8_t* out, const uint8_t* a, const uint8_t* b, const uint8_t*, const float* p,
               int size) {
    if (!IsImageSize(size))
        return;
    Add(out, a, b, p[0], p[1], ImageBytes(size));
}

void MultiplyImages(uint8_t* out, const uint8_t* a, const uint8_t* b, const uint8_t*,
                    const float* p, int size) {
    if (!IsImageSize(size))
        return;
    if (IsModerate(p[0], kModerateProductScale))
        MultiplyClampedBytes<ModerateScales>(out, a, b, p[0], ImageBytes(size));
    else
        MultiplyClampedBytes<AnyScales>(out, a, b, p[0], ImageBytes(size));
}

void MaximumOfImages(uint8_t* out, const uint8_t* a, const uint8_t* b, const uint8_t*,
                     const float* p, int size) {
    if (!IsImageSize(size))
        return;
    Maximum(out, a, b, p[0], p[1], ImageBytes(size));
}

void MinimumOfImages(uint8_t* out, const uint8_t* a, const uint8_t* b, const uint8_t*,
                     const float* p, int size) {
    if (!IsImageSize(size))
        return;
    Minimum(out, a, b, p[0], p[1], ImageBytes(size));
}

TextureOperationBody FindTextureOperation(int code) {
    if (code < 0 || code > 255)
        return nullptr;
    switch (static_cast<TextureOperation>(code)) {
    case TextureOperation::kLayerAdd:
        return AddWithLayer;
    case TextureOperation::kLayerMultiply:
        return MultiplyWithLayer;
    case TextureOperation::kLayerMaximum:
        return MaximumWithLayer;
    case TextureOperation::kLayerMinimum:
        return MinimumWithLayer;
    case TextureOperation::kInvert:
        return InvertImage;
    case TextureOperation::kMultiply:
        return MultiplyImage;
    case TextureOperation::kOffset:
        return OffsetImage;
    case TextureOperation::kRipple:
        return RippleImage;
    case TextureOperation::kBlur:
        return BlurImage;
    case TextureOperation::kEmboss:
        return EmbossImage;
    case TextureOperation::kAdd2:
        return AddImages;
    case TextureOperation::kMul2:
        return MultiplyImages;
    case TextureOperation::kMax2:
        return MaximumOfImages;
    case TextureOperation::kMin2:
        return MinimumOfImages;
    case TextureOperation::kOutput:
        return nullptr;
    }
    return nullptr;
}

bool ApplyTextureOperation(int code, uint8_t* out, const uint8_t* a, const uint8_t* b,
                           const uint8_t* layer, const float* parameters, int size) {
    if (code == static_cast<int>(TextureOperation::kOutput)) {
        if (IsImageSize(size))
            std::memmove(out, a, ImageBytes(size));
        return true;
    }
    const TextureOperationBody body = FindTextureOperation(code);
    if (body == nullptr)
        return false;
    body(out, a, b, layer, parameters, size);
    return true;
}

} // namespace korvane
