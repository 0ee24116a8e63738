# Installing and the Debian package: the three programs in bin/, the showcase and its music
# in share/korvane/, the manual pages in share/man/man1/, and a .deb made by CPack whose
# dependencies dpkg-shlibdeps finds from the programs themselves.
include(GNUInstallDirs)

# Installing (and so CPack) needs only what is installed, not every test and benchmark.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS korplayer korpack korrender RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/showcase/showcase.dpk ${CMAKE_BINARY_DIR}/showcase/showcase.ogg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/korvane)

# Manual pages are kept as roff sources and compressed as Debian wants them.
set(KORVANE_MAN_PAGES)
foreach(page korplayer korpack korrender)
    set(compressed ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
    add_custom_command(
        OUTPUT ${compressed}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
        COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${CMAKE_SOURCE_DIR}/docs/man/${page}.1
                ${compressed}
        DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/${page}.1
        VERBATIM)
    list(APPEND KORVANE_MAN_PAGES ${compressed})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${KORVANE_MAN_PAGES})
install(FILES ${KORVANE_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# What every Debian package carries in its documentation folder.
set(KORVANE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/korvane)
add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/debian
    COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${CMAKE_SOURCE_DIR}/cmake/debian/changelog
            ${CMAKE_BINARY_DIR}/debian/changelog.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/cmake/debian/changelog
    VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${KORVANE_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VERSION ${KORVANE_VERSION})
set(CPACK_PACKAGE_CONTACT "Korvane Engine maintainers <maintainers@korvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time player and tools for packaged demo productions")
# The summary is the description's first line; this is the text under it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "korplayer plays packaged demo productions (procedural textures and meshes,\n\
materials, animated parameters and layered render passes) on OpenGL,\n\
synchronised to their Ogg Vorbis music. korpack makes and checks packages;\n\
korrender renders any frame, or the whole production as a video with its\n\
music, offscreen at any size. The showcase production is included.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# korrender runs ffmpeg for videos and a private Xvfb when there is no display.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ffmpeg, xvfb, xauth")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
