# Compiler settings shared by every target of the project: warnings are errors, sanitizers on request.
add_library(vesk_options INTERFACE)
if(MSVC)
  # The same bar for cl: level 4 warnings as errors, standard conformance, UTF-8 sources. Headers included with
  # angle brackets (the system's, vcpkg's, the WebView2 SDK's) are not held to it.
  target_compile_options(vesk_options INTERFACE /W4 /WX /permissive- /utf-8 /external:anglebrackets /external:W0)
else()
  target_compile_options(vesk_options INTERFACE -Wall -Wextra -Wpedantic -Werror)
endif()
target_compile_definitions(vesk_options INTERFACE "VESK_SERVICE_HOST=\"${VESK_SERVICE_HOST}\"")

if(VESK_SANITIZE)
  target_compile_options(vesk_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=undefined
                                                -fno-omit-frame-pointer)
  target_link_options(vesk_options INTERFACE -fsanitize=address,undefined)
endif()
if(VESK_TSAN)
  target_compile_options(vesk_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(vesk_options INTERFACE -fsanitize=thread)
endif()
if(VESK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VESK_FUZZ needs clang (libFuzzer)")
  endif()
  # Instrument everything for coverage; each fuzz target adds -fsanitize=fuzzer itself (it brings main).
  target_compile_options(vesk_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                                                -fno-sanitize-recover=undefined)
  target_link_options(vesk_options INTERFACE -fsanitize=address,undefined)
endif()
if(WIN32)
  # Unicode Win32 APIs everywhere; windows.h without min/max macros and the rarely used headers.
  target_compile_definitions(vesk_options INTERFACE UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00)
endif()
