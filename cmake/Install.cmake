# Installation (cmake --install, and the Debian package built from it).
# The programs keep the layout they run from in the build: the window
# program, the command line and the registrar in one folder with stubW/ (and
# stubL/ where it is built) and help/ beside them, found from the program's
# own path. bin/ holds links to them.
include(GNUInstallDirs)

# Relative, so that the bin/ links and the package work under any prefix.
set(FARROWDECK_INSTALL_APPDIR "lib/farrowdeck" CACHE STRING
    "Folder under the prefix for the programs, their stubs and help")

set(fd_programs farrowdeck-cli farrowdeck-shellext)
if(FARROWDECK_BUILD_GUI)
  list(PREPEND fd_programs farrowdeck)
endif()
install(TARGETS ${fd_programs} RUNTIME DESTINATION ${FARROWDECK_INSTALL_APPDIR})
# Every stub folder the build makes, whole: the stub programs are built by
# custom commands, not as targets.
foreach(stub_path ${FARROWDECK_STUB_WINDOWS_RELATIVE} ${FARROWDECK_STUB_LINUX_RELATIVE})
  get_filename_component(stub_folder ${stub_path} DIRECTORY)
  install(DIRECTORY ${FARROWDECK_APP_DIR}/${stub_folder}/ DESTINATION ${FARROWDECK_INSTALL_APPDIR}/${stub_folder}
          USE_SOURCE_PERMISSIONS OPTIONAL)
endforeach()
install(DIRECTORY ${FARROWDECK_APP_DIR}/help/ DESTINATION ${FARROWDECK_INSTALL_APPDIR}/help)

# bin/ links, relative so that the tree can move (a DESTDIR, a package).
file(RELATIVE_PATH fd_bin_to_app "/${CMAKE_INSTALL_BINDIR}" "/${FARROWDECK_INSTALL_APPDIR}")
foreach(program IN ITEMS farrowdeck farrowdeck-cli)
  if(program STREQUAL "farrowdeck" AND NOT FARROWDECK_BUILD_GUI)
    continue()
  endif()
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(REMOVE \"\${link}\")
    file(CREATE_LINK \"${fd_bin_to_app}/${program}\" \"\${link}\" SYMBOLIC)
    message(STATUS \"Installing: \${link} -> ${fd_bin_to_app}/${program}\")")
endforeach()

# The desktop's view of the program.
set(fd_desktop ${PROJECT_SOURCE_DIR}/desktop)
if(FARROWDECK_BUILD_GUI)
  install(FILES ${fd_desktop}/farrowdeck.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  configure_file(${fd_desktop}/example.quorvane.Farrowdeck.metainfo.xml.in
                 ${CMAKE_BINARY_DIR}/desktop/example.quorvane.Farrowdeck.metainfo.xml @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/desktop/example.quorvane.Farrowdeck.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(DIRECTORY ${FARROWDECK_ICONS_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
endif()
# The man pages, compressed as Debian policy asks (-9, and -n so that the
# same page gives the same bytes); man reads them so everywhere.
find_program(FARROWDECK_GZIP gzip REQUIRED)
set(fd_man_pages)
foreach(page farrowdeck farrowdeck-cli)
  configure_file(${fd_desktop}/${page}.1.in ${CMAKE_BINARY_DIR}/desktop/${page}.1 @ONLY)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/desktop/${page}.1.gz
    COMMAND ${FARROWDECK_GZIP} -9nkf ${CMAKE_BINARY_DIR}/desktop/${page}.1
    DEPENDS ${CMAKE_BINARY_DIR}/desktop/${page}.1
    COMMENT "Compressing the man page ${page}.1"
    VERBATIM)
  list(APPEND fd_man_pages ${CMAKE_BINARY_DIR}/desktop/${page}.1.gz)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${fd_man_pages})
install(FILES ${fd_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${fd_desktop}/farrowdeck-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME farrowdeck-cli)
