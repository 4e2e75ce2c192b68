# Run by CPack after it has staged the install tree and before it builds the
# package. For the Debian package: the man page compressed with gzip -9n, as
# Debian's policy requires, and the README too, being over 4 kB. The sample
# catalogue stays as it is, so that the program can be started on it; the
# copyright file must not be compressed.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
foreach(file "${CPACK_TAVRIK_MANDIR}/man1/tavrik.1" "${CPACK_TAVRIK_DOCDIR}/README.md")
  if(NOT EXISTS "${root}/${file}")
    message(FATAL_ERROR "deb_compress: ${root}/${file} was not staged")
  endif()
  execute_process(COMMAND gzip -9n -f "${root}/${file}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "deb_compress: gzip ${root}/${file} failed (${rc})")
  endif()
endforeach()
