# Writes the manual page: packaging/tavrik.1 with @VERSION@ and @DOCDIR@
# (the folder of the sample catalogue) filled in.
#
#   cmake -DIN=tavrik.1 -DOUT=PAGE -DVERSION=V -DDOCDIR=FOLDER -P man_page.cmake
foreach(name IN ITEMS IN OUT VERSION DOCDIR)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "man_page.cmake: ${name} is not given")
  endif()
endforeach()
configure_file("${IN}" "${OUT}" @ONLY)
