#include "player/platform/rpi_egl.h"

#include <bcm_host.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gl/gl.h"

namespace korvane {

namespace {

// Where a check failed, as the C library's assertions say it: the program, the source file
// from its src/ folder on, the line and the function.
[[noreturn]] void FailedCheck(const char* expression, const char* file, int line,
                              const char* function) {
    const char* source = std::strstr(file, "src/");
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s:%d: %s: Assertion `%s' failed.\n", program_invocation_short_name,
                 source != nullptr ? source : file, line, function, expression);
    std::abort();
}

// An assertion that holds in every build type: a failed step cannot be carried on from.
#define KORVANE_CHECK_STEP(expression)                                                             \
    ((expression) ? static_cast<void>(0) : FailedCheck(#expression, __FILE__, __LINE__, __func__))

// The native window EGL takes for a dispmanx element: the element itself on the Pi, the X
// window that stands for it elsewhere.
EGLNativeWindowType NativeWindowOf(EGL_DISPMANX_WINDOW_T* window) {
#if defined(KORVANE_BCM_HOST_X11)
    return korvane_bcm_native_window(window);
#else
    return reinterpret_cast<EGLNativeWindowType>(window);
#endif
}

// The start-up picture's colour, shown until the first frame.
constexpr GLclampf kStartRed = 0.15f;
constexpr GLclampf kStartGreen = 0.25f;
constexpr GLclampf kStartBlue = 0.35f;

} // namespace

// The checks are written as their assertion messages read, spacing included.
// clang-format off
void raspberry_init_ogl(EglDisplayState* state) {
    EGLBoolean result;
    EGLint num_config;
    EGLConfig config = nullptr;
    static EGL_DISPMANX_WINDOW_T native_window;

    static const EGLint attribute_list[] = {
        EGL_RED_SIZE, 8,
        EGL_GREEN_SIZE, 8,
        EGL_BLUE_SIZE, 8,
        EGL_ALPHA_SIZE, 8,
        EGL_DEPTH_SIZE, 16,
        EGL_SURFACE_TYPE, EGL_WINDOW_BIT | EGL_SWAP_BEHAVIOR_PRESERVED_BIT,
        EGL_NONE};
    static const EGLint context_attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};

    // 1. The display.
    state->display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    KORVANE_CHECK_STEP(state->display!=((EGLDisplay)0));
    KORVANE_CHECK_STEP(glGetError() == 0);

    // 2. Its initialisation.
    result = eglInitialize(state->display, nullptr, nullptr);
    KORVANE_CHECK_STEP(((EGLBoolean)0) != result);
    KORVANE_CHECK_STEP(glGetError() == 0);

    // 3. One configuration of the frame buffer.
    result = eglChooseConfig(state->display, attribute_list, &config, 1, &num_config);
    KORVANE_CHECK_STEP(((EGLBoolean)0) != result);
    KORVANE_CHECK_STEP(glGetError() == 0);

    // 4. OpenGL ES as the API.
    result = eglBindAPI(EGL_OPENGL_ES_API);
    KORVANE_CHECK_STEP(((EGLBoolean)0) != result);
    KORVANE_CHECK_STEP(glGetError() == 0);

    // 5. An OpenGL ES 2 context.
    state->context =
        eglCreateContext(state->display, config, EGL_NO_CONTEXT, context_attributes);
    KORVANE_CHECK_STEP(state->context!=((EGLContext)0));
    KORVANE_CHECK_STEP(glGetError() == 0);

    // 6. The size of the display.
    int32_t success = graphics_get_display_size(0, &state->screen_width, &state->screen_height);
    KORVANE_CHECK_STEP(success >= 0);

    // 7. An element covering the display: the destination in pixels, the source in 16.16
    // fixed point.
    VC_RECT_T dst_rect;
    VC_RECT_T src_rect;
    dst_rect.x = 0;
    dst_rect.y = 0;
    dst_rect.width = static_cast<int32_t>(state->screen_width);
    dst_rect.height = static_cast<int32_t>(state->screen_height);
    src_rect.x = 0;
    src_rect.y = 0;
    src_rect.width = static_cast<int32_t>(state->screen_width << 16);
    src_rect.height = static_cast<int32_t>(state->screen_height << 16);
    VC_DISPMANX_ALPHA_T alpha = {DISPMANX_FLAGS_ALPHA_FIXED_ALL_PIXELS, 255, 0};
    DISPMANX_DISPLAY_HANDLE_T dispman_display = vc_dispmanx_display_open(0);
    DISPMANX_UPDATE_HANDLE_T dispman_update = vc_dispmanx_update_start(0);
    DISPMANX_ELEMENT_HANDLE_T dispman_element = vc_dispmanx_element_add(
        dispman_update, dispman_display, 0, &dst_rect, 0, &src_rect, DISPMANX_PROTECTION_NONE,
        &alpha, nullptr, static_cast<DISPMANX_TRANSFORM_T>(0));
    native_window.element = dispman_element;
    native_window.width = static_cast<int>(state->screen_width);
    native_window.height = static_cast<int>(state->screen_height);
    vc_dispmanx_update_submit_sync(dispman_update);
    KORVANE_CHECK_STEP(glGetError() == 0);

    // 8. The window surface.
    state->surface =
        eglCreateWindowSurface(state->display, config, NativeWindowOf(&native_window), nullptr);
    KORVANE_CHECK_STEP(state->surface != ((EGLSurface)0));
    KORVANE_CHECK_STEP(glGetError() == 0);

    // 9. The context made current on it.
    result = eglMakeCurrent(state->display, state->surface, state->surface, state->context);
    KORVANE_CHECK_STEP(((EGLBoolean)0) != result);
    KORVANE_CHECK_STEP(glGetError() == 0);

    // 10. The start-up colour.
    glClearColor(kStartRed, kStartGreen, kStartBlue, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    KORVANE_CHECK_STEP(glGetError() == 0);
}
// clang-format on

void SwapEglBuffers(const EglDisplayState& state) {
    eglSwapBuffers(state.display, state.surface);
}

} // namespace korvane
