# The Windows build: 32-bit x86 with Debian's mingw-w64 cross compiler (the POSIX-threads
# flavour, for std::thread), programs linked statically so that they run on their own, here
# under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# Numbers are defined step by step in single and double precision: SSE2 arithmetic, as on the
# other builds, rather than the x87 unit, whose 80-bit registers carry excess precision from
# one step to the next (plasma and maze pixels came out one or two apart). Every processor
# that runs a supported Windows has SSE2.
# And mingw-w64's own printf family, which reads C99's formats (%zu, %lld) and rounds as the
# C standard says, rather than msvcrt's.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -D__USE_MINGW_ANSI_STDIO=1")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -D__USE_MINGW_ANSI_STDIO=1")
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
