# The Raspberry Pi build of the player: the engine on OpenGL ES 2 (no fixed function, no
# GLEW, no desktop GL entry point), a context made through EGL on a dispmanx element of the
# whole display, and the Broadcom host library for that element.
#
# -DKORVANE_RPI=ON makes the whole build the Pi build (`make rpi`, into build-rpi/): korplayer
# is the Pi player, and korpack, the productions and the unit tests are built as well. In the
# desktop build, the Pi player is built besides as rpi/korplayer whenever EGL and OpenGL ES 2
# are installed, so that the end-to-end tests play productions through it.
#
# The host library: the real one where it is installed (/opt/vc from the Raspberry Pi
# firmware, or Raspberry Pi OS's libraspberrypi-dev, or a folder given as BCM_HOST_DIR);
# otherwise our stand-in (src/player/platform/bcm_host_x11), which opens an X window of the
# screen's size as the element, so that the same player runs on Mesa's EGL on any X display.
option(KORVANE_RPI "Build the Raspberry Pi player on OpenGL ES 2 instead of the desktop programs"
       OFF)
set(BCM_HOST_DIR "/opt/vc" CACHE PATH "Where the Broadcom VideoCore host library is installed")

find_path(KORVANE_GLES2_INCLUDE_DIR GLES2/gl2.h)
find_path(KORVANE_EGL_INCLUDE_DIR EGL/egl.h)
find_library(KORVANE_GLES2_LIBRARY NAMES brcmGLESv2 GLESv2 PATHS ${BCM_HOST_DIR}/lib)
find_library(KORVANE_EGL_LIBRARY NAMES brcmEGL EGL PATHS ${BCM_HOST_DIR}/lib)
find_path(KORVANE_BCM_HOST_INCLUDE_DIR bcm_host.h PATHS ${BCM_HOST_DIR}/include)
find_library(KORVANE_BCM_HOST_LIBRARY bcm_host PATHS ${BCM_HOST_DIR}/lib)

set(KORVANE_GLES2_FOUND OFF)
if(KORVANE_GLES2_INCLUDE_DIR AND KORVANE_EGL_INCLUDE_DIR AND KORVANE_GLES2_LIBRARY
   AND KORVANE_EGL_LIBRARY)
    set(KORVANE_GLES2_FOUND ON)
endif()
if(KORVANE_RPI AND NOT KORVANE_GLES2_FOUND)
    message(FATAL_ERROR "The Raspberry Pi build needs EGL and OpenGL ES 2 (Debian: libegl-dev "
                        "libgles-dev; scripts/install-deps installs them)")
endif()

# The fixed-function renderer does not exist on OpenGL ES 2.
set(KORVANE_FIXED_FUNCTION_SOURCES ${CMAKE_SOURCE_DIR}/src/engine/draw/scene_fixed.cpp
    ${CMAKE_SOURCE_DIR}/src/engine/draw/material_fixed.cpp)

# The engine on OpenGL ES 2: the desktop engine's sources without the fixed-function ones.
function(korvane_gles2_engine_library name)
    set(sources ${KORVANE_ENGINE_SOURCES})
    list(REMOVE_ITEM sources ${KORVANE_FIXED_FUNCTION_SOURCES})
    add_library(${name} STATIC ${sources})
    korvane_target_options(${name})
    target_compile_definitions(${name} PUBLIC KORVANE_GLES2)
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src/engine)
    target_include_directories(${name} SYSTEM PUBLIC ${SDL_INCLUDE_DIR}
                               ${KORVANE_GLES2_INCLUDE_DIR})
    target_link_libraries(${name} PUBLIC korvane_stb ${KORVANE_GLES2_LIBRARY} ${SDL_LIBRARY}
                          Threads::Threads m)
endfunction()

# The host library the Pi player links: the real one, or the X11 stand-in.
function(korvane_bcm_host_library)
    if(TARGET korvane_bcm_host)
        return()
    endif()
    add_library(korvane_bcm_host INTERFACE)
    if(KORVANE_BCM_HOST_INCLUDE_DIR AND KORVANE_BCM_HOST_LIBRARY)
        message(STATUS "Raspberry Pi host library: ${KORVANE_BCM_HOST_LIBRARY}")
        # Its headers include each other from these two folders.
        target_include_directories(korvane_bcm_host SYSTEM INTERFACE
            ${KORVANE_BCM_HOST_INCLUDE_DIR}
            ${KORVANE_BCM_HOST_INCLUDE_DIR}/interface/vcos/pthreads
            ${KORVANE_BCM_HOST_INCLUDE_DIR}/interface/vmcs_host/linux)
        target_link_libraries(korvane_bcm_host INTERFACE ${KORVANE_BCM_HOST_LIBRARY})
    else()
        message(STATUS "Raspberry Pi host library: not installed, using the X11 stand-in")
        find_package(X11 REQUIRED)
        set(dir ${CMAKE_SOURCE_DIR}/src/player/platform/bcm_host_x11)
        add_library(korvane_bcm_host_x11 STATIC ${dir}/bcm_host_x11.cpp)
        korvane_target_options(korvane_bcm_host_x11)
        target_include_directories(korvane_bcm_host_x11 PUBLIC ${dir})
        target_include_directories(korvane_bcm_host_x11 SYSTEM PUBLIC ${KORVANE_EGL_INCLUDE_DIR})
        target_compile_definitions(korvane_bcm_host_x11 PUBLIC EGL_NO_X11)
        target_link_libraries(korvane_bcm_host_x11 PUBLIC X11::X11)
        target_link_libraries(korvane_bcm_host INTERFACE korvane_bcm_host_x11)
    endif()
endfunction()

# The Pi player `name` on the shell library `shell` (built on a korvane_gles2_engine_library),
# written as `output_name` into `output_dir`.
function(korvane_rpi_player name shell output_name output_dir)
    korvane_bcm_host_library()
    set(dir ${CMAKE_SOURCE_DIR}/src/player/platform)
    add_executable(${name} ${dir}/rpi_korplayer.cpp ${dir}/rpi_egl.cpp ${dir}/rpi_renderer.cpp)
    korvane_target_options(${name})
    # The player's EGL calls need no X11 types, on the Pi or off it.
    target_compile_definitions(${name} PRIVATE EGL_NO_X11)
    target_include_directories(${name} SYSTEM PRIVATE ${KORVANE_EGL_INCLUDE_DIR})
    target_link_libraries(${name} PRIVATE ${shell} korvane_bcm_host ${KORVANE_EGL_LIBRARY})
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${output_name}
                          RUNTIME_OUTPUT_DIRECTORY ${output_dir})
endfunction()
