/*
 * Works out which optional OpenGL features the renderer uses and sets up the initial GL state.
 * SetUpRenderer runs the steps in order. ReadDriverFeatures takes extension and version flags from
 * GLEW and the unit count from the driver. ReportCapabilities turns those and the user's choices
 * into RenderCaps, printing one line per feature between two rules and calling no GL.
 * SetUpGivenRenderer installs the caps and texture format table and sets depth, blend, viewport
 * and scissor state. Under KORVANE_GLES2 only ReportCapabilities and SetUpGivenRenderer are built,
 * the latter without its fixed-function state.
 */
#include "frame/renderer_setup.h"

#include <algorithm>

#include "gl/gl.h"
#include "math/matrices.h"

namespace korvane {

namespace {

const char* const kRule =
    "==========================================================================";
const char* const kVboDetected = "VBO support detected.";
const char* const kNoVbo = "No VBO support.";
const char* const kNoPbo = "No PBO support.";
const char* const kPboDetected = "PBO support detected.";
const char* const kPboDisabled =
    "PBO support detected, but it may be slow (opengl version is lower than 2.1), so i "
    "disable it. Use -forcepbo to enable it.";
const char* const kNpotDetected = "NPOT texture support detected.";
const char* const kNoNpot = "No NPOT texture support.";
const char* const kCompressionDetected = "Texture compression support detected.";
const char* const kNoCompression = "No texture compression support.";
const char* const kFboDetected = "EXT_framebuffer_object support detected.";
const char* const kNoFbo = "No EXT_framebuffer_object support.";
const char* const kUsingGlsl = "Using GLSL shaders.";
const char* const kUsingUnits = "Using %d texture units";
const char* const kWithCombine4 = " + NV_texture_env_combine4.";
const char* const kWithCombine3 = " + ATI_texture_env_combine3.";

void Line(std::FILE* out, const char* text) {
    std::fprintf(out, "%s\n", text);
}

} // namespace

#if !defined(KORVANE_GLES2)
DriverFeatures ReadDriverFeatures() {
    DriverFeatures driver;
    driver.vertex_buffer_object = GLEW_ARB_vertex_buffer_object;
    driver.version_1_5 = GLEW_VERSION_1_5;
    driver.pixel_buffer_object = GLEW_ARB_pixel_buffer_object;
    driver.version_2_1 = GLEW_VERSION_2_1;
    driver.texture_non_power_of_two = GLEW_ARB_texture_non_power_of_two;
    driver.texture_compression = GLEW_ARB_texture_compression;
    driver.framebuffer_object = GLEW_EXT_framebuffer_object;
    driver.texture_env_combine4 = GLEW_NV_texture_env_combine4;
    driver.texture_env_combine3 = GLEW_ATI_texture_env_combine3;
    GLint units = 0;
    // The fixed-function texture unit count, which ReportCapabilities clamps to four.
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    driver.max_texture_units = units;
    return driver;
}
#endif

RenderCaps ReportCapabilities(const DriverFeatures& driver, const RendererChoices& choices,
                              std::FILE* out) {
    RenderCaps caps;
    Line(out, kRule);
    // Vertex buffers are used only when the choice asks for them and the driver has them; without
    // the choice no line is printed about them.
    if (choices.vbo_toggle) {
        if (driver.vertex_buffer_object) {
            Line(out, kVboDetected);
            caps.vbo = 1;
        } else {
            Line(out, kNoVbo);
        }
    }
    // Pixel buffers are turned on by default only from OpenGL 2.1; choices.force_pbo turns them on
    // for an older driver that has the extension.
    if (!driver.pixel_buffer_object) {
        Line(out, kNoPbo);
    } else if (driver.version_2_1 || choices.force_pbo) {
        Line(out, kPboDetected);
        caps.pbo = 1;
    } else {
        Line(out, kPboDisabled);
    }
    caps.npot = driver.texture_non_power_of_two;
    Line(out, caps.npot ? kNpotDetected : kNoNpot);
    caps.compression = driver.texture_compression;
    Line(out, caps.compression ? kCompressionDetected : kNoCompression);
    caps.fbo = driver.framebuffer_object;
    Line(out, caps.fbo ? kFboDetected : kNoFbo);
    // Clamped to 0..4 before the cast to a byte: a driver reporting 8 units gives 4.
    caps.texture_units = static_cast<uint8_t>(std::clamp(driver.max_texture_units, 0, 4));
    if (choices.renderer == Renderer::kGlsl) {
        Line(out, kUsingGlsl);
    } else {
        // No line break here; the next Line ends the line, e.g. "Using 4 texture units +
        // NV_texture_env_combine4." or "Using 2 texture units.".
        std::fprintf(out, kUsingUnits, caps.texture_units);
        Line(out, driver.texture_env_combine4   ? kWithCombine4
                  : driver.texture_env_combine3 ? kWithCombine3
                                                : ".");
    }
    // Set for either renderer, with combine4 taking precedence: a driver with both extensions gets
    // only combine4.
    if (driver.texture_env_combine4)
        caps.combine4 = 1;
    else if (driver.texture_env_combine3)
        caps.combine3 = 1;
    Line(out, kRule);
    return caps;
}

#if !defined(KORVANE_GLES2)
void SetUpRenderer(const RendererChoices& choices, const Viewport& viewport, std::FILE* out,
                   const std::function<void()>& swap) {
    DriverFeatures driver = ReadDriverFeatures();
    RenderCaps caps = ReportCapabilities(driver, choices, out);
    if ((caps.vbo || caps.pbo) && !driver.version_1_5) {
        // Below OpenGL 1.5 buffer objects exist only under their ARB names; the rest of
        // the program always calls the core names. Pixel buffers (forced on such a driver)
        // need them as much as vertex buffers do, and map them too.
        glGenBuffers = glGenBuffersARB;
        glBindBuffer = glBindBufferARB;
        glBufferData = glBufferDataARB;
        glDeleteBuffers = glDeleteBuffersARB;
        glMapBuffer = glMapBufferARB;
        glUnmapBuffer = glUnmapBufferARB;
    }
    if (caps.compression)
        glHint(GL_TEXTURE_COMPRESSION_HINT, GL_NICEST);
    // The texture format table depends on whether compression is in use.
    SetUpGivenRenderer(caps, BuildTextureFormatTable(caps.compression), choices.renderer, viewport,
                       swap);
}
#endif

void SetUpGivenRenderer(const RenderCaps& caps, const TextureFormatTable& formats,
                        Renderer renderer, const Viewport& viewport,
                        const std::function<void()>& swap) {
    // The framebuffer is created only when the driver has the extension, before the caps and
    // tables are installed.
    if (caps.fbo)
        CreateFramebuffer();
    SetTextureFormatTable(formats);
    SetRenderCaps(caps);
    ResetMatrices();
    // A cleared frame is put on screen before the drawing state is set.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    swap();
    glEnable(GL_DEPTH_TEST);
    // LEQUAL lets fragments at equal depth pass, so drawing the same surface again is not
    // rejected.
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_BLEND);
    // Clears never touch the letterbox bars.
    glViewport(viewport.x, viewport.y, viewport.width, viewport.height);
    glScissor(viewport.x, viewport.y, viewport.width, viewport.height);
    glEnable(GL_SCISSOR_TEST);
#if !defined(KORVANE_GLES2)
    // For the fixed-function path, glColor sets the front ambient and diffuse material, and the
    // global ambient light is black so only the scene's lights light a surface. S and T
    // coordinates are set to sphere mapping for when generation is enabled.
    if (renderer == Renderer::kFixed) {
        glShadeModel(GL_SMOOTH);
        glEnable(GL_COLOR_MATERIAL);
        const GLfloat ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    }
    swap();
#else
    // OpenGL ES 2 draws with shaders only.
    (void)renderer;
#endif
}

} // namespace korvane
