// korrender's PNG encoder against stb_image_write's on the same 1280 x 720 picture (flat
// areas, gradients and speckles, as frames have), timed in thread CPU time in the same run:
// "x_stb" is the encoder's time as a share of stb_image_write's for the same bytes (the
// benchmark fails when the files differ).
#include "korrender/frame_images.h"
#include "memcpy_reference.h"

#include <benchmark/benchmark.h>
#include <stb_image_write.h>

#include <vector>

namespace korvane {
namespace {

using bench::ThreadSeconds;

void Append(void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(context);
    bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

korrender::RgbImage Picture() {
    korrender::RgbImage image;
    image.width = 1280;
    image.height = 720;
    image.pixels.resize(static_cast<size_t>(image.width) * image.height * 3);
    uint32_t seed = 7;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            uint32_t rgb;
            if ((x / 40 + y / 30) % 7 == 0) {
                seed = seed * 1664525u + 1013904223u;
                rgb = (seed >> 8) & 0x0f0f0f;
            } else if ((x - 640) * (x - 640) + (y - 360) * (y - 360) < 250 * 250) {
                rgb = static_cast<uint32_t>((x * 3 + y) & 255) | ((y / 3) & 255) << 8 | 0x400000;
            } else {
                rgb = y < 300 ? 0x102030u : 0x405060u;
            }
            uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 3];
            p[0] = static_cast<uint8_t>(rgb);
            p[1] = static_cast<uint8_t>(rgb >> 8);
            p[2] = static_cast<uint8_t>(rgb >> 16);
        }
    return image;
}

// Both encoders in alternating batches; each figure is the fastest batch.
void EncodePngFrame(benchmark::State& state) {
    const korrender::RgbImage image = Picture();
    double ours = 0.0, theirs = 0.0;
    bool same = true;
    for (auto _ : state) {
        double start = ThreadSeconds();
        const std::vector<uint8_t>& png = korrender::EncodePng(image);
        const double ours_now = ThreadSeconds() - start;
        start = ThreadSeconds();
        std::vector<uint8_t> reference;
        stbi_write_png_to_func(Append, &reference, image.width, image.height, 3,
                               image.pixels.data(), image.width * 3);
        const double theirs_now = ThreadSeconds() - start;
        same = same && reference == png;
        ours = ours == 0.0 || ours_now < ours ? ours_now : ours;
        theirs = theirs == 0.0 || theirs_now < theirs ? theirs_now : theirs;
    }
    if (!same) {
        state.SkipWithError("the encoders wrote different bytes");
        return;
    }
    state.counters["ms"] = ours * 1e3;
    state.counters["stb_ms"] = theirs * 1e3;
    state.counters["x_stb"] = ours / theirs;
}
BENCHMARK(EncodePngFrame)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace korvane
