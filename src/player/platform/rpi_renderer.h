// The renderer of the Raspberry Pi build: OpenGL ES 2 is known in advance, so its RenderCaps
// and TextureFormatTable are fixed rather than probed and reported, and it always draws with
// the generated shaders.
#pragma once

#include <cstdint>
#include <functional>

#include "frame/targets.h"
#include "gl/render_caps.h"
#include "player/start_up.h"

namespace korvane {

// Buffer objects and framebuffer objects, two texture units; no pixel buffers, no textures
// of any size, no combiners and no generic compression.
RenderCaps RaspberryRenderCaps();

// The plain formats, the compressed entries 4 to 7 falling back to RGB and RGBA.
TextureFormatTable RaspberryTextureFormatTable();

// The set-up after raspberry_init_ogl: the fixed records, the framebuffer object, the
// matrices, a cleared picture shown with `swap` and the shader path's initial GL state; then
// the frames of the demo and of its loading screen.
void StartRaspberryRenderer(uint32_t window_width, uint32_t window_height, const Viewport& viewport,
                            const std::function<void()>& swap, ProductionFrames& frames);

} // namespace korvane
