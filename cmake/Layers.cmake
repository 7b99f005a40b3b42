# The layers of the program, bottom to top. A folder belongs to the longest
# entry that begins its path (by whole folder names), so "platform" holds
# every platform/* folder but platform/base, repair/frame, the procedure
# frame, is its own layer below posting, and data003/gridmenu, the grid
# shortcut menu that runs the kernel's grid export, its own layer above the
# kernel (whose grid header finds it by name at run time). A library may link, and a folder's
# files may include, only its own layer and those below; within a layer,
# folders and libraries may not use each other in a circle. There are no
# exceptions.
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

set(QUELVO_LAYERS
  platform/base
  platform
  core
  data003
  kernel
  data003/gridmenu
  repair/frame
  posting
  repair
  einvoice
  app)

set(QUELVO_LAYERS_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

# The index in QUELVO_LAYERS of a path relative to the source root, -1 when
# it lies in no layer.
function(quelvo_layer_rank path out)
  set(best -1)
  set(bestLength -1)
  set(i 0)
  foreach(layer IN LISTS QUELVO_LAYERS)
    string(LENGTH "${layer}" n)
    if((path STREQUAL layer OR path MATCHES "^${layer}/") AND n GREATER bestLength)
      set(best ${i})
      set(bestLength ${n})
    endif()
    math(EXPR i "${i} + 1")
  endforeach()
  set(${out} ${best} PARENT_SCOPE)
endfunction()

# The edges ("a>b") of a graph that lie on a circle: nodes without an edge in
# or without an edge out are taken away until none is left to take.
function(quelvo_circles edges out)
  set(nodes "")
  foreach(e IN LISTS edges)
    string(REPLACE ">" ";" ab "${e}")
    list(APPEND nodes ${ab})
  endforeach()
  list(REMOVE_DUPLICATES nodes)
  while(TRUE)
    set(keep "")
    foreach(n IN LISTS nodes)
      set(hasIn FALSE)
      set(hasOut FALSE)
      foreach(e IN LISTS edges)
        string(REPLACE ">" ";" ab "${e}")
        list(GET ab 0 a)
        list(GET ab 1 b)
        if(a STREQUAL n)
          set(hasOut TRUE)
        endif()
        if(b STREQUAL n)
          set(hasIn TRUE)
        endif()
      endforeach()
      if(hasIn AND hasOut)
        list(APPEND keep ${n})
      endif()
    endforeach()
    set(kept "")
    foreach(e IN LISTS edges)
      string(REPLACE ">" ";" ab "${e}")
      list(GET ab 0 a)
      list(GET ab 1 b)
      if(a IN_LIST keep AND b IN_LIST keep)
        list(APPEND kept "${e}")
      endif()
    endforeach()
    if("${keep}" STREQUAL "${nodes}")
      break()
    endif()
    set(nodes ${keep})
    set(edges ${kept})
  endwhile()
  set(${out} ${edges} PARENT_SCOPE)
endfunction()

# The sources of the layered folders, relative to root; with
# CONFIGURE_DEPENDS a file added or removed runs the configure step again.
function(quelvo_layered_files root out)
  set(globs "")
  foreach(layer IN LISTS QUELVO_LAYERS)
    string(REGEX REPLACE "/.*" "" top "${layer}")
    list(APPEND globs "${root}/${top}/*.h" "${root}/${top}/*.cpp")
  endforeach()
  list(REMOVE_DUPLICATES globs)
  file(GLOB_RECURSE files ${ARGN} RELATIVE "${root}" ${globs})
  list(SORT files)
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# Every "#include "<path>"" of the layered folders under root: an include of
# a higher layer, or folders that include each other round a circle, fail.
function(quelvo_check_layer_includes root)
  set(errors "")
  set(edges "")
  quelvo_layered_files("${root}" files)
  foreach(file IN LISTS files)
    get_filename_component(folder "${file}" DIRECTORY)
    quelvo_layer_rank("${folder}" rank)
    if(rank LESS 0)
      continue()
    endif()
    file(STRINGS "${root}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" included "${line}")
      # A path that climbs out of the file's own folder is taken from there,
      # so that "../posting/p.h" counts as posting's.
      if(included MATCHES "^\\.\\.?/")
        get_filename_component(resolved "${root}/${folder}/${included}" ABSOLUTE)
        file(RELATIVE_PATH included "${root}" "${resolved}")
      endif()
      get_filename_component(target "${included}" DIRECTORY)
      quelvo_layer_rank("${target}" targetRank)
      if(targetRank LESS 0 OR target STREQUAL folder)
        continue()
      endif()
      if(targetRank GREATER rank)
        list(GET QUELVO_LAYERS ${rank} from)
        list(GET QUELVO_LAYERS ${targetRank} to)
        list(APPEND errors "${file} includes ${included}: layer ${from} may not use ${to}, which lies above it")
      endif()
      list(APPEND edges "${folder}>${target}")
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES edges)
  quelvo_circles("${edges}" circle)
  foreach(e IN LISTS circle)
    string(REPLACE ">" " includes " e "${e}")
    list(APPEND errors "folders in a circle: ${e}")
  endforeach()
  quelvo_layer_fail("${errors}")
endfunction()

# Every link between the libraries and programs of the layered folders (run
# once all of them are defined): a link to a higher layer, or libraries that
# link each other round a circle, fail.
function(quelvo_check_layer_links root)
  set(dirs "${root}")
  set(all "")
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t IN LISTS targets)
      get_target_property(type ${t} TYPE)
      if(NOT type MATCHES "LIBRARY$|^EXECUTABLE$")
        continue()
      endif()
      file(RELATIVE_PATH folder "${root}" "${dir}")
      quelvo_layer_rank("${folder}" rank)
      if(rank GREATER_EQUAL 0)
        list(APPEND all ${t})
        set(rank_${t} ${rank})
      endif()
    endforeach()
  endwhile()
  set(errors "")
  set(edges "")
  foreach(t IN LISTS all)
    set(links "")
    get_target_property(type ${t} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${t} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(usage ${t} INTERFACE_LINK_LIBRARIES)
    if(usage)
      list(APPEND links ${usage})
    endif()
    foreach(l IN LISTS links)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
      if(NOT l IN_LIST all OR l STREQUAL t)
        continue()
      endif()
      if(rank_${l} GREATER rank_${t})
        list(GET QUELVO_LAYERS ${rank_${t}} from)
        list(GET QUELVO_LAYERS ${rank_${l}} to)
        list(APPEND errors "${t} links ${l}: layer ${from} may not use ${to}, which lies above it")
      endif()
      list(APPEND edges "${t}>${l}")
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES edges)
  quelvo_circles("${edges}" circle)
  foreach(e IN LISTS circle)
    string(REPLACE ">" " links " e "${e}")
    list(APPEND errors "libraries in a circle: ${e}")
  endforeach()
  quelvo_layer_fail("${errors}")
endfunction()

# Both checks for this project: the links now, the includes at every build
# in which a source file of a layered folder has changed.
function(quelvo_add_layer_checks)
  quelvo_check_layer_links("${PROJECT_SOURCE_DIR}")
  quelvo_layered_files("${PROJECT_SOURCE_DIR}" files CONFIGURE_DEPENDS)
  list(TRANSFORM files PREPEND "${PROJECT_SOURCE_DIR}/")
  set(stamp "${PROJECT_BINARY_DIR}/layers.stamp")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND ${CMAKE_COMMAND} "-DQUELVO_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "-DQUELVO_STAMP=${stamp}"
            -P "${QUELVO_LAYERS_SCRIPT}"
    DEPENDS ${files} "${QUELVO_LAYERS_SCRIPT}"
    COMMENT "Checking that no folder includes a higher layer"
    VERBATIM)
  add_custom_target(quelvo_layers ALL DEPENDS "${stamp}")
endfunction()

function(quelvo_layer_fail errors)
  if(errors)
    list(REMOVE_DUPLICATES errors)
    list(JOIN errors "\n  " text)
    string(REPLACE ";" " > " order "${QUELVO_LAYERS}")
    message(FATAL_ERROR "Layers out of order (bottom to top: ${order}):\n  ${text}")
  endif()
endfunction()

# As a script (cmake -DQUELVO_SOURCE_DIR=<root> [-DQUELVO_STAMP=<file>] -P
# Layers.cmake): the include check of that tree, which the build runs
# whenever a source file changes.
if(CMAKE_SCRIPT_MODE_FILE AND CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  quelvo_check_layer_includes("${QUELVO_SOURCE_DIR}")
  if(QUELVO_STAMP)
    file(TOUCH "${QUELVO_STAMP}")
  endif()
endif()
