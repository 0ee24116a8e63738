# The Raspberry Pi's processor (32-bit ARM, hard float) with Debian's cross toolchain and the
# armhf libraries of multiarch (dpkg --add-architecture armhf). Programs built here run under
# qemu-user with those same libraries (libc6:armhf and the rest): the unit tests, and the
# generators that run while building. Not with the cross toolchain's own C library (qemu-arm
# -L /usr/arm-linux-gnueabihf): mixed with the multiarch libraries, whose glibc is newer,
# programs crash as soon as they start a thread.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm)

# Multiarch keeps the target's libraries in /usr/lib/arm-linux-gnueabihf and shares the
# headers in /usr/include; programs found are the build machine's own.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig)

# Debian's SDL 1.2 development package cannot be installed for two architectures at once.
# Its headers are the same on every little-endian Linux, so the build machine's serve, and
# the armhf library (libsdl1.2debian:armhf) is linked by its own name.
set(SDL_LIBRARY /usr/lib/arm-linux-gnueabihf/libSDL-1.2.so.0 CACHE FILEPATH "SDL 1.2 for armhf")

# korpack ktx loads Debian's android-libetc1 when it makes a twin; that package cannot be
# installed for two architectures at once either, so the armhf korpack is told where the
# armhf package puts the library (its header is the build machine's).
set(KORVANE_ETC1_LIBRARY_FILE /usr/lib/arm-linux-gnueabihf/android/libETC1.so.0
    CACHE FILEPATH "android-libetc1 for armhf")
