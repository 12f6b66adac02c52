# Who may include whom, as docs/layering.txt writes it down (scripts/check-layering.sh checks the
# same list in CI). Every folder's headers are seen through a directory of its own in the build
# tree, layers/<folder>/<folder>, so that zw_layer gives a target exactly its own folder and the
# folders it may include: an include of any other folder's header does not compile.
set(zw_layering_file ${PROJECT_SOURCE_DIR}/docs/layering.txt)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${zw_layering_file})
file(STRINGS ${zw_layering_file} zw_layering_lines REGEX "^[a-z]+:")
foreach(line IN LISTS zw_layering_lines)
  string(REGEX MATCH "^([a-z]+):(.*)$" matched "${line}")
  set(folder ${CMAKE_MATCH_1})
  string(STRIP "${CMAKE_MATCH_2}" lower)
  string(REGEX REPLACE "[ \t]+" ";" lower "${lower}")
  set(ZW_LAYER_${folder} "${lower}" CACHE INTERNAL "")
  set(ZW_LAYER_${folder}_DEFINED TRUE CACHE INTERNAL "")
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/layers/${folder})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${PROJECT_BINARY_DIR}/layers/${folder}/${folder} SYMBOLIC)
endforeach()

# zw_layer(<target> <folder>): the target's sources live in <folder>.
function(zw_layer target folder)
  if(NOT ZW_LAYER_${folder}_DEFINED)
    message(FATAL_ERROR "docs/layering.txt has no line for the folder ${folder}")
  endif()
  set(directories ${PROJECT_BINARY_DIR}/layers/${folder})
  foreach(lower IN LISTS ZW_LAYER_${folder})
    if(lower STREQUAL "*")
      list(APPEND directories ${PROJECT_SOURCE_DIR})
    else()
      list(APPEND directories ${PROJECT_BINARY_DIR}/layers/${lower})
    endif()
  endforeach()
  target_include_directories(${target} PRIVATE ${directories})
endfunction()
