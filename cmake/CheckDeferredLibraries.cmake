# The chart and print libraries load with the trend module, not before main:
# neither executable lists them as NEEDED, the module does, and the module
# exports its one entry and nothing else.
#   cmake -DREADELF=<exe> -DPROGRAMS=<exe>;<exe> -DMODULE=<so> -DENTRY=<name> -P CheckDeferredLibraries.cmake
set(deferred "libQCustomPlot|libQt6PrintSupport")

function(needed_of file out)
  execute_process(COMMAND ${READELF} -d -W ${file} OUTPUT_VARIABLE dyn RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "readelf -d ${file}: ${rc}")
  endif()
  string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" lines "${dyn}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

foreach(program IN LISTS PROGRAMS)
  needed_of(${program} needed)
  if(NOT needed MATCHES "libQt6Widgets")
    message(FATAL_ERROR "${program}: no libQt6Widgets among NEEDED, the list was not read: ${needed}")
  endif()
  if(needed MATCHES "${deferred}")
    message(FATAL_ERROR "${program} loads ${CMAKE_MATCH_0} before main: ${needed}")
  endif()
endforeach()

needed_of(${MODULE} needed)
foreach(library libQCustomPlot libQt6PrintSupport)
  if(NOT needed MATCHES "${library}")
    message(FATAL_ERROR "${MODULE} does not list ${library}: ${needed}")
  endif()
endforeach()

# Defined global functions and data of the dynamic table (not the linker's
# section markers such as _end): only the entry.
execute_process(COMMAND ${READELF} --dyn-syms -W ${MODULE} OUTPUT_VARIABLE syms RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf --dyn-syms ${MODULE}: ${rc}")
endif()
string(REPLACE "\n" ";" rows "${syms}")
set(exported "")
foreach(row IN LISTS rows)
  if(row MATCHES "^ *[0-9]+: +[0-9a-f]+ +[0-9]+ +(FUNC|OBJECT|TLS|IFUNC) +(GLOBAL|WEAK|UNIQUE) +[A-Z]+ +[0-9]+ +([^ ]+)$")
    list(APPEND exported ${CMAKE_MATCH_3})
  endif()
endforeach()
if(NOT exported STREQUAL ENTRY)
  message(FATAL_ERROR "${MODULE} exports ${exported}, not just ${ENTRY}")
endif()
