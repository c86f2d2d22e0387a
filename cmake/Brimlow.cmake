# brimlow_add_library(<target> <folder> [DEPS ...])
# One static library per source folder, the whole folder; new files are picked up without
# editing CMake.
function(brimlow_add_library target folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.qrc)
  if(NOT sources)
    # A folder whose types have not landed yet: keep the target so dependents link.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    return()
  endif()
  file(GLOB headers CONFIGURE_DEPENDS ${folder}/*.h)
  add_library(${target} STATIC ${sources} ${headers})
  set_target_properties(${target} PROPERTIES AUTOMOC ON AUTORCC ON)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# brimlow_add_test(<name> <folder> [XVFB] [DEPS ...])
# One test program per tests/ folder. XVFB programs start their own X server.
function(brimlow_add_test name folder)
  cmake_parse_arguments(ARG "XVFB" "TIMEOUT" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.h)
  add_executable(${name} ${sources})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  if(ARG_XVFB)
    target_link_libraries(${name} PRIVATE brimlow_test_main_xvfb ${ARG_DEPS})
  else()
    target_link_libraries(${name} PRIVATE brimlow_test_main ${ARG_DEPS})
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_property(GLOBAL APPEND PROPERTY BRIMLOW_TEST_TARGETS ${name})
  set(timeout 300)
  if(ARG_TIMEOUT)
    set(timeout ${ARG_TIMEOUT})
  endif()
  set(environment "DBUS_SESSION_BUS_ADDRESS=disabled:;BRIMLOW_BINARY_DIR=${PROJECT_BINARY_DIR};BRIMLOW_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(BRIMLOW_SANITIZE)
    # Leak reports are off: Qt, fontconfig, xcb and PulseAudio keep allocations for the
    # life of the process by design, and LeakSanitizer reports them at exit as leaks of
    # ours (suppressing them one by one would hide real leaks behind broad library
    # patterns). Memory errors and undefined behaviour stay fatal.
    string(APPEND environment ";ASAN_OPTIONS=detect_leaks=0"
      ";UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout} ENVIRONMENT "${environment}")
  if(ARG_XVFB)
    set_tests_properties(${name} PROPERTIES LABELS xvfb)
  endif()
endfunction()
