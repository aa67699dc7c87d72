# Stages a demo folder with two days of archive up to now, as scripts/demo.sh
# does, for the trend window's end-to-end test.
#   cmake -DPROJGEN=<exe> -DARCHIVEGEN=<exe> -DSQLITE3=<exe> -DOPCSIM=<json> -DWORK=<dir> -P StageTrendDemo.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${PROJGEN} --demo ${WORK} RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "projgen failed: ${rc}")
endif()
execute_process(
  COMMAND ${ARCHIVEGEN} --days 2
  COMMAND ${SQLITE3} ${WORK}/archive.db
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "archivegen | sqlite3 failed: ${rc}")
endif()
file(COPY ${OPCSIM} DESTINATION ${WORK})
get_filename_component(sim_name ${OPCSIM} NAME)
file(WRITE ${WORK}/chanspect.INI
  "[Options]\r\nTMProject=${WORK}/project.dat\r\nLog=1\r\nDefaultPeriod=1.0\r\n"
  "OpcSimulator=${sim_name}\r\nArchiveConnection=DRIVER={SQLite3};Database=${WORK}/archive.db;\r\n")
