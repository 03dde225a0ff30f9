# An imported target for a header-only library of the host: host_headers(
# TARGET folder-under-/usr/include). The folder is linked into a directory
# of the build that holds nothing else, so the target's include path adds
# that library alone.
function(host_headers target folder)
  if(TARGET ${target})
    return()
  endif()
  set(stage ${CMAKE_BINARY_DIR}/host-headers/${folder})
  if(NOT EXISTS /usr/include/${folder})
    message(FATAL_ERROR "/usr/include/${folder} is missing: install the host's package of ${target}")
  endif()
  file(MAKE_DIRECTORY ${stage})
  file(CREATE_LINK /usr/include/${folder} ${stage}/${folder} SYMBOLIC)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${stage})
endfunction()
