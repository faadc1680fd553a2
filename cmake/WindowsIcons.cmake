# The icon files of the Windows programs: farrowdeck.ico for the desktop
# program (and so its shortcut, its uninstall entry and the Explorer verb),
# the installer and the uninstaller, and stub.ico for the Windows stub, whose
# every byte counts towards the smallest split size and which therefore
# carries only the sizes a set's file shows at (16, 32, 48).
#
# They are rendered from the program's picture by render_icons (app/), a Qt
# host tool, so a build with the desktop program makes them; the Windows
# programs' build beside it, which has no Qt, is given the folder they lie
# in. A Windows build with neither gives its programs no icon.
set(FARROWDECK_WINDOWS_ICONS_DIR "" CACHE PATH
    "The folder with farrowdeck.ico and stub.ico for the Windows programs (rendered by this build when empty and it has Qt)")
set(FARROWDECK_WINDOWS_ICONS_TARGET "")
if(FARROWDECK_WINDOWS_ICONS_DIR)
  set(icons ${FARROWDECK_WINDOWS_ICONS_DIR})
elseif(FARROWDECK_BUILD_GUI AND NOT WIN32)
  set(icons ${CMAKE_BINARY_DIR}/icons/windows)
  # Made by app/CMakeLists.txt.
  set(FARROWDECK_WINDOWS_ICONS_TARGET windows_icons)
else()
  message(STATUS "No icons for the Windows programs (FARROWDECK_WINDOWS_ICONS_DIR is empty and this build has no Qt)")
  set(icons "")
endif()
if(icons)
  set(FARROWDECK_WINDOWS_ICONS ${icons})
  set(FARROWDECK_PROGRAM_ICO ${icons}/farrowdeck.ico)
  set(FARROWDECK_STUB_ICO ${icons}/stub.ico)
  set(FARROWDECK_PROGRAM_ICO_SIZES 16 20 24 32 40 48 64 256)
  set(FARROWDECK_STUB_ICO_SIZES 16 32 48)
else()
  set(FARROWDECK_WINDOWS_ICONS "")
  set(FARROWDECK_PROGRAM_ICO "")
  set(FARROWDECK_STUB_ICO "")
endif()
# windres's line for an .rc file: the icon group, resource ID 1 (the one
# that the programs' windows load and that the shell shows first).
function(farrowdeck_icon_resource out ico)
  if(ico)
    set(${out} "1 ICON \"${ico}\"" PARENT_SCOPE)
  else()
    set(${out} "// no icon in this build" PARENT_SCOPE)
  endif()
endfunction()
