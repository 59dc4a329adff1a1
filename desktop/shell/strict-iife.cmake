# cmake -D SCRIPT=<bundle> -P strict-iife.cmake
# Puts "use strict" at the top of the function scope of an esbuild IIFE
# bundle, so the page script runs in strict mode without declaring it for
# the whole script element.
file(READ "${SCRIPT}" bundle)
set(opening "(() => {\n")
string(FIND "${bundle}" "${opening}" at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "strict-iife.cmake: ${SCRIPT} does not start with an arrow-function IIFE")
endif()
string(LENGTH "${opening}" opening_length)
string(SUBSTRING "${bundle}" ${opening_length} -1 body)
file(WRITE "${SCRIPT}" "${opening}  \"use strict\";\n${body}")
