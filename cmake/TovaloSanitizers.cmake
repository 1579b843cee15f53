# Sanitizer builds apply to every target, the test framework included.
if((TOVALO_SANITIZE AND TOVALO_TSAN) OR (TOVALO_SANITIZE_UB AND (TOVALO_SANITIZE OR TOVALO_TSAN)))
  message(FATAL_ERROR "TOVALO_SANITIZE, TOVALO_SANITIZE_UB and TOVALO_TSAN cannot be combined")
endif()

if(TOVALO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -O1)
  add_link_options(-fsanitize=address,undefined)
  # Programs of this build are not position-independent: each test starts its program afresh,
  # and a position-independent one first relocates every pointer its data holds (hundreds of
  # thousands under the sanitizers), a third of its start.
  add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>")
  add_compile_definitions(TOVALO_ASAN=1)
endif()

# UndefinedBehaviorSanitizer without AddressSanitizer's check of every access and its fresh,
# recorded memory for every allocation: a fuzzing build (scripts/fuzz --fast) runs 2.3-2.6 times
# as many inputs of the transfer-file targets, and finds what the targets' own checks and the
# undefined-behaviour checks find; its inputs are run again under AddressSanitizer afterwards.
if(TOVALO_SANITIZE_UB)
  add_compile_options(-fsanitize=undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -O1)
  add_link_options(-fsanitize=undefined)
endif()

if(TOVALO_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -O1)
  add_link_options(-fsanitize=thread)
  add_compile_definitions(TOVALO_TSAN=1)
endif()

# The test builds link a hundred programs with debugging information and the sanitizers'
# descriptors of every global, several gigabytes as they come: the debugging sections are written
# compressed (debuggers and the sanitizers' symbolizers read them as they are) and the relocations
# of those descriptors packed, so a test build fits on a small disk.
#
# Their debugging information is the line tables and the functions (-g1): what the sanitizers'
# reports and a backtrace name, file and line, without the descriptions of every type and local
# variable, which took a fifth of the time of compiling the libraries.
#
# They link with lld where it is installed (scripts/install-deps installs it), which links the
# largest test programs in a third of the time the default linker takes.
if(TOVALO_SANITIZE OR TOVALO_SANITIZE_UB OR TOVALO_TSAN)
  add_compile_options(-g1 -gz)
  find_program(TOVALO_LLD NAMES ld.lld)
  if(TOVALO_LLD)
    # Relocations unpacked: Debian's lld packs them without the version the C library requires
    # of a program or library that does, which then does not load.
    add_link_options(-fuse-ld=lld -gz)
  else()
    add_link_options(-gz -Wl,-z,pack-relative-relocs)
  endif()
endif()

# Fuzzing builds instrument all code for coverage; the fuzz programs link libFuzzer
# (tovalo_fuzz_target). Use them together with TOVALO_SANITIZE (or TOVALO_SANITIZE_UB).
if(TOVALO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TOVALO_FUZZ needs clang (CXX=clang++ CC=clang)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=fuzzer-no-link)
endif()
