# korpack.exe under wine makes the showcase's package as the Linux build does
# (productions/CMakeLists.txt: the glyphs of its titles, the package, the check), and lists it.
# Run by ctest with KORPACK, SOURCE, FONT and WORK set.
file(REMOVE_RECURSE ${WORK})
file(COPY ${SOURCE}/ DESTINATION ${WORK}/folder)

function(run_korpack)
    execute_process(COMMAND wine ${KORPACK} ${ARGN} RESULT_VARIABLE status
                    OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "korpack.exe ${ARGN}: status ${status}\n${out}${err}")
    endif()
    set(korpack_output "${out}" PARENT_SCOPE)
endfunction()

run_korpack(font ${FONT} ${WORK}/folder --first-model 14 --material 30)
file(REMOVE ${WORK}/folder/font.txt)
run_korpack(build ${WORK}/folder ${WORK}/showcase.dpk)
run_korpack(check ${WORK}/showcase.dpk)
run_korpack(list ${WORK}/showcase.dpk)
foreach(entry demo.xmlz loading.xmlz marble.jpg sky_zp.jpg cube.mesh glyph_00.mesh)
    if(NOT korpack_output MATCHES "(^|\n)${entry}\t")
        message(FATAL_ERROR "korpack.exe list does not show ${entry}:\n${korpack_output}")
    endif()
endforeach()
message(STATUS "korpack.exe made, checked and listed the showcase")
