# Stages a demo folder and starts the real program on channels of both views,
# offscreen, closing as soon as the window is filled. A message box during
# start-up would block until the timeout, so any start-up failure fails here.
#   cmake -DCHANSPECT=<exe> -DPROJGEN=<exe> -DOPCSIM=<json> -DWORK=<dir> -P DemoSmoke.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${CHANSPECT} ${OPCSIM} DESTINATION ${WORK})
execute_process(COMMAND ${PROJGEN} --demo ${WORK} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "projgen failed: ${rc}")
endif()
get_filename_component(exe_name ${CHANSPECT} NAME)
get_filename_component(sim_name ${OPCSIM} NAME)
file(WRITE ${WORK}/${exe_name}.INI
  "[Options]\r\nTop=0x20\r\nTMProject=${WORK}/project.dat\r\nOpcSimulator=${sim_name}\r\n")

foreach(channel AI_12 DI_5 "Задвижка 1")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen CHANSPECT_CLOSE_WHEN_SHOWN=1
            ${WORK}/${exe_name} ${channel}
    RESULT_VARIABLE rc
    TIMEOUT 30)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "chanspect ${channel}: ${rc}")
  endif()
endforeach()

# The close handling stored the position and kept every other key.
file(READ ${WORK}/${exe_name}.INI ini)
foreach(expected "Top=32" "Left=255" "DefaultPeriod=1" "OpcSimulator=${sim_name}")
  string(FIND "${ini}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "settings after close lack '${expected}':\n${ini}")
  endif()
endforeach()
# Nothing was changed, so nothing was logged.
if(EXISTS ${WORK}/${exe_name}.bin)
  message(FATAL_ERROR "a start and close without edits wrote the change log")
endif()
