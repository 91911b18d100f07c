# Installs the build tree into a fresh PREFIX and checks that both programs,
# the icons and the users' manual land where the installed window looks for
# them (its data folder, share/vantrel beside bin), that the installed
# command line runs, and that the desktop entry names an installed program
# and an installed icon (each PNG as large as its folder says). The entry is
# checked with DESKTOP_FILE_VALIDATE when that is given.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${out}${err}")
endif()
foreach(file bin/vantrel bin/vantrel-cli share/vantrel/vantrel.ico share/vantrel/Vantrellogo.jpg
             "share/vantrel/Vantrel Users' Manual.pdf" share/applications/vantrel.desktop
             share/icons/hicolor/scalable/apps/vantrel.svg share/icons/hicolor/48x48/apps/vantrel.png)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "cmake --install did not install ${file}")
  endif()
endforeach()
execute_process(COMMAND "${PREFIX}/bin/vantrel-cli" --version RESULT_VARIABLE status OUTPUT_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out MATCHES "^vantrel-cli [0-9]")
  message(FATAL_ERROR "the installed vantrel-cli does not run: ${status} ${out}")
endif()

set(desktop "${PREFIX}/share/applications/vantrel.desktop")
file(STRINGS "${desktop}" exec REGEX "^Exec=")
file(STRINGS "${desktop}" icon REGEX "^Icon=")
string(REGEX REPLACE "^Exec=([^ ]+).*" "\\1" exec "${exec}")
string(REGEX REPLACE "^Icon=" "" icon "${icon}")
if(NOT exec OR NOT EXISTS "${PREFIX}/bin/${exec}")
  message(FATAL_ERROR "the desktop entry runs '${exec}', which is not an installed program")
endif()
if(NOT icon OR NOT EXISTS "${PREFIX}/share/icons/hicolor/scalable/apps/${icon}.svg")
  message(FATAL_ERROR "the desktop entry's icon '${icon}' is not installed")
endif()
if(DESKTOP_FILE_VALIDATE)
  execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${desktop}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate finds fault with the desktop entry:\n${out}${err}")
  endif()
endif()

# A PNG's width and height are the big-endian words at bytes 16 and 20.
file(GLOB pngs "${PREFIX}/share/icons/hicolor/*x*/apps/${icon}.png")
foreach(png IN LISTS pngs)
  string(REGEX MATCH "/([0-9]+)x([0-9]+)/apps/[^/]*$" folder "${png}")
  set(expected_width "${CMAKE_MATCH_1}")
  set(expected_height "${CMAKE_MATCH_2}")
  file(READ "${png}" header LIMIT 24 HEX)
  string(SUBSTRING "${header}" 0 16 signature)
  string(SUBSTRING "${header}" 32 8 width_hex)
  string(SUBSTRING "${header}" 40 8 height_hex)
  math(EXPR width "0x${width_hex}")
  math(EXPR height "0x${height_hex}")
  if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT width EQUAL expected_width OR NOT height EQUAL expected_height)
    message(FATAL_ERROR "${png} is not a ${expected_width}x${expected_height} PNG (${width}x${height})")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
