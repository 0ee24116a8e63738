// Frames of the Raspberry Pi build at given times, for the tests that compare them with the
// desktop's: the Pi player's own start-up (the EGL context on the display's element, the fixed
// renderer set-up), the production loaded from the package, and each frame rendered at its
// time and read back from the window into a PNG file.
//
// Usage: rpi_frames PACKAGE OUT_PATTERN TIME...   (OUT_PATTERN holds one %03d: the frame's index)
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "frame/timeline.h"
#include "gl/gl.h"
#include "load/loader.h"
#include "model/project.h"
#include "player/platform/rpi_egl.h"
#include "player/platform/rpi_renderer.h"
#include "player/start_up.h"

#include <bcm_host.h>

using namespace korvane;

namespace {

EglDisplayState egl_state;

// The window's picture as RGB rows from the top.
std::vector<uint8_t> ReadWindow(uint32_t width, uint32_t height) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA,
                 GL_UNSIGNED_BYTE, rgba.data());
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[(static_cast<size_t>(y) * width + x) * 3 + c] =
                    rgba[(static_cast<size_t>(height - 1 - y) * width + x) * 4 + c];
    return rgb;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: rpi_frames PACKAGE OUT_PATTERN TIME...\n");
        return 2;
    }
    std::FILE* package = std::fopen(argv[1], "rb");
    if (package == nullptr) {
        std::fprintf(stderr, "rpi_frames: cannot open %s\n", argv[1]);
        return 1;
    }
    BuildProductionTables();
    bcm_host_init();
    raspberry_init_ogl(&egl_state);
    const uint32_t width = egl_state.screen_width;
    const uint32_t height = egl_state.screen_height;
    const Viewport viewport =
        ComputeViewport(static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                        static_cast<float>(width) / static_cast<float>(height));
    ProductionFrames frames;
    StartRaspberryRenderer(
        width, height, viewport, [] { SwapEglBuffers(egl_state); }, frames);

    std::unique_ptr<Project> loading_project = CreateProject();
    std::unique_ptr<Project> demo_project = CreateProject();
    LoadResult demo =
        LoadProduction(package, *loading_project, *demo_project, frames, false, nullptr);
    if (demo.status == LoadStatus::kFailed) {
        std::printf("%s\n", demo.error.c_str());
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        const uint32_t time = static_cast<uint32_t>(std::strtoul(argv[i], nullptr, 10));
        ClearWindow();
        const int32_t layers = RenderProject(*demo_project, time, frames.demo);
        const std::vector<uint8_t> rgb = ReadWindow(width, height);
        char path[4096];
        std::snprintf(path, sizeof path, argv[2], i - 3);
        if (!stbi_write_png(path, static_cast<int>(width), static_cast<int>(height), 3, rgb.data(),
                            static_cast<int>(width) * 3)) {
            std::fprintf(stderr, "rpi_frames: cannot write %s\n", path);
            return 1;
        }
        std::printf("time=%u layers=%d size=%ux%u file=%s\n", time, layers, width, height, path);
        SwapEglBuffers(egl_state);
    }
    DestroyProject(std::move(loading_project));
    DestroyProject(std::move(demo_project));
    std::fclose(package);
    return 0;
}
