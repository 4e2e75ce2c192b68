# Install rules and the zip package of the Windows build.
#
#   cmake --install <build> --prefix P   P/tavrik.exe, P/catalogue.txt,
#                                        P/README.md, P/copyright,
#                                        P/tavrik.html (the manual)
#   cd <build> && cpack                  tavrik-<version>-win64.zip, the same
#                                        files in one folder
#                                        tavrik-<version>-win64/
#
# Everything sits in one folder, the sample catalogue beside the program: a
# user unzips it anywhere and starts tavrik.exe there. The manual is the man
# page made into HTML (mandoc -Thtml, else groff -Thtml -man), which a
# browser opens: the man page's Windows text (packaging/man_page.cmake).
# packaging/check_windows_zip.sh checks the zip.

if(PROJECT_VERSION)
  set(TAVRIK_VERSION "${PROJECT_VERSION}")
else()
  set(TAVRIK_VERSION "0.1.0")
endif()

set(TAVRIK_PACKAGING_DIR "${CMAKE_CURRENT_LIST_DIR}")

install(TARGETS tavrik RUNTIME DESTINATION .)
install(FILES "${PROJECT_SOURCE_DIR}/README.md"
              "${PROJECT_SOURCE_DIR}/examples/catalogue.txt"
              "${TAVRIK_PACKAGING_DIR}/copyright"
        DESTINATION .)

# The manual is the Windows page of the man page (packaging/man_page.cmake:
# what Windows users meet in place of the locale, the signals and the
# Linux paths), made by every build. It names the sample catalogue's
# folder: here the program's own, where it is started, so the page reads
# ./catalogue.txt.
set(TAVRIK_MAN_PAGE "${CMAKE_BINARY_DIR}/packaging/tavrik.1")
add_custom_command(
  OUTPUT "${TAVRIK_MAN_PAGE}"
  COMMAND "${CMAKE_COMMAND}" "-DIN=${TAVRIK_PACKAGING_DIR}/tavrik.1"
          "-DOUT=${TAVRIK_MAN_PAGE}" "-DVERSION=${TAVRIK_VERSION}" "-DDOCDIR=."
          -DPLATFORM=windows -P "${TAVRIK_PACKAGING_DIR}/man_page.cmake"
  DEPENDS "${TAVRIK_PACKAGING_DIR}/tavrik.1" "${TAVRIK_PACKAGING_DIR}/man_page.cmake"
  COMMENT "Writing the Windows manual page packaging/tavrik.1"
  VERBATIM)

set(TAVRIK_MANUAL_HTML "${CMAKE_BINARY_DIR}/packaging/tavrik.html")
# mandoc first: groff's HTML puts a space between Chinese characters.
find_program(TAVRIK_MANDOC mandoc)
find_program(TAVRIK_GROFF groff)
if(TAVRIK_MANDOC)
  set(TAVRIK_MANUAL_COMMAND "${TAVRIK_MANDOC}" -man -Thtml)
elseif(TAVRIK_GROFF)
  set(TAVRIK_MANUAL_COMMAND "${TAVRIK_GROFF}" -man -Thtml)
endif()
if(TAVRIK_MANUAL_COMMAND)
  add_custom_command(
    OUTPUT "${TAVRIK_MANUAL_HTML}"
    COMMAND ${TAVRIK_MANUAL_COMMAND} "${TAVRIK_MAN_PAGE}"
            > "${TAVRIK_MANUAL_HTML}.tmp"
    COMMAND "${CMAKE_COMMAND}" -E rename "${TAVRIK_MANUAL_HTML}.tmp" "${TAVRIK_MANUAL_HTML}"
    DEPENDS "${TAVRIK_MAN_PAGE}"
    WORKING_DIRECTORY "${CMAKE_BINARY_DIR}/packaging"
    COMMENT "Making the manual's HTML page"
    VERBATIM)
  add_custom_target(tavrik_manual_html ALL DEPENDS "${TAVRIK_MANUAL_HTML}")
  install(FILES "${TAVRIK_MANUAL_HTML}" DESTINATION .)
else()
  # The program still builds; the package cannot be made without its manual.
  message(WARNING "Neither mandoc nor groff was found: the Windows package needs one "
                  "of them for its manual (apt-get install mandoc)")
  install(CODE "message(FATAL_ERROR \"The manual's HTML page needs mandoc or groff: \"
                                    \"install one and configure again\")")
endif()

# The zip.
set(CPACK_GENERATOR "ZIP")
set(CPACK_PACKAGE_NAME "tavrik")
set(CPACK_PACKAGE_VERSION "${TAVRIK_VERSION}")
set(CPACK_PACKAGE_VENDOR "the Tavrik developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "console catalogue of a library's books, paintings and videos")
set(CPACK_PACKAGE_FILE_NAME "tavrik-${TAVRIK_VERSION}-win64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
