# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the staged files of the Debian
# package, before they are packed: adds what Debian asks of a package and
# a plain installation does not need.
set(fd_root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(fd_doc "${fd_root}/share/doc/${CPACK_PACKAGE_NAME}")
file(MAKE_DIRECTORY "${fd_doc}" "${fd_root}/share/lintian/overrides")
file(COPY_FILE "${CPACK_FARROWDECK_DEBIAN_DIR}/copyright" "${fd_doc}/copyright")
file(COPY_FILE "${CPACK_FARROWDECK_DEBIAN_DIR}/lintian-overrides"
     "${fd_root}/share/lintian/overrides/${CPACK_PACKAGE_NAME}")
# Compressed as policy asks: best compression, and no name or time stamp,
# so that the same changelog gives the same bytes.
execute_process(COMMAND "${CPACK_FARROWDECK_GZIP}" -9n -c "${CPACK_FARROWDECK_DEBIAN_DIR}/changelog"
                OUTPUT_FILE "${fd_doc}/changelog.Debian.gz"
                RESULT_VARIABLE fd_gzip_status)
if(NOT fd_gzip_status EQUAL 0)
  message(FATAL_ERROR "gzip of the Debian changelog failed: ${fd_gzip_status}")
endif()
# Files as policy wants them, whatever the umask of the build.
file(CHMOD "${fd_doc}/copyright" "${fd_doc}/changelog.Debian.gz"
     "${fd_root}/share/lintian/overrides/${CPACK_PACKAGE_NAME}"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# Our programs lose the compiler's version note, as Debian's own packages
# do (CPack's strip keeps it). The stubs are left exactly as built.
foreach(program IN LISTS CPACK_FARROWDECK_PROGRAMS)
  execute_process(COMMAND "${CPACK_FARROWDECK_OBJCOPY}" --remove-section=.comment "${fd_root}/${program}"
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
