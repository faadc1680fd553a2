# The Debian package: cpack -G DEB in the build folder. Its dependencies are
# worked out from the programs by dpkg-shlibdeps; xdg-utils opens the help
# page and the links. What Debian asks of a package beyond the installed
# files (copyright, changelog, lintian's overrides) comes from
# cmake/debian/ and is added to the package only (DebianFiles.cmake).
set(CPACK_PACKAGE_NAME "farrowdeck")
set(CPACK_PACKAGE_VENDOR "Quorvane")
set(CPACK_PACKAGE_CONTACT "Quorvane <farrowdeck@quorvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn one file into a self-extracting set")
# Wrapped as Debian policy asks (CPack indents each line by one space).
set(CPACK_PACKAGE_DESCRIPTION
    "Farrowdeck writes a file as a small self-extracting program followed by\n"
    "the file's bytes, optionally scrambled with a password and split into\n"
    "numbered part files of a chosen size. The recipient runs the program,\n"
    "on Windows or on Linux, and gets the file back.\n"
    "\n"
    "It has a desktop window, a command line (farrowdeck-cli) and entries in\n"
    "the right-click menus of GNOME Files, Nemo, Caja, Thunar and Dolphin.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_HOMEPAGE_URL "https://quorvane.example/")
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The package's own revision: the version is the upstream one, 1 the first
# package of it (cmake/debian/changelog names the pair).
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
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

# The changelog's newest entry must be this version's package: a new
# version needs its entry written before it can be packaged.
set(fd_debian_dir ${PROJECT_SOURCE_DIR}/cmake/debian)
file(STRINGS ${fd_debian_dir}/changelog fd_changelog_top LIMIT_COUNT 1)
set(fd_package_version "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
if(NOT fd_changelog_top MATCHES "^farrowdeck \\(${fd_package_version}\\) ")
  message(FATAL_ERROR "cmake/debian/changelog starts with \"${fd_changelog_top}\"; "
                      "its newest entry must be for farrowdeck ${fd_package_version}")
endif()
find_program(FARROWDECK_GZIP gzip REQUIRED)
set(CPACK_FARROWDECK_DEBIAN_DIR ${fd_debian_dir})
set(CPACK_FARROWDECK_GZIP ${FARROWDECK_GZIP})
set(CPACK_FARROWDECK_OBJCOPY ${CMAKE_OBJCOPY})
set(CPACK_FARROWDECK_PROGRAMS ${CPACK_STRIP_FILES})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebianFiles.cmake)
include(CPack)
