# cmake -D TEMPLATE=<index.html> -D OUTPUT=<staged index.html> -D VOICE_URL=<url> -P fill-page.cmake
# Writes the page with the voice service base URL in place of its placeholder.
# The URL lands in an attribute value, so it is HTML-escaped: a build setting
# must not be able to change the page's markup.
foreach(required TEMPLATE OUTPUT)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "fill-page.cmake: ${required} not set")
  endif()
endforeach()
set(placeholder "@ZORVA_VOICE_URL@")
set(escaped "${VOICE_URL}")
string(REPLACE "&" "&amp;" escaped "${escaped}")
string(REPLACE "<" "&lt;" escaped "${escaped}")
string(REPLACE ">" "&gt;" escaped "${escaped}")
string(REPLACE "\"" "&quot;" escaped "${escaped}")
string(REPLACE "'" "&#39;" escaped "${escaped}")

file(READ "${TEMPLATE}" page)
string(FIND "${page}" "${placeholder}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "fill-page.cmake: ${TEMPLATE} has no ${placeholder}")
endif()
string(REPLACE "${placeholder}" "${escaped}" page "${page}")
file(WRITE "${OUTPUT}" "${page}")
