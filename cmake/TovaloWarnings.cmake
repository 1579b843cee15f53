# Compiler warnings shared by every target of the project.
set(TOVALO_WARNINGS
  -Wall -Wextra -Wpedantic
  -Wformat=2 -Werror=format-security
  -Wnon-virtual-dtor -Woverloaded-virtual
  -Wimplicit-fallthrough -Wmissing-declarations
  -Wno-unused-parameter)
if(TOVALO_WERROR)
  list(APPEND TOVALO_WARNINGS -Werror)
endif()

function(tovalo_target_warnings target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:${TOVALO_WARNINGS}>)
endfunction()
