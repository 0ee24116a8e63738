// A stand-in for the VideoCore host library of the Raspberry Pi, for machines without one:
// the few host and dispmanx calls the Pi player makes, with the same names and types, on an
// X11 display. The display's size is the X screen's, and the one element the player adds is
// an X window of the destination rectangle, which EGL takes as its native window. With the
// real library present the build uses its header and library instead.
#pragma once

#include <stdint.h>

#include <EGL/egl.h>

#ifdef __cplusplus
extern "C" {
#endif

// Marks the stand-in, so that the player knows which native window to hand to EGL.
#define KORVANE_BCM_HOST_X11 1

typedef uint32_t DISPMANX_DISPLAY_HANDLE_T;
typedef uint32_t DISPMANX_UPDATE_HANDLE_T;
typedef uint32_t DISPMANX_ELEMENT_HANDLE_T;
typedef uint32_t DISPMANX_RESOURCE_HANDLE_T;
typedef uint32_t DISPMANX_PROTECTION_T;

#define DISPMANX_PROTECTION_NONE 0

typedef enum {
    DISPMANX_FLAGS_ALPHA_FROM_SOURCE = 0,
    DISPMANX_FLAGS_ALPHA_FIXED_ALL_PIXELS = 1,
} DISPMANX_FLAGS_ALPHA_T;

typedef enum {
    DISPMANX_NO_ROTATE = 0,
} DISPMANX_TRANSFORM_T;

typedef struct {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
} VC_RECT_T;

typedef struct {
    DISPMANX_FLAGS_ALPHA_T flags;
    uint32_t opacity;
    DISPMANX_RESOURCE_HANDLE_T mask;
} VC_DISPMANX_ALPHA_T;

typedef struct DISPMANX_CLAMP_T DISPMANX_CLAMP_T;

// The native window of a dispmanx element as the Pi's EGL takes it.
typedef struct {
    DISPMANX_ELEMENT_HANDLE_T element;
    int width;
    int height;
} EGL_DISPMANX_WINDOW_T;

void bcm_host_init(void);
void bcm_host_deinit(void);

// The size of the X screen; 0 on success, -1 without a display.
int32_t graphics_get_display_size(const uint16_t display_number, uint32_t* width, uint32_t* height);

DISPMANX_DISPLAY_HANDLE_T vc_dispmanx_display_open(uint32_t device);
DISPMANX_UPDATE_HANDLE_T vc_dispmanx_update_start(int32_t priority);
DISPMANX_ELEMENT_HANDLE_T
vc_dispmanx_element_add(DISPMANX_UPDATE_HANDLE_T update, DISPMANX_DISPLAY_HANDLE_T display,
                        int32_t layer, const VC_RECT_T* dest_rect, DISPMANX_RESOURCE_HANDLE_T src,
                        const VC_RECT_T* src_rect, DISPMANX_PROTECTION_T protection,
                        VC_DISPMANX_ALPHA_T* alpha, DISPMANX_CLAMP_T* clamp,
                        DISPMANX_TRANSFORM_T transform);
// Shows the elements added since the update started; 0 on success.
int vc_dispmanx_update_submit_sync(DISPMANX_UPDATE_HANDLE_T update);

// The X window that stands for an element, as EGL's native window on this display.
EGLNativeWindowType korvane_bcm_native_window(const EGL_DISPMANX_WINDOW_T* window);

#ifdef __cplusplus
}
#endif
