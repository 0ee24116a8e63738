// The Raspberry Pi player's OpenGL ES 2 context: made through EGL on a dispmanx element that
// covers the whole display, since the Pi build has no window system to ask for one.
#pragma once

#include <EGL/egl.h>

#include <cstdint>

namespace korvane {

// Zero-initialised before use; filled by raspberry_init_ogl.
struct EglDisplayState {
    uint32_t screen_width = 0;
    uint32_t screen_height = 0;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
};

// Opens the EGL display, chooses an RGBA 8888 configuration with a 16-bit depth buffer and a
// preserved back buffer, makes an OpenGL ES 2 context, adds a dispmanx element of the
// display's size as its native window, makes the context current on it and clears it to the
// start-up colour. Each of its ten steps is checked: a failed one ends the program with its
// assertion message on standard error.
void raspberry_init_ogl(EglDisplayState* state);

// Shows the back buffer (where the desktop builds swap SDL's).
void SwapEglBuffers(const EglDisplayState& state);

} // namespace korvane
