# vesk_add_gtest(<target> SOURCES ... LIBS ...): a GoogleTest executable registered with CTest.
# Natively every test case is its own CTest test; under the cross-compiling emulator (Wine) one process per
# executable keeps the suite fast, since each Wine start costs far more than the tests themselves.
include(GoogleTest)

function(vesk_add_gtest target)
  cmake_parse_arguments(arg "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${arg_SOURCES})
  find_package(GTest REQUIRED)
  target_link_libraries(${target} PRIVATE vesk_options GTest::gtest GTest::gmock GTest::gtest_main ${arg_LIBS})
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target})
  else()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# vesk_add_fuzzer(<target> SOURCES ... LIBS ...): a libFuzzer target, built only with VESK_FUZZ.
function(vesk_add_fuzzer target)
  cmake_parse_arguments(arg "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT VESK_FUZZ)
    return()
  endif()
  add_executable(${target} ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE vesk_options ${arg_LIBS})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
endfunction()
