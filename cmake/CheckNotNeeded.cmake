# Fails when the ELF file BINARY lists a library whose name matches PATTERN
# as NEEDED. A list without any NEEDED entry fails too: a reading that saw
# nothing must not pass for a clean one.
# Usage: cmake -DREADELF=<readelf> -DBINARY=<file> -DPATTERN=<regex> -P CheckNotNeeded.cmake
foreach(_var READELF BINARY PATTERN)
  if(NOT ${_var})
    message(FATAL_ERROR "CheckNotNeeded: ${_var} is not set")
  endif()
endforeach()

execute_process(COMMAND ${READELF} -d ${BINARY}
  OUTPUT_VARIABLE _dynamic ERROR_VARIABLE _error RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "CheckNotNeeded: ${READELF} -d ${BINARY} failed: ${_error}")
endif()

string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]*\\]" _entries "${_dynamic}")
if(NOT _entries)
  message(FATAL_ERROR "CheckNotNeeded: no NEEDED entry in ${BINARY}")
endif()
foreach(_entry IN LISTS _entries)
  string(REGEX REPLACE ".*\\[([^]]*)\\]" "\\1" _library "${_entry}")
  if(_library MATCHES "${PATTERN}")
    message(FATAL_ERROR "${_library} is NEEDED by ${BINARY}")
  endif()
endforeach()
list(LENGTH _entries _count)
message(STATUS "${BINARY}: ${_count} NEEDED, none matches ${PATTERN}")
