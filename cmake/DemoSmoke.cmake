# Stages a demo folder and opens the passport through the program's own
# wiring on channels of both views, offscreen, closing as soon as the window
# is filled. A message box during start-up would block until the timeout, so
# any start-up failure fails here.
#   cmake -DPROGRAM=<chanspect_open_close> -DPROJGEN=<exe> -DOPCSIM=<json> -DWORK=<dir> -P DemoSmoke.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${OPCSIM} DESTINATION ${WORK})
execute_process(COMMAND ${PROJGEN} --demo ${WORK} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "projgen failed: ${rc}")
endif()
get_filename_component(sim_name ${OPCSIM} NAME)
file(WRITE ${WORK}/chanspect.INI
  "[Options]\r\nTop=0x20\r\nTMProject=${WORK}/project.dat\r\nOpcSimulator=${sim_name}\r\n")

foreach(channel AI_12 DI_5 "Задвижка 1")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            ${PROGRAM} ${WORK}/chanspect ${channel}
    RESULT_VARIABLE rc
    TIMEOUT 30)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "chanspect ${channel}: ${rc}")
  endif()
endforeach()

# The close handling stored the position and kept every other key.
file(READ ${WORK}/chanspect.INI ini)
foreach(expected "Top=32" "Left=255" "DefaultPeriod=1" "OpcSimulator=${sim_name}")
  string(FIND "${ini}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "settings after close lack '${expected}':\n${ini}")
  endif()
endforeach()
# Nothing was changed, so nothing was logged.
if(EXISTS ${WORK}/chanspect.bin)
  message(FATAL_ERROR "a start and close without edits wrote the change log")
endif()
