#include "math/square_roots.h"

#include <cmath>

// The roots are taken with the vector instructions directly: the compiler will not vectorise
// sqrt while it must keep errno (which these never set, their arguments being >= 0). The
// instructions round exactly like sqrt and sqrtf. Roots are a large part of the time of the
// generators and filters that need them, and where AVX is there its instruction takes twice
// as many at once as the SSE one in the same time.
#if defined(__x86_64__) || defined(__SSE2__)
#include <immintrin.h>
#define KORVANE_SSE_ROOTS 1
#endif
// The same choice of builds as the vector clones of the texture loops.
#if defined(__x86_64__) && defined(__ELF__) && (defined(__GNUC__) || defined(__clang__))
#define KORVANE_AVX_ROOTS 1
#endif

namespace korvane {

namespace {

#if KORVANE_SSE_ROOTS
// The instructions of each precision: one value, an SSE vector and an AVX vector in place.
struct SingleLanes {
    using Value = float;
    static constexpr int kSse = 4, kAvx = 8;
    static void One(float* p) { _mm_store_ss(p, _mm_sqrt_ss(_mm_load_ss(p))); }
    static void Sse(float* p) { _mm_storeu_ps(p, _mm_sqrt_ps(_mm_loadu_ps(p))); }
#if KORVANE_AVX_ROOTS
    __attribute__((target("avx"))) static void Avx(float* p) {
        _mm256_storeu_ps(p, _mm256_sqrt_ps(_mm256_loadu_ps(p)));
    }
#endif
};
struct DoubleLanes {
    using Value = double;
    static constexpr int kSse = 2, kAvx = 4;
    static void One(double* p) { _mm_store_sd(p, _mm_sqrt_sd(_mm_setzero_pd(), _mm_load_sd(p))); }
    static void Sse(double* p) { _mm_storeu_pd(p, _mm_sqrt_pd(_mm_loadu_pd(p))); }
#if KORVANE_AVX_ROOTS
    __attribute__((target("avx"))) static void Avx(double* p) {
        _mm256_storeu_pd(p, _mm256_sqrt_pd(_mm256_loadu_pd(p)));
    }
#endif
};

template <typename Lanes> void RootsSse(typename Lanes::Value* values, int count) {
    int i = 0;
    for (; i + Lanes::kSse <= count; i += Lanes::kSse)
        Lanes::Sse(values + i);
    for (; i < count; ++i)
        Lanes::One(values + i);
}

#if KORVANE_AVX_ROOTS
template <typename Lanes>
__attribute__((target("avx"))) void RootsAvx(typename Lanes::Value* values, int count) {
    int i = 0;
    for (; i + Lanes::kAvx <= count; i += Lanes::kAvx)
        Lanes::Avx(values + i);
    for (; i < count; ++i)
        Lanes::One(values + i);
}
#endif

template <typename Lanes> void Roots(typename Lanes::Value* values, int count) {
#if KORVANE_AVX_ROOTS
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx) {
        RootsAvx<Lanes>(values, count);
        return;
    }
#endif
    RootsSse<Lanes>(values, count);
}
#else
struct SingleLanes {};
struct DoubleLanes {};

template <typename Lanes, typename Value> void Roots(Value* values, int count) {
    for (int i = 0; i < count; ++i)
        values[i] = std::sqrt(values[i]);
}
#endif

} // namespace

void SquareRoots(float* values, int count) {
    Roots<SingleLanes>(values, count);
}

void SquareRoots(double* values, int count) {
    Roots<DoubleLanes>(values, count);
}

} // namespace korvane
