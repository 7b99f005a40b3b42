# quelvo_library(<target> [DEPS <targets...>] [PRIVATE_DEPS <targets...>])
# A static library of every .cpp in the calling folder; headers are included as
# "<area>/<file>.h" from the source root.
function(quelvo_library target)
  cmake_parse_arguments(Q "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  if(Q_DEPS)
    target_link_libraries(${target} PUBLIC ${Q_DEPS})
  endif()
  if(Q_PRIVATE_DEPS)
    target_link_libraries(${target} PRIVATE ${Q_PRIVATE_DEPS})
  endif()
endfunction()

# quelvo_tests(<prefix> LIBS <targets...>)
# One test executable per *_test.cpp in the calling folder, so that one area's
# tests build and run on their own.
function(quelvo_tests prefix)
  cmake_parse_arguments(Q "" "" "LIBS;SUPPORT" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  foreach(t ${tests})
    get_filename_component(name ${t} NAME_WE)
    set(exe ${prefix}_${name})
    add_executable(${exe} ${t} ${Q_SUPPORT})
    target_link_libraries(${exe} PRIVATE ${Q_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR})
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "QUELVO_SOURCE_DIR=${PROJECT_SOURCE_DIR};QUELVO_BINARY_DIR=${PROJECT_BINARY_DIR}")
  endforeach()
endfunction()
