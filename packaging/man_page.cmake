# Writes the manual page of one platform: packaging/tavrik.1 with the other
# platform's lines left out and @VERSION@ and @DOCDIR@ (the folder of the
# sample catalogue) filled in.
#
#   cmake -DIN=tavrik.1 -DOUT=PAGE -DVERSION=V -DDOCDIR=FOLDER [-DPLATFORM=P] -P man_page.cmake
#
# PLATFORM is linux (the default: the manual page) or windows (the page
# that the Windows zip holds as HTML). In tavrik.1 the lines from one that
# says .\" {linux up to the next .\" } are Linux's alone, and those from
# .\" {windows up to it the Windows page's; the lines that mark them are in
# neither page.
foreach(name IN ITEMS IN OUT VERSION DOCDIR)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "man_page.cmake: ${name} is not given")
  endif()
endforeach()
if(NOT DEFINED PLATFORM)
  set(PLATFORM linux)
endif()
if(NOT PLATFORM MATCHES "^(linux|windows)$")
  message(FATAL_ERROR "man_page.cmake: PLATFORM is linux or windows, not ${PLATFORM}")
endif()

file(READ "${IN}" _tavrik_rest)
set(_tavrik_page "")
set(_tavrik_block "")  # the platform of the block the lines are in, if any
set(_tavrik_number 0)
while(NOT _tavrik_rest STREQUAL "")
  math(EXPR _tavrik_number "${_tavrik_number} + 1")
  string(FIND "${_tavrik_rest}" "\n" _tavrik_end)
  if(_tavrik_end EQUAL -1)
    set(_tavrik_line "${_tavrik_rest}")
    set(_tavrik_rest "")
    set(_tavrik_newline "")
  else()
    string(SUBSTRING "${_tavrik_rest}" 0 ${_tavrik_end} _tavrik_line)
    math(EXPR _tavrik_end "${_tavrik_end} + 1")
    string(SUBSTRING "${_tavrik_rest}" ${_tavrik_end} -1 _tavrik_rest)
    set(_tavrik_newline "\n")
  endif()
  if(_tavrik_line MATCHES "^\\.\\\\\" {(.*)$")
    if(NOT _tavrik_block STREQUAL "")
      message(FATAL_ERROR "${IN}:${_tavrik_number}: a block inside the ${_tavrik_block} block")
    endif()
    set(_tavrik_block "${CMAKE_MATCH_1}")
    if(NOT _tavrik_block MATCHES "^(linux|windows)$")
      message(FATAL_ERROR "${IN}:${_tavrik_number}: a block for ${_tavrik_block}, "
                          "not linux or windows")
    endif()
  elseif(_tavrik_line STREQUAL ".\\\" }")
    if(_tavrik_block STREQUAL "")
      message(FATAL_ERROR "${IN}:${_tavrik_number}: the end of no block")
    endif()
    set(_tavrik_block "")
  elseif(_tavrik_block STREQUAL "" OR _tavrik_block STREQUAL PLATFORM)
    string(APPEND _tavrik_page "${_tavrik_line}${_tavrik_newline}")
  endif()
endwhile()
if(NOT _tavrik_block STREQUAL "")
  message(FATAL_ERROR "${IN}: the ${_tavrik_block} block has no end")
endif()

string(CONFIGURE "${_tavrik_page}" _tavrik_page @ONLY)
# Written only when it changes, as configure_file writes.
file(WRITE "${OUT}.new" "${_tavrik_page}")
configure_file("${OUT}.new" "${OUT}" COPYONLY)
file(REMOVE "${OUT}.new")
