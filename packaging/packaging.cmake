# Install rules and the Debian package.
#
#   cmake --build <build>                <build>/packaging/tavrik.1, the manual
#                                        page, besides the program
#   cmake --install <build> --prefix P   P/bin/tavrik, P/share/man/man1/tavrik.1,
#                                        P/share/doc/tavrik/{README.md,
#                                        catalogue.txt,copyright}
#   cd <build> && cpack -G DEB           tavrik_<version>_<arch>.deb, installing
#                                        under /usr, with the man page and the
#                                        README gzipped as Debian wants
#
# packaging/check_install.sh checks both.
include(GNUInstallDirs)

if(PROJECT_VERSION)
  set(TAVRIK_VERSION "${PROJECT_VERSION}")
else()
  set(TAVRIK_VERSION "0.1.0")
endif()
set(TAVRIK_MAINTAINER "Tavrik developers <tavrik@example.org>" CACHE STRING
    "Maintainer field of the Debian package")

set(TAVRIK_PACKAGING_DIR "${CMAKE_CURRENT_LIST_DIR}")

install(TARGETS tavrik RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

# The manual page names the folder of the sample catalogue. Every build
# writes it into the build tree, naming the folder where an install under
# the configured prefix puts the catalogue, so that
# `man -l BUILD/packaging/tavrik.1` reads it before anything is installed.
# An install writes its own copy, for the prefix it installs under
# (cmake --install --prefix, or /usr inside the package).
set(TAVRIK_MAN_PAGE "${CMAKE_BINARY_DIR}/packaging/tavrik.1")
add_custom_command(
  OUTPUT "${TAVRIK_MAN_PAGE}"
  COMMAND "${CMAKE_COMMAND}" "-DIN=${TAVRIK_PACKAGING_DIR}/tavrik.1"
          "-DOUT=${TAVRIK_MAN_PAGE}" "-DVERSION=${TAVRIK_VERSION}"
          "-DDOCDIR=${CMAKE_INSTALL_FULL_DOCDIR}"
          -P "${TAVRIK_PACKAGING_DIR}/man_page.cmake"
  DEPENDS "${TAVRIK_PACKAGING_DIR}/tavrik.1" "${TAVRIK_PACKAGING_DIR}/man_page.cmake"
  COMMENT "Writing the manual page packaging/tavrik.1"
  VERBATIM)
add_custom_target(man_page ALL DEPENDS "${TAVRIK_MAN_PAGE}")

install(CODE "
  set(DOCDIR \"${CMAKE_INSTALL_DOCDIR}\")
  if(NOT IS_ABSOLUTE \"\${DOCDIR}\")
    set(DOCDIR \"\${CMAKE_INSTALL_PREFIX}/\${DOCDIR}\")
  endif()
  set(IN \"${TAVRIK_PACKAGING_DIR}/tavrik.1\")
  set(OUT \"${CMAKE_BINARY_DIR}/packaging/installed/tavrik.1\")
  set(VERSION \"${TAVRIK_VERSION}\")
  include(\"${TAVRIK_PACKAGING_DIR}/man_page.cmake\")
")
install(FILES "${CMAKE_BINARY_DIR}/packaging/installed/tavrik.1"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

# The README is the users' one; docs/DEVELOPING.md stays with the sources.
install(FILES "${PROJECT_SOURCE_DIR}/README.md"
              "${PROJECT_SOURCE_DIR}/examples/catalogue.txt"
              "${TAVRIK_PACKAGING_DIR}/copyright"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}")

# The Debian package.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "tavrik")
set(CPACK_PACKAGE_VERSION "${TAVRIK_VERSION}")
set(CPACK_PACKAGE_VENDOR "the Tavrik developers")
set(CPACK_PACKAGE_CONTACT "${TAVRIK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "console catalogue of a library's books, paintings and videos")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Tavrik keeps a small library's catalogue of books, paintings and videos\n"
  "in a plain GBK text file. It is an interactive console program with a\n"
  "Chinese dialogue: it loads the catalogue, adds, searches, sorts, pages\n"
  "through and deletes items, and saves the catalogue safely on exit.\n"
  "On a UTF-8 terminal the dialogue is converted to UTF-8.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
# Compresses the man page and the README in the staged tree, as Debian's
# policy asks; `cmake --install` leaves them as they are.
set(CPACK_PRE_BUILD_SCRIPTS "${TAVRIK_PACKAGING_DIR}/deb_compress.cmake")
set(CPACK_TAVRIK_MANDIR "${CMAKE_INSTALL_MANDIR}")
set(CPACK_TAVRIK_DOCDIR "${CMAKE_INSTALL_DOCDIR}")
include(CPack)

# Tests of the install tree, of the load progress in a pseudo-terminal and
# of the manual page's two platforms.
if(TAVRIK_TESTS)
  add_test(NAME packaging.install
           COMMAND bash "${TAVRIK_PACKAGING_DIR}/check_install.sh" --no-deb
                   "${CMAKE_BINARY_DIR}")
  set_tests_properties(packaging.install PROPERTIES LABELS "packaging")
  add_test(NAME packaging.progress_pty
           COMMAND Python3::Interpreter
                   "${PROJECT_SOURCE_DIR}/tests/dialogues/progress_pty.py"
                   --program $<TARGET_FILE:tavrik>)
  set_tests_properties(packaging.progress_pty PROPERTIES
                       LABELS "packaging;slow" TIMEOUT 600)
  # Each platform's manual page, made from the one source (man_page.cmake).
  add_test(NAME packaging.man_page_platforms
           COMMAND Python3::Interpreter "${TAVRIK_PACKAGING_DIR}/check_man_page.py"
                   --cmake "${CMAKE_COMMAND}")
  set_tests_properties(packaging.man_page_platforms PROPERTIES LABELS "packaging")
endif()
