/*
 * Fixes the Pi renderer's records instead of probing them. RaspberryRenderCaps and
 * RaspberryTextureFormatTable feed SetUpGivenRenderer with the GLSL path, then
 * StartRaspberryRenderer fills the demo frame and derives the loading frame from it.
 */
#include "player/platform/rpi_renderer.h"

#include "frame/renderer_setup.h"

namespace korvane {

namespace {

// GL_RGB, GL_RGBA, GL_LUMINANCE, GL_LUMINANCE_ALPHA.
constexpr uint32_t kRgb = 0x1907;
constexpr uint32_t kRgba = 0x1908;
constexpr uint32_t kLuminance = 0x1909;
constexpr uint32_t kLuminanceAlpha = 0x190A;

} // namespace

RenderCaps RaspberryRenderCaps() {
    RenderCaps caps;
    caps.vbo = 1;
    caps.pbo = 0;
    caps.npot = 0;
    caps.texture_units = 2;
    caps.combine4 = 0;
    caps.combine3 = 0;
    caps.compression = 0;
    caps.fbo = 1;
    return caps;
}

TextureFormatTable RaspberryTextureFormatTable() {
    return {kRgb, kRgba, kLuminance, kLuminanceAlpha, kRgb, kRgba, kRgb, kRgba};
}

void StartRaspberryRenderer(uint32_t window_width, uint32_t window_height, const Viewport& viewport,
                            const std::function<void()>& swap, ProductionFrames& frames) {
    SetUpGivenRenderer(RaspberryRenderCaps(), RaspberryTextureFormatTable(), Renderer::kGlsl,
                       viewport, swap);
    frames.demo.window_width = window_width;
    frames.demo.window_height = window_height;
    frames.demo.viewport = viewport;
    frames.demo.caps = GetRenderCaps();
    frames.demo.renderer = Renderer::kGlsl;
    // Copied only after the demo frame is complete, so the loading frame shares its size, viewport
    // and renderer, and only its caps are then replaced.
    frames.loading = frames.demo;
    frames.loading.caps = GetLoadingRenderCaps();
}

} // namespace korvane
