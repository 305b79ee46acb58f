# Helpers that keep each folder's CMakeLists.txt to a few lines.
#
# zv_library(NAME DIR <dir> [GUI] [DEPS <targets>...])
#   A static library of every .cpp/.c directly in <dir> (picked up when files
#   are added).  Without GUI the library is compiled with wxUSE_GUI=0 and links
#   only wx::base, so a stray GUI include fails to build.
function(zv_library name)
  cmake_parse_arguments(A "GUI" "DIR" "DEPS;EXCLUDE" ${ARGN})
  if(NOT A_DIR)
    set(A_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp ${A_DIR}/*.c)
  foreach(x ${A_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "${x}")
  endforeach()
  if(NOT srcs)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${A_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${A_DIR})
  if(A_GUI)
    target_link_libraries(${name} PUBLIC wx::gui ${A_DEPS})
  else()
    target_compile_definitions(${name} PRIVATE wxUSE_GUI=0)
    target_link_libraries(${name} PUBLIC wx::base ${A_DEPS})
  endif()
endfunction()

# How CTest starts a window test binary (label gui): through the display
# wrapper, which gets SIGTERM when CTest goes, however CTest ends (killed,
# cancelled); its trap then ends the test's process group and display,
# which would otherwise run on, orphaned, for as long as the test does.
set(ZV_OWN_DISPLAY setpriv --pdeathsig TERM ${PROJECT_SOURCE_DIR}/tests/common/run-on-own-display.sh)

# zv_test(NAME LABEL <unit|integration|gui> [threads] SOURCES <files> [LIBS <targets>] [TIMEOUT s])
#   One GoogleTest binary, registered with CTest as one test.  Names follow
#   <area>_<what>_test, the area being the folder under tests/.  The label
#   `threads` marks a test that runs code on more than one thread: `make
#   test-tsan` runs those.  The test runs in
#   its own build folder with APPDATA pointing at a fresh temporary folder.
function(zv_test name)
  # Both zv_test(<name> ...) and zv_test(NAME <name> ...) are accepted.
  if(name STREQUAL "NAME")
    list(POP_FRONT ARGN name)
  endif()
  cmake_parse_arguments(A "" "TIMEOUT" "LABEL;SOURCES;LIBS" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
  if(NOT A_LABEL)
    set(A_LABEL unit)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set(wd ${CMAKE_CURRENT_BINARY_DIR}/${name}.d)
  file(MAKE_DIRECTORY ${wd})
  if("gui" IN_LIST A_LABEL)
    # Each window test gets a display of its own: simulated keys go to the
    # window under the pointer, so two tests must never share a screen.
    add_test(NAME ${name} COMMAND ${ZV_OWN_DISPLAY} $<TARGET_FILE:${name}> WORKING_DIRECTORY ${wd})
  else()
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${wd})
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${A_LABEL}" TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "APPDATA=${wd}/appdata;ZV_SOURCE_DIR=${PROJECT_SOURCE_DIR};ZV_RUNTIME_DIR=${ZV_RUNTIME_DIR};ZV_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots")
endfunction()

# zv_bench(NAME SOURCES <files> [LIBS <targets>])
function(zv_bench name)
  if(name STREQUAL "NAME")
    list(POP_FRONT ARGN name)
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${ZV_RUNTIME_DIR})
  set_tests_properties(${name} PROPERTIES LABELS bench TIMEOUT 1800
    ENVIRONMENT "ZV_SOURCE_DIR=${PROJECT_SOURCE_DIR};ZV_RUNTIME_DIR=${ZV_RUNTIME_DIR}")
endfunction()

# zv_subdirs(): add every direct subfolder that has a CMakeLists.txt.  A
# build without windows (ZV_GUI off, as the sanitizer trees are) leaves out
# the folders whose binaries link the window library.
function(zv_subdirs)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT children)
  foreach(c ${children})
    get_filename_component(d ${c} DIRECTORY)
    if(NOT ZV_GUI)
      file(READ ${CMAKE_CURRENT_SOURCE_DIR}/${c} listing)
      if(listing MATCHES "zv_gui")
        continue()
      endif()
    endif()
    add_subdirectory(${d})
  endforeach()
endfunction()
