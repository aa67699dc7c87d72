# One interface target carries warnings and, when asked, the sanitizers, so
# every target of ours links the same flags.
add_library(chanspect_options INTERFACE)
if(MSVC)
  target_compile_options(chanspect_options INTERFACE /W4 /permissive- /utf-8)
else()
  target_compile_options(chanspect_options INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wconversion -Wsign-conversion
    -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
endif()
if(CHANSPECT_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "CHANSPECT_FUZZ needs clang (libFuzzer); use the preset fuzz")
  endif()
  # Coverage for the fuzzers in every library; only the fuzzers link the
  # engine itself (fuzz/CMakeLists.txt).
  target_compile_options(chanspect_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
  target_link_options(chanspect_options INTERFACE -fsanitize=address,undefined)
elseif(CHANSPECT_SANITIZE)
  target_compile_options(chanspect_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(chanspect_options INTERFACE -fsanitize=address,undefined)
endif()
if(MINGW)
  target_link_options(chanspect_options INTERFACE -static)
endif()
