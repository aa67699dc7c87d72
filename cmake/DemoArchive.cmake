# Stages a demo archive as scripts/demo.sh does (two days up to a fixed end)
# and loads channels of both views through trendload, as a user would.
#   cmake -DARCHIVEGEN=<exe> -DTRENDLOAD=<exe> -DSQLITE3=<exe> -DWORK=<dir> -P DemoArchive.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(
  COMMAND ${ARCHIVEGEN} --days 2 --end "2024-03-15 12:00:00"
  COMMAND ${SQLITE3} ${WORK}/archive.db
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "archivegen | sqlite3 failed: ${rc}")
endif()
file(WRITE ${WORK}/chanspect.INI
  "[Options]\r\nDefaultPeriod=1.0\r\nArchiveConnection=DRIVER={SQLite3};Database=${WORK}/archive.db;\r\n")

# load(<channel> <view> <expected output regexes>...)
function(load channel view)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8
            ${TRENDLOAD} ${WORK}/chanspect.INI ${channel} --view ${view}
            --from "2024-03-14 12:00:00" --to "2024-03-15 12:00:00"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 60)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "trendload ${channel}: ${rc}\n${out}")
  endif()
  foreach(expected ${ARGN})
    if(NOT out MATCHES "${expected}")
      message(FATAL_ERROR "trendload ${channel} lacks '${expected}':\n${out}")
    endif()
  endforeach()
  message(STATUS "${out}")
endfunction()

# A value every 10 s, both ends of the period included, then the earlier
# value at the start and the closing point at the end; the earlier value
# found among the rows of the last 86.4 s before the start, not of all days.
foreach(channel DI_5 "Задвижка 1" "Насос 2")
  load(${channel} H "period query: 8641 rows" "earlier-value query: 8 rows\n"
       "curve: 8643 points," "first: 2024-03-14 12:00:00.000  [01]\n"
       "last:  2024-03-15 12:00:00.000  [01]\n")
endforeach()
# AI_12 has a gap of 45 minutes in its last day.
load(AI_12 F "period query: 8371 rows" "curve: 8373 points,"
     "first: 2024-03-14 12:00:00.000  [0-9.]+\n" "last:  2024-03-15 12:00:00.000  [0-9.]+\n")
# A channel that is not archived: the curve is hidden with the warning.
load(AI_13 F "За указанный период параметр \"AI_13\" не содержит данных!" "curve: 0 points \\(hidden\\)")
