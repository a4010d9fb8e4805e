# Included by the top-level CMakeLists before any module when TAVRIN_FUZZ is on: every library is
# built with coverage for libFuzzer and with AddressSanitizer and UndefinedBehaviorSanitizer, so a
# fault anywhere under a fuzz target is caught where it happens.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "TAVRIN_FUZZ needs clang (libFuzzer): configure a separate tree with "
                      "CC=clang CXX=clang++ cmake -B build/fuzz -DTAVRIN_FUZZ=ON")
endif()
# clang 14 miscompiles the function sanitizer's checks around coroutine frames.
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function
                    -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g)
add_link_options(-fsanitize=address,undefined)
