# cmake -DSYSTEM=linux|windows -DIN=page.htm -DOUT=page.htm -P QuickStart.cmake
# The quick start for one system: help/Farrowdeck.htm holds the text both
# systems share once, and each system's own between "<!-- linux: -->" and
# "<!-- :linux -->" (or the same with windows), each marker on a line of its
# own. The chosen system's sections stay (without their markers), the
# other's go. Written beside OUT and renamed, so OUT is whole or absent.
cmake_minimum_required(VERSION 3.25)
if(NOT SYSTEM MATCHES "^(linux|windows)$")
  message(FATAL_ERROR "QuickStart.cmake: SYSTEM is linux or windows, not '${SYSTEM}'")
endif()
file(READ "${IN}" page)
foreach(section linux windows)
  # Markers only count at the start of a line of their own.
  set(open "\n<!-- ${section}: -->\n")
  set(close "\n<!-- :${section} -->\n")
  string(LENGTH "${open}" open_length)
  string(LENGTH "${close}" close_length)
  while(TRUE)
    string(FIND "${page}" "${open}" at)
    if(at EQUAL -1)
      break()
    endif()
    string(SUBSTRING "${page}" 0 ${at} before)
    math(EXPR inside_at "${at} + ${open_length}")
    string(SUBSTRING "${page}" ${inside_at} -1 rest)
    string(FIND "${rest}" "${close}" end)
    if(end EQUAL -1)
      message(FATAL_ERROR "QuickStart.cmake: ${IN}: a ${section} section has no end")
    endif()
    string(SUBSTRING "${rest}" 0 ${end} inside)
    # A section within another is a section whose end went missing.
    if(inside MATCHES "<!-- *:?(linux|windows):? *-->")
      message(FATAL_ERROR "QuickStart.cmake: ${IN}: a ${section} section holds a marker: ${CMAKE_MATCH_0}")
    endif()
    math(EXPR after_at "${end} + ${close_length}")
    string(SUBSTRING "${rest}" ${after_at} -1 after)
    if(section STREQUAL SYSTEM)
      set(page "${before}\n${inside}\n${after}")
    else()
      set(page "${before}\n${after}")
    endif()
  endwhile()
endforeach()
# A marker left over (nested, misspelt, not on its own line) would show
# the other system's text or hide this one's.
if(page MATCHES "<!-- *:?(linux|windows):? *-->")
  message(FATAL_ERROR "QuickStart.cmake: ${IN}: a section marker is out of place: ${CMAKE_MATCH_0}")
endif()
file(WRITE "${OUT}.part" "${page}")
file(RENAME "${OUT}.part" "${OUT}")
