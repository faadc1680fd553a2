# The per-user installer, farrowdeck-<version>-setup.exe in the Windows
# build's folder, made by Debian's makensis from cmake/windows-installer.nsi
# with the same files as the zip. Built with everything else when makensis
# is there (the test packages bring it).
find_program(FARROWDECK_MAKENSIS makensis)
if(NOT FARROWDECK_MAKENSIS)
  message(STATUS "makensis not found (Debian's nsis): the installer is not built")
  return()
endif()

set(FARROWDECK_INSTALLER ${CMAKE_BINARY_DIR}/farrowdeck-${PROJECT_VERSION}-setup.exe)
set(script ${PROJECT_SOURCE_DIR}/cmake/windows-installer.nsi)
foreach(part MAJOR MINOR PATCH TWEAK)
  set(number 0${PROJECT_VERSION_${part}})
  math(EXPR number "${number}")
  list(APPEND quad ${number})
endforeach()
list(JOIN quad . quad)
# The desktop program goes in when this build makes it.
set(desktop $<TARGET_EXISTS:farrowdeck>)
# The installer's and the uninstaller's icon: the program's own.
set(icon)
if(FARROWDECK_PROGRAM_ICO)
  set(icon -DICON=${FARROWDECK_PROGRAM_ICO})
endif()
# Written beside its name and renamed when complete, so a failed run
# leaves no installer that looks whole.
add_custom_command(
  OUTPUT ${FARROWDECK_INSTALLER}
  COMMAND ${FARROWDECK_MAKENSIS} -V2 -NOCD
          -DVERSION=${PROJECT_VERSION} -DVERSION_QUAD=${quad}
          -DAPP_DIR=${FARROWDECK_APP_DIR} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
          -DDESKTOP_PROGRAM=$<IF:${desktop},1,0> -DHELP_PAGE=${FARROWDECK_WINDOWS_HELP} ${icon}
          -DOUTFILE=${FARROWDECK_INSTALLER}.part ${script}
  COMMAND ${CMAKE_COMMAND} -E rename ${FARROWDECK_INSTALLER}.part ${FARROWDECK_INSTALLER}
  DEPENDS ${script} ${FARROWDECK_WINDOWS_HELP} ${PROJECT_SOURCE_DIR}/cmake/windows-readme.txt
          ${FARROWDECK_PROGRAM_ICO}
          farrowdeck-cli explorer_entry stub $<${desktop}:farrowdeck>
          ${FARROWDECK_APP_DIR}/${FARROWDECK_STUB_WINDOWS_RELATIVE} ${FARROWDECK_APP_DIR}/${FARROWDECK_STUB_LINUX_RELATIVE}
  COMMENT "Building the installer ${FARROWDECK_INSTALLER}"
  VERBATIM)
add_custom_target(installer ALL DEPENDS ${FARROWDECK_INSTALLER})
