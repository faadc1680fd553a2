# The Debian package: cpack -G DEB in the build folder. Its dependencies are
# worked out from the programs by dpkg-shlibdeps; xdg-utils opens the help
# page and the links.
set(CPACK_PACKAGE_NAME "farrowdeck")
set(CPACK_PACKAGE_VENDOR "Quorvane")
set(CPACK_PACKAGE_CONTACT "Quorvane <farrowdeck@quorvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn one file into a self-extracting set")
set(CPACK_PACKAGE_DESCRIPTION
    "Farrowdeck writes a file as a small self-extracting program followed by the file's bytes, optionally scrambled with a password and split into numbered part files of a chosen size. It has a desktop window, a command line (farrowdeck-cli) and right-click menu entries for the common file managers.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://quorvane.example/")
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-gtk-platformtheme")
# farrowdeck-cli pack --sign runs it; nothing else needs it.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "osslsigncode")
# Only our own programs: the stubs are stripped when built, and a stub for
# another system is no file this system's strip knows.
set(CPACK_STRIP_FILES "")
foreach(program IN LISTS fd_programs)
  list(APPEND CPACK_STRIP_FILES "${FARROWDECK_INSTALL_APPDIR}/${program}")
endforeach()
include(CPack)
