# The layer check on small trees made here: each case is a tree and what the
# check must say of it ("" when it must pass).
#   cmake -DQUELVO_LAYERS_SCRIPT=<cmake/Layers.cmake> -DQUELVO_WORK_DIR=<dir>
#         -DQUELVO_CASES=includes|links -P layers_test.cmake
cmake_minimum_required(VERSION 3.25)

set(failed "")

# Writes the files of a tree: pairs of path and text.
function(write_tree tree)
  file(REMOVE_RECURSE "${tree}")
  set(args ${ARGN})
  while(args)
    list(POP_FRONT args path text)
    file(WRITE "${tree}/${path}" "${text}\n")
  endwhile()
endfunction()

function(expect name rc out expected)
  if(expected STREQUAL "")
    if(NOT rc EQUAL 0)
      set(failed "${failed}\n${name}: the check refused a sound tree:\n${out}" PARENT_SCOPE)
    endif()
  elseif(rc EQUAL 0 OR NOT out MATCHES "${expected}")
    set(failed "${failed}\n${name}: expected \"${expected}\", the check said (${rc}):\n${out}" PARENT_SCOPE)
  endif()
endfunction()

# An include case: the fault it catches is named by its expected message.
function(includes name expected)
  set(tree "${QUELVO_WORK_DIR}/includes/${name}")
  write_tree("${tree}" ${ARGN})
  execute_process(COMMAND ${CMAKE_COMMAND} "-DQUELVO_SOURCE_DIR=${tree}" -P "${QUELVO_LAYERS_SCRIPT}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  expect(${name} "${rc}" "${out}" "${expected}")
  set(failed "${failed}" PARENT_SCOPE)
endfunction()

# A link case: "folder:target:kind:links" entries, one library each, in a
# project that runs the link check once they are all made.
function(links name expected)
  set(tree "${QUELVO_WORK_DIR}/links/${name}")
  set(files "")
  set(top "cmake_minimum_required(VERSION 3.25)\nproject(layers C)\ninclude(\"${QUELVO_LAYERS_SCRIPT}\")\n")
  foreach(lib IN LISTS ARGN)
    string(REPLACE ":" ";" parts "${lib}")
    list(GET parts 0 folder)
    list(GET parts 1 target)
    list(GET parts 2 kind)
    set(deps "")
    list(LENGTH parts n)
    if(n GREATER 3)
      list(GET parts 3 deps)
    endif()
    string(REPLACE "," " " deps "${deps}")
    if(kind STREQUAL "INTERFACE")
      set(body "add_library(${target} INTERFACE)\ntarget_link_libraries(${target} INTERFACE ${deps})")
    else()
      set(body "add_library(${target} STATIC lib.c)\ntarget_link_libraries(${target} ${kind} ${deps})")
    endif()
    list(APPEND files "${folder}/CMakeLists.txt" "${body}" "${folder}/lib.c" "/* empty */")
    string(APPEND top "add_subdirectory(${folder})\n")
  endforeach()
  string(APPEND top "quelvo_check_layer_links(\"\${PROJECT_SOURCE_DIR}\")\n")
  write_tree("${tree}" "CMakeLists.txt" "${top}" ${files})
  execute_process(COMMAND ${CMAKE_COMMAND} -S "${tree}" -B "${tree}/build"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  expect(${name} "${rc}" "${out}" "${expected}")
  set(failed "${failed}" PARENT_SCOPE)
endfunction()

if(QUELVO_CASES STREQUAL "includes")
  includes(sound_stack ""
    "kernel/a.cpp" "#include \"kernel/a.h\"\n#include \"data003/array.h\"\n#include \"core/value.h\""
    "data003/array.h" "#include \"core/value.h\""
    "core/value.h" "#include \"platform/runtime/runtime_error.h\"\n#include \"platform/base/date.h\""
    "platform/tables/t.h" "#include \"platform/base/date.h\"")
  includes(kernel_uses_posting "kernel/a.cpp includes posting/p.h: layer kernel may not use posting"
    "kernel/a.cpp" "#include \"posting/p.h\"")
  includes(class_library_uses_kernel "data003/array.h includes kernel/cursor/micursor.h: layer data003 may not use kernel"
    "data003/array.h" "  #  include \"kernel/cursor/micursor.h\"  // the work cursor")
  includes(base_uses_runtime "layer platform/base may not use platform"
    "platform/base/text.h" "#include \"platform/runtime/run_context.h\"")
  includes(core_uses_kernel "layer core may not use kernel"
    "core/value.h" "#include \"kernel/text/texts.h\"")
  includes(posting_uses_repair "posting/pstock2015.cpp includes repair/frame.h: layer posting may not use repair"
    "posting/pstock2015.cpp" "#include \"repair/frame.h\"")
  includes(posting_uses_the_repair_loop "posting/p.cpp includes repair/repair_loop.h"
    "posting/p.cpp" "#include \"repair/repair_loop.h\"")
  includes(frame_in_its_folder ""
    "posting/p.cpp" "#include \"repair/frame/frame.h\""
    "repair/frame/frame.h" "#include \"kernel/value.h\"")
  includes(frame_uses_posting "layer repair/frame may not use posting"
    "repair/frame/frame.cpp" "#include \"posting/posting.h\"")
  includes(grid_menu_above_the_kernel ""
    "data003/gridmenu/gridmenu.cpp" "#include \"kernel/panel/gridexport.h\"\n#include \"data003/array.h\""
    "kernel/forms/grid.cpp" "#include \"data003/array.h\"\n#include \"platform/ui/menu_modules.h\"")
  includes(kernel_uses_the_grid_menu "kernel/forms/grid.cpp includes data003/gridmenu/gridmenu.h: layer kernel may not use data003/gridmenu"
    "kernel/forms/grid.cpp" "#include \"data003/gridmenu/gridmenu.h\"")
  includes(class_library_uses_the_grid_menu "layer data003 may not use data003/gridmenu"
    "data003/treeview.cpp" "#include \"data003/gridmenu/gridmenu.h\"")
  includes(circle_within_a_layer "folders in a circle: platform/a includes platform/b"
    "platform/a/a.h" "#include \"platform/b/b.h\""
    "platform/b/b.h" "#include \"platform/a/a.h\"")
  includes(kernel_concerns_stacked ""
    "kernel/forms/grid.cpp" "#include \"kernel/cursor/micursor.h\"\n#include \"kernel/forms/grid.h\""
    "kernel/panel/gridexport.cpp" "#include \"kernel/forms/grid.h\"\n#include \"kernel/export/xexport.h\""
    "kernel/export/xexport.cpp" "#include \"kernel/cursor/micursor.h\"")
  includes(kernel_concerns_in_a_circle "folders in a circle: kernel/(cursor|forms) includes kernel/(forms|cursor)"
    "kernel/cursor/micursor.cpp" "#include \"kernel/forms/grid.h\""
    "kernel/forms/grid.cpp" "#include \"kernel/cursor/micursor.h\"")
  includes(climbing_out_of_the_folder "kernel/cursor/a.cpp includes posting/p.h: layer kernel may not use posting"
    "kernel/cursor/a.cpp" "#include \"../../posting/p.h\"")
  includes(climbing_within_the_layer ""
    "kernel/forms/a.cpp" "#include \"../cursor/micursor.h\"\n#include \"./a.h\"")
  includes(outside_the_layers ""
    "tests/kernel/a_test.cpp" "#include \"app/main.h\"\n#include \"repair/repair_loop.h\""
    "kernel/a.cpp" "#include <posting/p.h>\n// #include \"posting/p.h\"")
elseif(QUELVO_CASES STREQUAL "links")
  links(sound_stack ""
    "platform/base:quelvo_base:INTERFACE:"
    "core:quelvo_core:PUBLIC:quelvo_base"
    "kernel:quelvo_kernel:PUBLIC:quelvo_core")
  links(kernel_links_posting "quelvo_kernel links quelvo_posting: layer kernel may not use posting"
    "kernel:quelvo_kernel:PRIVATE:quelvo_posting"
    "posting:quelvo_posting:INTERFACE:")
  links(interface_link_upward "quelvo_core links quelvo_kernel"
    "core:quelvo_core:INTERFACE:quelvo_kernel"
    "kernel:quelvo_kernel:INTERFACE:")
  links(posting_links_repair "quelvo_posting links quelvo_repair: layer posting may not use repair"
    "posting:quelvo_posting:PUBLIC:quelvo_repair"
    "repair:quelvo_repair:PUBLIC:quelvo_posting")
  links(frame_below_posting ""
    "repair/frame:quelvo_frame:INTERFACE:"
    "posting:quelvo_posting:PUBLIC:quelvo_frame"
    "repair:quelvo_repair:PUBLIC:quelvo_posting,quelvo_frame")
  links(grid_menu_above_the_kernel ""
    "data003:quelvo_data003:INTERFACE:"
    "kernel:quelvo_kernel:PUBLIC:quelvo_data003"
    "data003/gridmenu:quelvo_gridmenu:PUBLIC:quelvo_kernel")
  links(kernel_links_the_grid_menu "quelvo_kernel links quelvo_gridmenu: layer kernel may not use data003/gridmenu"
    "kernel:quelvo_kernel:PUBLIC:quelvo_gridmenu"
    "data003/gridmenu:quelvo_gridmenu:PUBLIC:quelvo_kernel")
  links(kernel_concerns_in_a_circle "libraries in a circle: quelvo_kernel_(cursor|forms) links quelvo_kernel_(forms|cursor)"
    "kernel/cursor:quelvo_kernel_cursor:PUBLIC:quelvo_kernel_forms"
    "kernel/forms:quelvo_kernel_forms:PUBLIC:quelvo_kernel_cursor")
  links(circle_within_a_layer "libraries in a circle: quelvo_a links quelvo_b"
    "platform/a:quelvo_a:PUBLIC:quelvo_b"
    "platform/b:quelvo_b:PUBLIC:quelvo_a")
else()
  message(FATAL_ERROR "QUELVO_CASES must be includes or links")
endif()

if(failed)
  message(FATAL_ERROR "${failed}")
endif()
