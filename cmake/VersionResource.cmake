# farrowdeck_version_resource(TARGET DESCRIPTION)
#
# Gives a Windows program or library (an executable, or a SHARED or MODULE
# library) the version resource of cmake/VersionInfo.rc.in: product name
# "Farrowdeck", the project's version, DESCRIPTION as its file description,
# and its own file name. A target that has resources of its own (a manifest,
# an icon) adds its .rc beside this one; the version resource is id 1 of
# type VERSIONINFO, which nothing else uses.
function(farrowdeck_version_resource target description)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
    set(FD_RC_FILETYPE 2)  # VFT_DLL
  else()
    set(FD_RC_FILETYPE 1)  # VFT_APP
  endif()
  # "1.7" has no patch number: the numeric version counts it as 0.
  foreach(part MAJOR MINOR PATCH)
    set(number 0${PROJECT_VERSION_${part}})
    math(EXPR FD_RC_${part} "${number}")
  endforeach()
  set(FD_RC_DESCRIPTION "${description}")
  set(FD_RC_TARGET ${target})
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/version-resources)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/VersionInfo.rc.in ${folder}/${target}.rc.in @ONLY)
  file(GENERATE OUTPUT ${folder}/${target}.rc INPUT ${folder}/${target}.rc.in)
  target_sources(${target} PRIVATE ${folder}/${target}.rc)
endfunction()
