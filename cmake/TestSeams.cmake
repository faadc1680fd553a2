# The test seams (FARROWDECK_TEST_SEAMS): hooks that let a test make a
# commit's rename fail, watch or stop a commit after a step, or force the
# portable path of a primitive. The libraries and programs that ship are
# built without them; farrowdeck_seams_variant(<library>) builds a library
# once more, from the same sources, with them, as <library>_seams, linked
# to the seams variants of the libraries it links (which must be made
# first). Tests that use a seam link the variants.

function(farrowdeck_seams_variant target)
  set(variant ${target}_seams)
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  set(absolute)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} OUTPUT_VARIABLE path)
    list(APPEND absolute ${path})
  endforeach()
  add_library(${variant} STATIC ${absolute})
  target_compile_definitions(${variant} PUBLIC FARROWDECK_TEST_SEAMS)
  foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES COMPILE_DEFINITIONS
                   INTERFACE_COMPILE_DEFINITIONS COMPILE_OPTIONS INTERFACE_COMPILE_OPTIONS)
    get_target_property(value ${target} ${property})
    if(value)
      set_property(TARGET ${variant} APPEND PROPERTY ${property} ${value})
    endif()
  endforeach()
  foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(libraries ${target} ${property})
    if(NOT libraries)
      continue()
    endif()
    set(mapped)
    foreach(library IN LISTS libraries)
      if(TARGET ${library}_seams)
        list(APPEND mapped ${library}_seams)
      else()
        list(APPEND mapped ${library})
      endif()
    endforeach()
    set_property(TARGET ${variant} APPEND PROPERTY ${property} ${mapped})
  endforeach()
endfunction()
