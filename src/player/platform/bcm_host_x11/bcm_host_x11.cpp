// The VideoCore host stand-in on X11: the display is the X server named by DISPLAY, and a
// dispmanx element is an X window placed at its destination rectangle, above everything
// else as an element is, and shown when its update is submitted.
#include "bcm_host.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

Display* x_display = nullptr;
// Element handles are 1-based indices into these windows; 0 is no element.
std::vector<Window> element_windows;
// Windows added since the update was started, shown when it is submitted.
std::vector<Window> pending_windows;

Display* OpenXDisplay() {
    if (x_display == nullptr)
        x_display = XOpenDisplay(nullptr);
    return x_display;
}

} // namespace

extern "C" {

void bcm_host_init(void) {
    // The native window is an X window, so EGL's default display must be an X11 one.
    setenv("EGL_PLATFORM", "x11", 0);
}

void bcm_host_deinit(void) {
    if (x_display != nullptr) {
        for (Window window : element_windows)
            XDestroyWindow(x_display, window);
        XCloseDisplay(x_display);
    }
    x_display = nullptr;
    element_windows.clear();
    pending_windows.clear();
}

int32_t graphics_get_display_size(const uint16_t display_number, uint32_t* width,
                                  uint32_t* height) {
    Display* display = OpenXDisplay();
    if (display == nullptr || display_number != 0 || width == nullptr || height == nullptr)
        return -1;
    const int screen = DefaultScreen(display);
    *width = static_cast<uint32_t>(DisplayWidth(display, screen));
    *height = static_cast<uint32_t>(DisplayHeight(display, screen));
    return 0;
}

DISPMANX_DISPLAY_HANDLE_T vc_dispmanx_display_open(uint32_t device) {
    return device == 0 && OpenXDisplay() != nullptr ? 1 : 0;
}

DISPMANX_UPDATE_HANDLE_T vc_dispmanx_update_start(int32_t) {
    pending_windows.clear();
    return OpenXDisplay() != nullptr ? 1 : 0;
}

DISPMANX_ELEMENT_HANDLE_T vc_dispmanx_element_add(DISPMANX_UPDATE_HANDLE_T update,
                                                  DISPMANX_DISPLAY_HANDLE_T display, int32_t,
                                                  const VC_RECT_T* dest_rect,
                                                  DISPMANX_RESOURCE_HANDLE_T, const VC_RECT_T*,
                                                  DISPMANX_PROTECTION_T, VC_DISPMANX_ALPHA_T*,
                                                  DISPMANX_CLAMP_T*, DISPMANX_TRANSFORM_T) {
    if (update == 0 || display == 0 || dest_rect == nullptr || dest_rect->width <= 0 ||
        dest_rect->height <= 0 || x_display == nullptr)
        return 0;
    const int screen = DefaultScreen(x_display);
    XSetWindowAttributes attributes = {};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(x_display, screen);
    const Window window = XCreateWindow(
        x_display, RootWindow(x_display, screen), dest_rect->x, dest_rect->y,
        static_cast<unsigned>(dest_rect->width), static_cast<unsigned>(dest_rect->height), 0,
        CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    // Named after the program and marked with its process, so that the window can be found.
    XStoreName(x_display, window, program_invocation_short_name);
    const unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(x_display, window, XInternAtom(x_display, "_NET_WM_PID", False), XA_CARDINAL,
                    32, PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    element_windows.push_back(window);
    pending_windows.push_back(window);
    return static_cast<DISPMANX_ELEMENT_HANDLE_T>(element_windows.size());
}

int vc_dispmanx_update_submit_sync(DISPMANX_UPDATE_HANDLE_T update) {
    if (update == 0 || x_display == nullptr)
        return -1;
    for (Window window : pending_windows)
        XMapRaised(x_display, window);
    pending_windows.clear();
    XSync(x_display, False);
    return 0;
}

EGLNativeWindowType korvane_bcm_native_window(const EGL_DISPMANX_WINDOW_T* window) {
    if (window == nullptr || window->element == 0 || window->element > element_windows.size())
        return 0;
    return static_cast<EGLNativeWindowType>(element_windows[window->element - 1]);
}

} // extern "C"
