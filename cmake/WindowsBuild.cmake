# The Windows build (make windows, with cmake/toolchain-mingw-i686.cmake): the engine,
# korpack.exe, the display log and the engine's unit tests, which run under wine. SDL 1.2,
# GLEW and speexdsp are not packaged for mingw-w64 in Debian, so the player,
# korplayer_nomodplug.exe, is built only when their development files are given: SDL_DIR,
# GLEW_DIR and SPEEXDSP_DIR, each a folder with include/ and lib/.
set(SDL_DIR "" CACHE PATH "SDL 1.2 for mingw-w64 (include/SDL/SDL.h, lib/libSDL.dll.a)")
set(GLEW_DIR "" CACHE PATH "GLEW for mingw-w64 (include/GL/glew.h, lib/libglew32.a)")
set(SPEEXDSP_DIR "" CACHE PATH "speexdsp for mingw-w64 (include/speex, lib/libspeexdsp.a)")

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The stb single-file libraries are plain portable C: the build machine's headers serve.
find_path(STB_INCLUDE_DIR stb_image.h PATHS /usr/include/stb NO_CMAKE_FIND_ROOT_PATH REQUIRED)

add_library(korvane_stb STATIC src/engine/data/stb_impl.c)
target_include_directories(korvane_stb SYSTEM PUBLIC ${STB_INCLUDE_DIR})
target_compile_options(korvane_stb PRIVATE -w -ffp-contract=off)

# OpenGL through the system's opengl32, its entry points beyond 1.1 through GLEW.
add_library(korvane_glew INTERFACE)
target_link_libraries(korvane_glew INTERFACE opengl32)
if(GLEW_DIR)
    find_library(KORVANE_GLEW_LIBRARY NAMES glew32s glew32 PATHS ${GLEW_DIR}/lib
                 NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    target_include_directories(korvane_glew SYSTEM INTERFACE ${GLEW_DIR}/include)
    target_link_libraries(korvane_glew INTERFACE ${KORVANE_GLEW_LIBRARY})
    if(KORVANE_GLEW_LIBRARY MATCHES "glew32s")
        target_compile_definitions(korvane_glew INTERFACE GLEW_STATIC)
    endif()
else()
    # Without GLEW's Windows files, korpack.exe and the unit tests (which never open an
    # OpenGL context) compile against Debian's GLEW header, which is the same on every
    # platform, and link a stand-in whose entry points and extension flags are all null.
    find_file(KORVANE_GLEW_HEADER glew.h PATHS /usr/include/GL NO_CMAKE_FIND_ROOT_PATH
              NO_DEFAULT_PATH REQUIRED)
    set(glew_include ${CMAKE_BINARY_DIR}/glew/include)
    configure_file(${KORVANE_GLEW_HEADER} ${glew_include}/GL/glew.h COPYONLY)
    file(STRINGS ${KORVANE_GLEW_HEADER} glew_variables
         REGEX "^GLEW_(FUN|VAR)_EXPORT [A-Za-z0-9_]+ __[A-Za-z0-9_]+;$")
    list(TRANSFORM glew_variables REPLACE "^GLEW_(FUN|VAR)_EXPORT ([A-Za-z0-9_]+ [A-Za-z0-9_]+).*$"
         "\\2 = 0")
    list(JOIN glew_variables ";\n" glew_definitions)
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/glew/glew_stand_in.c @ONLY CONTENT
"/* Made by cmake/WindowsBuild.cmake from GLEW's header: null entry points and extension
   flags for the programs that never open an OpenGL context. */
#define GLEW_STATIC
#include <GL/glew.h>

@glew_definitions@;
GLboolean glewExperimental = GL_FALSE;
GLenum GLEWAPIENTRY glewInit(void) { return GLEW_ERROR_NO_GL_VERSION; }
GLboolean GLEWAPIENTRY glewIsSupported(const char* name) { (void)name; return GL_FALSE; }
GLboolean GLEWAPIENTRY glewGetExtension(const char* name) { (void)name; return GL_FALSE; }
const GLubyte* GLEWAPIENTRY glewGetErrorString(GLenum error) { (void)error; return (const GLubyte*)\"\"; }
const GLubyte* GLEWAPIENTRY glewGetString(GLenum name) { (void)name; return (const GLubyte*)\"\"; }
")
    add_library(korvane_glew_stand_in STATIC ${CMAKE_BINARY_DIR}/glew/glew_stand_in.c)
    target_include_directories(korvane_glew_stand_in SYSTEM PUBLIC ${glew_include})
    target_compile_options(korvane_glew_stand_in PRIVATE -w)
    target_compile_definitions(korvane_glew INTERFACE GLEW_STATIC)
    target_link_libraries(korvane_glew INTERFACE korvane_glew_stand_in)
endif()

file(GLOB_RECURSE KORVANE_ENGINE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/engine/*.cpp)
add_library(korvane STATIC ${KORVANE_ENGINE_SOURCES})
korvane_target_options(korvane)
target_include_directories(korvane PUBLIC ${CMAKE_SOURCE_DIR}/src/engine)
target_link_libraries(korvane PUBLIC korvane_stb korvane_glew)

add_library(korvane_display_log STATIC src/player/platform/display_log.cpp)
korvane_target_options(korvane_display_log)
target_include_directories(korvane_display_log PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(korvane_display_log PUBLIC user32)

file(GLOB KORPACK_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/korpack/*.cpp)
add_executable(korpack ${KORPACK_SOURCES} tools/korpack/stb_truetype_impl.c)
korvane_target_options(korpack)
set_source_files_properties(tools/korpack/stb_truetype_impl.c PROPERTIES COMPILE_OPTIONS -w)
target_link_libraries(korpack PRIVATE korvane glu32)
# korpack ktx loads the ETC1 encoder when it makes a twin: Debian's android-libetc1 has no
# Windows build, so korpack.exe looks for a DLL of that name and says so when there is none.
# Its header is plain C and serves from the build machine.
find_file(KORVANE_ETC1_HEADER etc1.h PATHS /usr/include/android/ETC1 NO_CMAKE_FIND_ROOT_PATH
          NO_DEFAULT_PATH REQUIRED)
configure_file(${KORVANE_ETC1_HEADER} ${CMAKE_BINARY_DIR}/etc1/include/android/ETC1/etc1.h
               COPYONLY)
target_include_directories(korpack SYSTEM PRIVATE ${CMAKE_BINARY_DIR}/etc1/include)
target_compile_definitions(korpack PRIVATE KORVANE_ETC1_LIBRARY="libETC1.dll")

# The player, with its launcher art drawn by make_launcher_art.exe (run under wine here).
if(SDL_DIR AND GLEW_DIR AND SPEEXDSP_DIR)
    find_file(KORVANE_SANS_FONT DejaVuSans.ttf PATHS /usr/share/fonts/truetype/dejavu
              NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    find_file(KORVANE_SANS_BOLD_FONT DejaVuSans-Bold.ttf PATHS /usr/share/fonts/truetype/dejavu
              NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    set(LAUNCHER_ART_DIR ${CMAKE_SOURCE_DIR}/src/player/launcher_art)
    add_executable(make_launcher_art ${LAUNCHER_ART_DIR}/make_launcher_art.cpp
                   ${LAUNCHER_ART_DIR}/stb_truetype_impl.c)
    korvane_target_options(make_launcher_art)
    target_include_directories(make_launcher_art SYSTEM PRIVATE ${STB_INCLUDE_DIR})
    set_source_files_properties(${LAUNCHER_ART_DIR}/stb_truetype_impl.c PROPERTIES
                                COMPILE_OPTIONS -w)
    set(LAUNCHER_ART_SOURCE ${CMAKE_BINARY_DIR}/launcher_art/launcher_art_data.cpp)
    add_custom_command(
        OUTPUT ${LAUNCHER_ART_SOURCE}
        COMMAND make_launcher_art ${KORVANE_SANS_FONT} ${KORVANE_SANS_BOLD_FONT}
                ${LAUNCHER_ART_SOURCE} ${CMAKE_BINARY_DIR}/launcher_art
        DEPENDS make_launcher_art
        COMMENT "Drawing the launcher's images"
        VERBATIM)

    find_library(KORVANE_SDL_LIBRARY SDL PATHS ${SDL_DIR}/lib NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    find_library(KORVANE_SDLMAIN_LIBRARY SDLmain PATHS ${SDL_DIR}/lib NO_CMAKE_FIND_ROOT_PATH
                 REQUIRED)
    find_library(KORVANE_SPEEXDSP_LIBRARY speexdsp PATHS ${SPEEXDSP_DIR}/lib
                 NO_CMAKE_FIND_ROOT_PATH REQUIRED)

    # The shell without what only Linux has: the audio-driver environment fix-up and the
    # private X server.
    file(GLOB KORVANE_SHELL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/player/*.cpp)
    list(REMOVE_ITEM KORVANE_SHELL_SOURCES ${CMAKE_SOURCE_DIR}/src/player/korplayer.cpp
         ${CMAKE_SOURCE_DIR}/src/player/audio_environment.cpp
         ${CMAKE_SOURCE_DIR}/src/player/private_display.cpp)
    add_library(korvane_shell STATIC ${KORVANE_SHELL_SOURCES} ${LAUNCHER_ART_SOURCE})
    korvane_target_options(korvane_shell)
    target_include_directories(korvane_shell PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_include_directories(korvane_shell SYSTEM PUBLIC ${SDL_DIR}/include/SDL
                               ${SPEEXDSP_DIR}/include)
    target_link_libraries(korvane_shell PUBLIC korvane ${KORVANE_SPEEXDSP_LIBRARY}
                          ${KORVANE_SDL_LIBRARY})

    # SDL's own Windows entry point (SDLmain) calls the player's main; a windowed program,
    # its diagnostics in demo.log.
    add_executable(korplayer_nomodplug WIN32 src/player/korplayer.cpp)
    korvane_target_options(korplayer_nomodplug)
    target_link_libraries(korplayer_nomodplug PRIVATE mingw32 ${KORVANE_SDLMAIN_LIBRARY}
                          korvane_shell korvane_display_log)
else()
    message(STATUS "korplayer_nomodplug is not built: it needs SDL 1.2, GLEW and speexdsp for "
                   "mingw-w64 (make windows SDL_DIR=... GLEW_DIR=... SPEEXDSP_DIR=...)")
endif()

if(KORVANE_TESTS)
    enable_testing()
    include(WindowsTests)
endif()
