# The Windows build's tests, run under wine: the engine's unit tests and the display log's,
# and korpack.exe packing and checking the showcase. Tests of the player shell (SDL), of
# korrender and of package reading from memory streams (fmemopen) stay with the Linux build.
set(KORVANE_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's source")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
add_subdirectory(${KORVANE_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

file(GLOB windows_unit_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/*.cpp)
foreach(linux_only audio_ring launcher main_loop music music_stream player_startup
                   video_export png_encoding package)
    list(REMOVE_ITEM windows_unit_sources ${CMAKE_SOURCE_DIR}/tests/unit/test_${linux_only}.cpp)
endforeach()
add_executable(unit_tests ${windows_unit_sources} ${CMAKE_SOURCE_DIR}/tests/support/files.cpp
               ${CMAKE_SOURCE_DIR}/tests/support/production.cpp
               ${CMAKE_SOURCE_DIR}/tests/support/frames.cpp)
korvane_target_options(unit_tests)
target_include_directories(unit_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(unit_tests PRIVATE KORVANE_BUILD_DIR="${CMAKE_BINARY_DIR}"
                                              KORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
target_link_libraries(unit_tests PRIVATE korvane korvane_display_log gtest_main)
set_target_properties(unit_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

# One run of the whole program: every wine start costs about a second.
add_test(NAME windows.unit COMMAND unit_tests)
set_tests_properties(windows.unit PROPERTIES LABELS windows TIMEOUT 900)

add_test(NAME windows.korpack_showcase
         COMMAND ${CMAKE_COMMAND} -DKORPACK=$<TARGET_FILE:korpack>
                 -DSOURCE=${CMAKE_SOURCE_DIR}/productions/showcase
                 -DFONT=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
                 -DWORK=${CMAKE_BINARY_DIR}/tests/korpack_showcase
                 -P ${CMAKE_SOURCE_DIR}/cmake/WindowsKorpackTest.cmake)
set_tests_properties(windows.korpack_showcase PROPERTIES LABELS windows TIMEOUT 900)
