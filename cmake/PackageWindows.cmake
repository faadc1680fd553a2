# The Windows build's zip, farrowdeck-<version>-windows-x64.zip (cpack in
# build/windows): the command line, the desktop program when the build has
# it, the Explorer entry's library, both stubs where it finds them, the
# quick start page and a short text on how to use them, laid out as the
# programs look for them beside themselves.
install(TARGETS farrowdeck-cli RUNTIME DESTINATION .)
if(TARGET farrowdeck)
  install(TARGETS farrowdeck RUNTIME DESTINATION .)
endif()
install(TARGETS explorer_entry LIBRARY DESTINATION .)
foreach(stub_path ${FARROWDECK_STUB_WINDOWS_RELATIVE} ${FARROWDECK_STUB_LINUX_RELATIVE})
  get_filename_component(stub_folder ${stub_path} DIRECTORY)
  install(DIRECTORY ${FARROWDECK_APP_DIR}/${stub_folder}/ DESTINATION ${stub_folder} USE_SOURCE_PERMISSIONS)
endforeach()
# The quick start's Windows sections (cmake/QuickStart.cmake).
set(FARROWDECK_WINDOWS_HELP ${FARROWDECK_APP_DIR}/help/Farrowdeck.htm)
add_custom_command(
  OUTPUT ${FARROWDECK_WINDOWS_HELP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${FARROWDECK_APP_DIR}/help
  COMMAND ${CMAKE_COMMAND} -DSYSTEM=windows -DIN=${PROJECT_SOURCE_DIR}/help/Farrowdeck.htm
          -DOUT=${FARROWDECK_WINDOWS_HELP} -P ${PROJECT_SOURCE_DIR}/cmake/QuickStart.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/help/Farrowdeck.htm ${PROJECT_SOURCE_DIR}/cmake/QuickStart.cmake
  COMMENT "Writing the help page"
  VERBATIM)
add_custom_target(help_page ALL DEPENDS ${FARROWDECK_WINDOWS_HELP})
install(FILES ${FARROWDECK_WINDOWS_HELP} DESTINATION help)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/windows-readme.txt DESTINATION . RENAME README.txt)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME farrowdeck)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME farrowdeck-${PROJECT_VERSION}-windows-x64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)

include(${CMAKE_CURRENT_LIST_DIR}/WindowsInstaller.cmake)
