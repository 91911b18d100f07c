# Installs the build tree into a fresh PREFIX and checks that both programs,
# the icons and the users' manual land where the installed window looks for
# them (its data folder, share/vantrel beside bin), and that the installed
# command line runs.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${out}${err}")
endif()
foreach(file bin/vantrel bin/vantrel-cli share/vantrel/vantrel.ico share/vantrel/Vantrellogo.jpg
             "share/vantrel/Vantrel Users' Manual.pdf")
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "cmake --install did not install ${file}")
  endif()
endforeach()
execute_process(COMMAND "${PREFIX}/bin/vantrel-cli" --version RESULT_VARIABLE status OUTPUT_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out MATCHES "^vantrel-cli [0-9]")
  message(FATAL_ERROR "the installed vantrel-cli does not run: ${status} ${out}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
