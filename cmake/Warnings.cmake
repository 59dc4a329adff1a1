# Every target of ours compiles warning-clean at -Wall -Wextra.
function(deskshell_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  if(DESKSHELL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
