#include "texture/image_effect_kinds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "math/cosine_table.h"
#include "texture/vectorise.h"

namespace korvane {

namespace {

constexpr uint32_t kLargestSide = 512;

// The cosine table read as one turn of 4096 steps around its middle entry.
constexpr int kTableMiddle = kCosineStepsPerTurn;

// The arithmetic of the effects is that of C on their definitions: the cosine table's
// entries and the values named single precision are floats, every other constant is a
// double, so a mixed expression is formed in double and a product of table entries stays
// in float. Multiplications and additions are written in the definitions' order and never
// fused, so that every build gives the same bytes.

// trunc(a) as a whole number. The definitions never leave the 64-bit range for parameters
// a production uses; beyond it (and for NaN) the number reads 0, a defined step of the table.
inline int64_t Whole(double a) {
    return (a > -9.2e18 && a < 9.2e18) ? static_cast<int64_t>(a) : 0;
}

// The table loops truncate and convert doubles, which GCC vectorises only where it may
// assume that floating-point operations do not trap; that assumption changes no value. The
// steps the loops are made of are inlined into them whatever their own options.
#if defined(__GNUC__) && !defined(__clang__)
#define KORVANE_TABLE_LOOP                                                                         \
    KORVANE_VECTOR_CLONES                                                                          \
    __attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic", "no-trapping-math")))
#define KORVANE_TABLE_STEP inline __attribute__((always_inline))
#else
#define KORVANE_TABLE_LOOP KORVANE_HOT
#define KORVANE_TABLE_STEP inline
#endif

// Processors with AVX-512 read the table with gather instructions, which the generic tuning
// of the clones above avoids (they are slow on some processors, not on these): the loops are
// built once more for them, tuned for a processor whose gathers are fast.
#if defined(__x86_64__) && defined(__ELF__) && defined(__GNUC__) && !defined(__clang__)
#define KORVANE_GATHER_LOOP                                                                        \
    __attribute__((target("arch=x86-64-v4,tune=icelake-server"),                                   \
                   optimize("tree-vectorize", "vect-cost-model=dynamic", "no-trapping-math")))
bool UseGatherLoops() {
    static const bool use =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512cd");
    return use;
}
#endif

// trunc(a) rem 4096, the remainder keeping the sign of trunc(a), for every finite a: each
// step is exact in double (a / 4096 is a division by a power of two), and, unlike a
// conversion to a whole number first, the loops over it vectorise. The plasmas' arguments
// are finite for every finite parameter (PlasmaParameter sees to the others).
KORVANE_TABLE_STEP int TableStep(double a) {
    const double steps = std::trunc(a);
    const double turns = std::trunc(steps * (1.0 / kCosineStepsPerTurn));
    return static_cast<int>(steps - kCosineStepsPerTurn * turns);
}

// A plasma's parameter: NaN and the infinities, which no curve of a production gives but
// a document can spell, read 0.
float PlasmaParameter(float p0) {
    return std::isfinite(p0) ? p0 : 0.0f;
}

// C(a): the table entry of trunc(a) steps.
KORVANE_TABLE_STEP float TableCos(const float* cosines, double a) {
    return cosines[kTableMiddle + TableStep(a)];
}

// C(a) where |a| stays below kNearLimit, as the callers make sure: then a conversion to int
// truncates exactly, and its remainder is the same step for less work.
constexpr double kNearLimit = 2.0e9; // 2^31 less room for the rounding of a bound
KORVANE_TABLE_STEP float TableCosNear(const float* cosines, double a) {
    return cosines[kTableMiddle + static_cast<int>(a) % kCosineStepsPerTurn];
}

// 4096 / 2 pi: radians into table steps.
constexpr double K = 651.8986;

// Per-channel constants of the two plasmas: index 2c belongs to the first factor of
// channel c (red, green, blue), 2c + 1 to the second.
constexpr std::array<double, 6> kPlasmaA = {0.1, 0.12, 0.09, 0.07, 0.13, 0.135};
constexpr std::array<double, 6> kPlasmaS = {0.18, 0.2, 0.17, 0.22, 0.12, 0.2};
constexpr std::array<double, 6> kPlasmaF = {0.12, 0.15, 0.13, 0.14, 0.1, 0.08};

// The two factors of each channel as far as they do not depend on the pixel: channel c is
// trunc((C(K (v_scale[c] v + v_shift[c])) + 1) (C(K (u_scale[c] u + u_shift[c])) + 1) 63).
struct PlasmaChannels {
    std::array<double, 3> u_scale, u_shift, v_scale, v_shift;
};

PlasmaChannels MakePlasmaChannels(double m1, double m2, float s) {
    PlasmaChannels p;
    for (int c = 0; c < 3; ++c) {
        p.u_scale[c] = (kPlasmaA[2 * c] * m1 + 1) * kPlasmaF[2 * c];
        p.u_shift[c] = kPlasmaS[2 * c] * s;
        p.v_scale[c] = (kPlasmaA[2 * c + 1] * m2 + 1) * kPlasmaF[2 * c + 1];
        p.v_shift[c] = kPlasmaS[2 * c + 1] * s;
    }
    return p;
}

// The largest magnitude of a row of values.
double LargestMagnitude(const double* values, uint32_t count) {
    double largest = 0;
    for (uint32_t i = 0; i < count; ++i)
        largest = std::max(largest, std::fabs(values[i]));
    return largest;
}

// One factor of a channel along a row: C(K (scale (column[x] + row) + shift)) + 1. Every
// argument is bounded by K (|scale| (column_magnitude + |row|) + |shift|), column_magnitude
// bounding |column[x]|; below kNearLimit, which parameters of up to several hours of
// hundredths keep, the cheaper step serves.
KORVANE_TABLE_STEP void PlasmaFactorsLoop(const float* cosines, double scale, double shift,
                                          const double* column, double column_magnitude, double row,
                                          uint32_t width, float* __restrict factors) {
    const double bound =
        K * (std::fabs(scale) * (column_magnitude + std::fabs(row)) + std::fabs(shift));
    if (bound < kNearLimit) {
        for (uint32_t x = 0; x < width; ++x)
            factors[x] = TableCosNear(cosines, K * (scale * (column[x] + row) + shift)) + 1;
        return;
    }
    for (uint32_t x = 0; x < width; ++x)
        factors[x] = TableCos(cosines, K * (scale * (column[x] + row) + shift)) + 1;
}
KORVANE_TABLE_LOOP void PlasmaFactorsEverywhere(const float* cosines, double scale, double shift,
                                                const double* column, double column_magnitude,
                                                double row, uint32_t width,
                                                float* __restrict factors) {
    PlasmaFactorsLoop(cosines, scale, shift, column, column_magnitude, row, width, factors);
}
#if defined(KORVANE_GATHER_LOOP)
KORVANE_GATHER_LOOP void PlasmaFactorsGather(const float* cosines, double scale, double shift,
                                             const double* column, double column_magnitude,
                                             double row, uint32_t width,
                                             float* __restrict factors) {
    PlasmaFactorsLoop(cosines, scale, shift, column, column_magnitude, row, width, factors);
}
#endif
void PlasmaFactors(const float* cosines, double scale, double shift, const double* column,
                   double column_magnitude, double row, uint32_t width, float* factors) {
#if defined(KORVANE_GATHER_LOOP)
    if (UseGatherLoops()) {
        PlasmaFactorsGather(cosines, scale, shift, column, column_magnitude, row, width, factors);
        return;
    }
#endif
    PlasmaFactorsEverywhere(cosines, scale, shift, column, column_magnitude, row, width, factors);
}

// A channel's value from its two factors: trunc(second first 63), 0 ... 252.
inline uint8_t PlasmaValue(float first, float second) {
    return static_cast<uint8_t>(static_cast<int>(second * first * 63));
}

// One row of a plasma from its per-column parts of u and v (bounded in magnitude by
// u_magnitude and v_magnitude) and the row's parts: the two factors of each channel
// (24 bits: three channels, 8 bits: the first), then the pixels.
KORVANE_HOT void PlasmaRow(const float* cosines, const PlasmaChannels& p, uint32_t width,
                           uint8_t bits, const double* column_u, double u_magnitude,
                           const double* column_v, double v_magnitude, double row_u, double row_v,
                           uint8_t* out) {
    std::array<std::array<float, kLargestSide>, 3> first, second;
    const int channels = bits == 8 ? 1 : 3;
    for (int c = 0; c < channels; ++c) {
        PlasmaFactors(cosines, p.u_scale[c], p.u_shift[c], column_u, u_magnitude, row_u, width,
                      first[c].data());
        PlasmaFactors(cosines, p.v_scale[c], p.v_shift[c], column_v, v_magnitude, row_v, width,
                      second[c].data());
    }
    if (bits == 8) {
        for (uint32_t x = 0; x < width; ++x)
            out[x] = PlasmaValue(first[0][x], second[0][x]);
        return;
    }
    for (uint32_t x = 0; x < width; ++x) {
        out[3 * x] = PlasmaValue(first[0][x], second[0][x]);
        out[3 * x + 1] = PlasmaValue(first[1][x], second[1][x]);
        out[3 * x + 2] = PlasmaValue(first[2][x], second[2][x]);
    }
}

// On processors with AVX-512 (and its byte permutes) a plasma row is made in one pass: per
// sixteen pixels, u and v, the six table steps, their gathers and the three channels packed
// into 48 bytes, with no rows of factors stored and read again between. The arithmetic is
// the same, operation for operation, as PlasmaRow's, so the bytes are too.
#if defined(__x86_64__) && defined(__ELF__) && defined(__GNUC__) && !defined(__clang__)
#define KORVANE_WIDE_PLASMA 1
bool UseWidePlasma() {
    static const bool use = UseGatherLoops() && __builtin_cpu_supports("avx512vbmi");
    return use;
}

// C + 1 for every entry of the cosine table, arranged for WideFactor: a step of -4096 < n < 0
// reads entry n + 4096 of this table, which holds table entry 4096 + n, except that the
// remainder 0 of a negative step reads entry 0, which therefore holds table entry 4096.
void FactorTable(const float* cosines, float* factors) {
    for (int i = 0; i < kCosineTableSize; ++i)
        factors[i] = cosines[i] + 1;
    factors[0] = cosines[kTableMiddle] + 1;
}

// True when every table step of the row stays below kNearLimit, so that a conversion to a
// 32-bit whole number truncates exactly.
bool PlasmaRowIsNear(const PlasmaChannels& p, int channels, double u_magnitude, double v_magnitude,
                     double row_u, double row_v) {
    for (int c = 0; c < channels; ++c) {
        const double u_bound = K * (std::fabs(p.u_scale[c]) * (u_magnitude + std::fabs(row_u)) +
                                    std::fabs(p.u_shift[c]));
        const double v_bound = K * (std::fabs(p.v_scale[c]) * (v_magnitude + std::fabs(row_v)) +
                                    std::fabs(p.v_shift[c]));
        if (!(u_bound < kNearLimit && v_bound < kNearLimit))
            return false;
    }
    return true;
}

// The table steps of eight arguments a, by the cheap step: trunc(a) rem 4096, the remainder
// keeping the sign of trunc(a), as offsets from the middle of a table arranged as FactorTable
// arranges it: the step's low 12 bits with its sign above them.
__attribute__((target("arch=x86-64-v4,avx512vbmi"), always_inline)) inline __m256i
WideStepOf(__m512d a) {
    const __m256i steps = _mm512_maskz_cvttpd_epi32(0xff, a);
    // Bits 0 to 11 from the step, the rest from its sign: (steps & 4095) - (steps < 0 ? 4096 : 0).
    return _mm256_ternarylogic_epi32(steps, _mm256_srai_epi32(steps, 31),
                                     _mm256_set1_epi32(kCosineStepsPerTurn - 1), 0xe4);
}

// The table steps of C(K (scale sum + shift)) for eight sums.
__attribute__((target("arch=x86-64-v4,avx512vbmi"), always_inline)) inline __m256i
WideStep(__m512d sum, __m512d scale, __m512d shift) {
    return WideStepOf(
        _mm512_mul_pd(_mm512_set1_pd(K), _mm512_add_pd(_mm512_mul_pd(scale, sum), shift)));
}

// Two halves of eight 32-bit lanes as one vector of sixteen.
__attribute__((target("arch=x86-64-v4,avx512vbmi"), always_inline)) inline __m512i
WideJoin(__m256i low, __m256i high) {
    return _mm512_maskz_inserti64x4(0xff, _mm512_castsi256_si512(low), high, 1);
}

// C(K (scale sum + shift)) + 1 for sixteen sums, two halves of eight, read with one gather.
__attribute__((target("arch=x86-64-v4,avx512vbmi"), always_inline)) inline __m512
WideFactor(const float* factor_of_step, __m512d low, __m512d high, __m512d scale, __m512d shift) {
    const __m512i offset = WideJoin(WideStep(low, scale, shift), WideStep(high, scale, shift));
    return _mm512_mask_i32gather_ps(_mm512_setzero_ps(), 0xffff, offset, factor_of_step, 4);
}

// trunc(second first 63) for sixteen pixels, as bytes.
__attribute__((target("arch=x86-64-v4,avx512vbmi"), always_inline)) inline __m128i
WideValue(__m512 first, __m512 second) {
    return _mm512_maskz_cvtepi32_epi8(
        0xffff, _mm512_maskz_cvttps_epi32(
                    0xffff, _mm512_mul_ps(_mm512_mul_ps(second, first), _mm512_set1_ps(63.0f))));
}

// Sixteen pixels of three channels from the channels' bytes, at out.
__attribute__((target("arch=x86-64-v4,avx512vbmi"), always_inline)) inline void
StoreWidePixels(const __m128i* bytes, uint8_t* out) {
    // Byte 3 i + c of the pixels comes from channel c's byte i, the channels lying at bytes
    // 0, 16 and 32.
    alignas(64) static const uint8_t kInterleave[64] = {
        0,  16, 32, 1,  17, 33, 2,  18, 34, 3,  19, 35, 4,  20, 36, 5,  21, 37, 6,  22, 38, 7,
        23, 39, 8,  24, 40, 9,  25, 41, 10, 26, 42, 11, 27, 43, 12, 28, 44, 13, 29, 45, 14, 30,
        46, 15, 31, 47, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0};
    const __m512i planes =
        _mm512_maskz_inserti32x4(0xffff,
                                 _mm512_castsi256_si512(_mm256_inserti128_si256(
                                     _mm256_castsi128_si256(bytes[0]), bytes[1], 1)),
                                 bytes[2], 2);
    // Two plain stores, 32 bytes and 16: the image may be a mapped pixel buffer, where masked
    // stores are best avoided.
    const __m512i pixels =
        _mm512_maskz_permutexvar_epi8(~0ull, _mm512_load_si512(kInterleave), planes);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                        _mm512_maskz_extracti64x4_epi64(0xf, pixels, 0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32),
                     _mm512_maskz_extracti32x4_epi32(0xf, pixels, 2));
}

// Sixteen pixels of a row of one channel (8 bits) or three, from the channels' bytes, at
// pixel x of the row.
template <int kChannels>
__attribute__((target("arch=x86-64-v4,avx512vbmi"), always_inline)) inline void
StoreWideRow(const __m128i* bytes, uint8_t* row, uint32_t x) {
    if (kChannels == 1)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), bytes[0]);
    else
        StoreWidePixels(bytes, row + 3 * x);
}

// A plasma row whose width is a multiple of 16 and whose steps are near (PlasmaRowIsNear),
// sixteen pixels at a time: the sums are formed in two halves of eight doubles, the table
// is read with one gather of sixteen.
template <int kChannels>
__attribute__((target("arch=x86-64-v4,avx512vbmi"))) void
PlasmaRowWide(const float* factor_of_step, const PlasmaChannels& p, uint32_t width,
              const double* column_u, const double* column_v, double row_u, double row_v,
              uint8_t* out) {
    const __m512d ru = _mm512_set1_pd(row_u), rv = _mm512_set1_pd(row_v);
    __m512d su[3], hu[3], sv[3], hv[3];
    for (int c = 0; c < kChannels; ++c) {
        su[c] = _mm512_set1_pd(p.u_scale[c]);
        hu[c] = _mm512_set1_pd(p.u_shift[c]);
        sv[c] = _mm512_set1_pd(p.v_scale[c]);
        hv[c] = _mm512_set1_pd(p.v_shift[c]);
    }
    for (uint32_t x = 0; x < width; x += 16) {
        const __m512d u0 = _mm512_add_pd(_mm512_loadu_pd(column_u + x), ru);
        const __m512d u1 = _mm512_add_pd(_mm512_loadu_pd(column_u + x + 8), ru);
        const __m512d v0 = _mm512_add_pd(_mm512_loadu_pd(column_v + x), rv);
        const __m512d v1 = _mm512_add_pd(_mm512_loadu_pd(column_v + x + 8), rv);
        __m128i bytes[3] = {};
        for (int c = 0; c < kChannels; ++c)
            bytes[c] = WideValue(WideFactor(factor_of_step, u0, u1, su[c], hu[c]),
                                 WideFactor(factor_of_step, v0, v1, sv[c], hv[c]));
        StoreWideRow<kChannels>(bytes, out, x);
    }
}
#endif

size_t BytesPerPixel(uint8_t bits) {
    return bits == 8 ? 1 : 3;
}

// Kind 0: each channel counts up from the sum of the two parameters, mod 255, by row,
// column or both; the one table of counts serves every pixel.
KORVANE_HOT void RenderTest(uint32_t width, uint32_t height, uint8_t bits, float p0, float p1,
                            ImageEffectState& state, uint8_t* out) {
    ++state.counter[0];
    const int64_t base = Whole(p0 + p1);
    std::array<uint8_t, 2 * kLargestSide> counts;
    for (uint32_t k = 0; k < width + height; ++k)
        counts[k] = static_cast<uint8_t>((base + k) % 255);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = out + static_cast<size_t>(y) * width * BytesPerPixel(bits);
        const uint8_t* diagonal = counts.data() + y;
        if (bits == 8) {
            std::memcpy(row, diagonal, width);
            continue;
        }
        const uint8_t red = counts[y];
        for (uint32_t x = 0; x < width; ++x) {
            row[3 * x] = red;
            row[3 * x + 1] = counts[x];
            row[3 * x + 2] = diagonal[x];
        }
    }
}

// Kind 1: a plasma of two crossed cosine waves per channel.
void RenderEffect1(uint32_t width, uint32_t height, uint8_t bits, float p0, uint8_t* out) {
    const float* cosines = GetCosineTable().data();
    const float s = 0.5f * PlasmaParameter(p0);
    const double d = s;
    const double k = std::sin(0.1 * d) + 1.88;
    const float angle = static_cast<float>(0.01 * d);
    const double sa = std::sin(static_cast<double>(angle));
    const double ca = std::cos(static_cast<double>(angle));
    const double c11 = std::cos(0.11 * d);
    const double row_frequency = (0.2 * c11 + 0.8) * 12.96912246068074;
    const double column_frequency = (0.3 * c11 + 0.7) * 9.72684185518603;
    const double m1 = std::cos(0.13 * d + 6.0) - 1;
    const double m2 = std::cos(0.17 * d + 8.0) - 1;
    const PlasmaChannels channels = MakePlasmaChannels(m1, m2, s);

    // u = k cA col[x] + k sA row[y] and v = k sA col[x] + k (1 - cA) row[y]: each product
    // is formed once, per column or per row, exactly as the pixel would form it.
    const double kca = k * ca, ksa = k * sa, k1ca = k * (1 - ca);
    std::array<double, kLargestSide> column_u, column_v;
    for (uint32_t x = 0; x < width; ++x) {
        const double column =
            static_cast<double>((1 - TableCos(cosines, x * column_frequency)) * 63) + 0.06 * d;
        column_u[x] = kca * column;
        column_v[x] = ksa * column;
    }
    const double u_magnitude = LargestMagnitude(column_u.data(), width);
    const double v_magnitude = LargestMagnitude(column_v.data(), width);
    const size_t row_bytes = width * BytesPerPixel(bits);
#if defined(KORVANE_WIDE_PLASMA)
    const bool wide = width % 16 == 0 && UseWidePlasma();
    std::array<float, kCosineTableSize> factor_of_entry;
    if (wide)
        FactorTable(cosines, factor_of_entry.data());
#endif
    for (uint32_t y = 0; y < height; ++y) {
        const double row =
            static_cast<double>((1 - TableCos(cosines, y * row_frequency)) * 63) + 0.08 * d;
#if defined(KORVANE_WIDE_PLASMA)
        if (wide && PlasmaRowIsNear(channels, bits == 8 ? 1 : 3, u_magnitude, v_magnitude,
                                    ksa * row, k1ca * row)) {
            const auto row_wide = bits == 8 ? PlasmaRowWide<1> : PlasmaRowWide<3>;
            row_wide(factor_of_entry.data() + kTableMiddle, channels, width, column_u.data(),
                     column_v.data(), ksa * row, k1ca * row, out + y * row_bytes);
            continue;
        }
#endif
        PlasmaRow(cosines, channels, width, bits, column_u.data(), u_magnitude, column_v.data(),
                  v_magnitude, ksa * row, k1ca * row, out + y * row_bytes);
    }
}

// Kind 3's u is (1 - C(a)) amp + o1 and its v (1 - C(b)) amp + o2: each is fixed by the
// table entry its argument lands on, and so is every channel's factor of it. The factors are
// therefore formed once per entry of the table for a render, and a pixel only finds its two
// entries and reads them, three factors and an unused lane each.
struct alignas(16) EntryFactors {
    std::array<float, 4> channel;
};
constexpr uint32_t kTableEntries = kCosineTableSize;

// The factors of the coordinate (1 - entry) amp + offset for every entry of the table.
void RotateEntryFactors(const float* cosines, const PlasmaChannels& p, bool u_side, float amp,
                        double offset, int channels, double* coordinate, float* factors,
                        EntryFactors* entries) {
    for (uint32_t i = 0; i < kTableEntries; ++i)
        coordinate[i] = static_cast<double>((1 - cosines[i]) * amp) + offset;
    // As 0 <= 1 - C <= 2, no coordinate exceeds 2 |amp| and its offset in magnitude.
    const double magnitude = 2 * std::fabs(static_cast<double>(amp)) + std::fabs(offset);
    for (int c = 0; c < channels; ++c) {
        PlasmaFactors(cosines, u_side ? p.u_scale[c] : p.v_scale[c],
                      u_side ? p.u_shift[c] : p.v_shift[c], coordinate, magnitude, 0.0,
                      kTableEntries, factors);
        for (uint32_t i = 0; i < kTableEntries; ++i)
            entries[i].channel[c] = factors[i];
    }
}

// The table entries a row of kind 3 lands on, for u and for v. Their arguments stay small:
// |sy + cx x| <= 2 x 511 times fx <= 8, |qy + sx x| <= 3 x 511 times fy <= 6, so the cheap
// step serves.
KORVANE_TABLE_LOOP void RotateEntries(const float* column_cx, const double* column_sx, double fx,
                                      double fy, uint32_t width, float sy, double qy,
                                      int32_t* __restrict u_entry, int32_t* __restrict v_entry) {
    for (uint32_t x = 0; x < width; ++x) {
        u_entry[x] =
            kTableMiddle + static_cast<int>((sy + column_cx[x]) * fx) % kCosineStepsPerTurn;
        v_entry[x] =
            kTableMiddle + static_cast<int>((qy + column_sx[x]) * fy) % kCosineStepsPerTurn;
    }
}

#if defined(KORVANE_WIDE_PLASMA)
// A row of kind 3 whose width is a multiple of 16, on processors with AVX-512: per sixteen
// pixels, the table steps of u and v as RotateEntries forms them, then each channel's
// factors gathered from the entries' and packed as the plasma's. entries[0] of u and v must
// hold the factors of the middle entry, as FactorTable arranges its table.
template <int kChannels>
__attribute__((target("arch=x86-64-v4,avx512vbmi"))) void
RotateRowWide(const EntryFactors* u, const EntryFactors* v, const float* column_cx,
              const double* column_sx, double fx, double fy, uint32_t width, float sy, double qy,
              uint8_t* out) {
    const __m256 row_u = _mm256_set1_ps(sy);
    const __m512d row_v = _mm512_set1_pd(qy), scale_u = _mm512_set1_pd(fx),
                  scale_v = _mm512_set1_pd(fy);
    // An entry's factors lie 16 bytes apart: its number times 4 floats.
    const __m512i middle = _mm512_set1_epi32(kTableMiddle);
    for (uint32_t x = 0; x < width; x += 16) {
        const __m512d u0 = _mm512_mul_pd(
            _mm512_maskz_cvtps_pd(0xff, _mm256_add_ps(row_u, _mm256_loadu_ps(column_cx + x))),
            scale_u);
        const __m512d u1 = _mm512_mul_pd(
            _mm512_maskz_cvtps_pd(0xff, _mm256_add_ps(row_u, _mm256_loadu_ps(column_cx + x + 8))),
            scale_u);
        const __m512d v0 =
            _mm512_mul_pd(_mm512_add_pd(row_v, _mm512_loadu_pd(column_sx + x)), scale_v);
        const __m512d v1 =
            _mm512_mul_pd(_mm512_add_pd(row_v, _mm512_loadu_pd(column_sx + x + 8)), scale_v);
        const __m512i u_entry = _mm512_maskz_slli_epi32(
            0xffff, _mm512_add_epi32(WideJoin(WideStepOf(u0), WideStepOf(u1)), middle), 2);
        const __m512i v_entry = _mm512_maskz_slli_epi32(
            0xffff, _mm512_add_epi32(WideJoin(WideStepOf(v0), WideStepOf(v1)), middle), 2);
        __m128i bytes[3] = {};
        for (int c = 0; c < kChannels; ++c)
            bytes[c] = WideValue(_mm512_mask_i32gather_ps(_mm512_setzero_ps(), 0xffff, u_entry,
                                                          u->channel.data() + c, 4),
                                 _mm512_mask_i32gather_ps(_mm512_setzero_ps(), 0xffff, v_entry,
                                                          v->channel.data() + c, 4));
        StoreWideRow<kChannels>(bytes, out, x);
    }
}
#endif

// What a render of kind 3 keeps between its steps: the factors of every entry, for u and v.
struct RotateScratch {
    std::vector<double> coordinate = std::vector<double>(kTableEntries);
    std::vector<float> factors = std::vector<float>(kTableEntries);
    std::vector<EntryFactors> u = std::vector<EntryFactors>(kTableEntries);
    std::vector<EntryFactors> v = std::vector<EntryFactors>(kTableEntries);
};

// Kind 3: the plasma's channels over coordinates that turn with the parameter.
void RenderRotate(uint32_t width, uint32_t height, uint8_t bits, float p0, uint8_t* out) {
    const float* cosines = GetCosineTable().data();
    const float s = 0.5f * PlasmaParameter(p0);
    const double d = s;
    const float g = static_cast<float>((std::sin(0.1 * d) + 1.88) * 20);
    const float amp = 63 * g;
    const double o1 = 0.08 * g * d;
    const double o2 = 0.06 * g * d;
    const double c11 = std::cos(0.11 * d);
    const double fx = (0.0024543671875 * c11 + 0.00981746875) * 651.8986469;
    const double fy = (0.0027611630859375 * c11 + 0.0064427138671875) * 651.8986469;
    // Unlike kind 1 the offsets are added after the cosine.
    const double m1 = (std::cos(0.13 * d) + 6.0) - 1;
    const double m2 = (std::cos(0.17 * d) + 8.0) - 1;
    const float angle = static_cast<float>(0.15 * d);
    const float sx = std::sin(angle);
    const float cx = std::cos(angle);
    const double q = 1 - std::cos(0.15 * d);
    const PlasmaChannels channels = MakePlasmaChannels(m1, m2, s);

    // Each thread that renders keeps scratch of its own, made once.
    thread_local RotateScratch scratch;
    const int channel_count = bits == 8 ? 1 : 3;
    RotateEntryFactors(cosines, channels, true, amp, o1, channel_count, scratch.coordinate.data(),
                       scratch.factors.data(), scratch.u.data());
    RotateEntryFactors(cosines, channels, false, amp, o2, channel_count, scratch.coordinate.data(),
                       scratch.factors.data(), scratch.v.data());
    const EntryFactors* u = scratch.u.data();
    const EntryFactors* v = scratch.v.data();
#if defined(KORVANE_WIDE_PLASMA)
    // No step of RotateEntries reads entry 0; the wide rows read it for the middle entry.
    const bool wide = width % 16 == 0 && UseWidePlasma();
    if (wide) {
        scratch.u[0] = scratch.u[kTableMiddle];
        scratch.v[0] = scratch.v[kTableMiddle];
    }
#endif

    // Per column: cx x in float and sx x, a float widened, as the pixel forms them.
    std::array<float, kLargestSide> column_cx;
    std::array<double, kLargestSide> column_sx;
    for (uint32_t x = 0; x < width; ++x) {
        column_cx[x] = cx * static_cast<float>(x);
        column_sx[x] = sx * static_cast<float>(x);
    }
    std::array<int32_t, kLargestSide> u_entry, v_entry;
    const size_t row_bytes = width * BytesPerPixel(bits);
    for (uint32_t y = 0; y < height; ++y) {
#if defined(KORVANE_WIDE_PLASMA)
        if (wide) {
            const auto row_wide = bits == 8 ? RotateRowWide<1> : RotateRowWide<3>;
            row_wide(u, v, column_cx.data(), column_sx.data(), fx, fy, width,
                     sx * static_cast<float>(y), q * y, out + y * row_bytes);
            continue;
        }
#endif
        RotateEntries(column_cx.data(), column_sx.data(), fx, fy, width, sx * static_cast<float>(y),
                      q * y, u_entry.data(), v_entry.data());
        uint8_t* row = out + y * row_bytes;
        if (bits == 8) {
            for (uint32_t x = 0; x < width; ++x)
                row[x] = PlasmaValue(u[u_entry[x]].channel[0], v[v_entry[x]].channel[0]);
            continue;
        }
        for (uint32_t x = 0; x < width; ++x) {
            const EntryFactors& first = u[u_entry[x]];
            const EntryFactors& second = v[v_entry[x]];
            row[3 * x] = PlasmaValue(first.channel[0], second.channel[0]);
            row[3 * x + 1] = PlasmaValue(first.channel[1], second.channel[1]);
            row[3 * x + 2] = PlasmaValue(first.channel[2], second.channel[2]);
        }
    }
}

// Kind 4: two channels of summed cosines, the sums wrapping to their low byte; blue is
// full. The 8-bit form writes the red channel, as the plasmas write their first.
KORVANE_HOT void RenderNormalmap(uint32_t width, uint32_t height, uint8_t bits, float p0,
                                 uint8_t* out) {
    const float* e = GetCosineTable().data() + kTableMiddle;
    // The parameter as an unsigned whole number: negative values wrap, as the 32-bit
    // arithmetic of the indices does.
    const uint32_t t = static_cast<uint32_t>(Whole(p0));
    std::array<float, kLargestSide> column_red, column_green;
    for (uint32_t x = 0; x < width; ++x) {
        column_red[x] = e[(t + 10 * x) & 4095];
        column_green[x] = e[(10 * t + 10 * x + 10000) & 4095];
    }
    for (uint32_t y = 0; y < height; ++y) {
        const float row_red = e[(10 * (y + t)) & 4094];
        const float row_green = e[(y + t + 1000) & 4095];
        if (bits == 8) {
            uint8_t* row = out + static_cast<size_t>(y) * width;
            for (uint32_t x = 0; x < width; ++x)
                row[x] = static_cast<uint8_t>(static_cast<int>((column_red[x] + row_red) * 255));
            continue;
        }
        uint8_t* row = out + static_cast<size_t>(y) * width * 3;
        for (uint32_t x = 0; x < width; ++x) {
            row[3 * x] = static_cast<uint8_t>(static_cast<int>((column_red[x] + row_red) * 255));
            row[3 * x + 1] =
                static_cast<uint8_t>(static_cast<int>((column_green[x] + row_green) * 255));
            row[3 * x + 2] = 255;
        }
    }
}

// Kind 2: a burst of growth whenever the integer part of "Update" changes, then the grid.
void RenderAmoba(uint32_t width, uint32_t height, uint8_t bits, float p0, ImageEffectState& state,
                 uint8_t* out) {
    std::vector<uint8_t>& grid = state.grid;
    const size_t bytes = EffectImageBytes(width, height, bits);
    if (grid.size() != bytes || width < 4 || height < 4)
        return;
    const int64_t step = Whole(p0);
    if (step != Whole(state.last_step)) {
        state.last_step = static_cast<float>(step);
        const uint32_t steps = width * height / 8;
        for (uint32_t i = 0; i < steps; ++i) {
            const auto row = static_cast<uint32_t>(state.random.Next() * (width - 3) + 1);
            const auto column = static_cast<uint32_t>(state.random.Next() * (height - 3) + 1);
            // Rows and columns lie one cell inside the edges, so all four neighbours exist.
            const size_t cell = static_cast<size_t>(row) * height + column;
            const size_t neighbours[4] = {cell + 1, cell + height, cell - 1, cell - height};
            if (bits == 8) {
                if (grid[cell] > 64)
                    for (size_t n : neighbours)
                        grid[n] = grid[cell];
                continue;
            }
            const uint8_t* pixel = &grid[cell * 3];
            if (pixel[0] + pixel[1] + pixel[2] > 32)
                for (size_t n : neighbours)
                    std::memcpy(&grid[n * 3], pixel, 3);
        }
    }
    std::memcpy(out, grid.data(), bytes);
}

} // namespace

std::unique_ptr<ImageEffectState> CreateImageEffectState(uint8_t kind, uint32_t width,
                                                         uint32_t height, uint8_t bits) {
    switch (static_cast<ImageEffectKind>(kind)) {
    case ImageEffectKind::kTest:
        return std::make_unique<ImageEffectState>();
    case ImageEffectKind::kAmoba: {
        auto state = std::make_unique<ImageEffectState>();
        state->grid.assign(EffectImageBytes(width, height, bits), 0);
        EffectRandom& random = state->random;
        const uint32_t cells = width * height;
        for (uint32_t i = 0; i < cells / 400; ++i) {
            const auto cell = static_cast<size_t>(random.Next() * width * height);
            if (bits == 8) {
                state->grid[cell] = static_cast<uint8_t>(random.Next() * 192 + 64);
                continue;
            }
            for (int c = 0; c < 3; ++c)
                state->grid[cell * 3 + c] = static_cast<uint8_t>(random.Next() * 256);
        }
        return state;
    }
    default:
        return nullptr;
    }
}

void RenderImageEffect(uint8_t kind, uint32_t width, uint32_t height, uint8_t bits,
                       const std::array<float, kMaxEffectParameters>& parameters,
                       ImageEffectState* state, uint8_t* output) {
    // The per-column arrays hold at most one row of the largest effect.
    if (width > kLargestSide || height > kLargestSide)
        return;
    switch (static_cast<ImageEffectKind>(kind)) {
    case ImageEffectKind::kTest:
        if (state != nullptr)
            RenderTest(width, height, bits, parameters[0], parameters[1], *state, output);
        break;
    case ImageEffectKind::kEffect1:
        RenderEffect1(width, height, bits, parameters[0], output);
        break;
    case ImageEffectKind::kAmoba:
        if (state != nullptr)
            RenderAmoba(width, height, bits, parameters[0], *state, output);
        break;
    case ImageEffectKind::kRotate:
        RenderRotate(width, height, bits, parameters[0], output);
        break;
    case ImageEffectKind::kNormalmap:
        RenderNormalmap(width, height, bits, parameters[0], output);
        break;
    default:
        break;
    }
}

} // namespace korvane
