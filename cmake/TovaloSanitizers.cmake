# Sanitizer builds apply to every target, the test framework included.
if(TOVALO_SANITIZE AND TOVALO_TSAN)
  message(FATAL_ERROR "TOVALO_SANITIZE and TOVALO_TSAN cannot be combined")
endif()

if(TOVALO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -O1)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(TOVALO_ASAN=1)
endif()

if(TOVALO_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -O1)
  add_link_options(-fsanitize=thread)
  add_compile_definitions(TOVALO_TSAN=1)
endif()

# Fuzzing builds instrument every target for libFuzzer's coverage and run under ASan and
# UBSan; only the fuzz programs link libFuzzer's driver (tovalo_fuzz_target).
if(TOVALO_FUZZ)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
  else()
    message(STATUS "TOVALO_FUZZ needs clang: the fuzz programs are not built")
  endif()
endif()
