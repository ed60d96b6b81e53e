# Adds every immediate subfolder of DIR that has a CMakeLists.txt.
function(brim_add_folders dir)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${dir} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# brim_library(NAME DEPS...): a static library of every .cpp in the current
# folder, with src/ on the include path so headers are included as
# "dos/dos.h", "ui/toolkit.h", ...
function(brim_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARGN})
  # The base layer lies below every subsystem.
  if(NOT name STREQUAL brim_base)
    target_link_libraries(${name} PUBLIC brim_base)
  endif()
endfunction()

# brim_test(NAME DEPS...): one GoogleTest executable of every .cpp in the
# current folder, registered with CTest.
function(brim_test name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest_main GTest::gmock)
  # NO_PRETTY_VALUES: ctest names end in the case name, not a dump of the parameter.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "BRIM_BUILD_DIR=${PROJECT_BINARY_DIR};BRIM_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# brim_fuzz(NAME SOURCE DEPS...): a fuzz target. With BRIM_FUZZ (clang) it is a
# libFuzzer binary; otherwise it is linked with a small replay driver and run
# by CTest on a fixed set of pseudo-random inputs, so every build checks that
# the reader survives damaged bytes.
function(brim_fuzz name source)
  add_executable(${name} ${source})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${ARGN})
  if(BRIM_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(${name} PRIVATE brim_fuzz_driver)
    add_test(NAME ${name} COMMAND ${name} --runs=3000)
  endif()
endfunction()

# brim_bench(NAME SOURCE DEPS...): a Google Benchmark executable (not run by CTest).
function(brim_bench name source)
  find_package(benchmark REQUIRED)
  add_executable(${name} ${source})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${ARGN} benchmark::benchmark)
endfunction()
