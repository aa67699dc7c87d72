# Two running copies of the program on one per-user exchange store: the first
# (DI_5, view H) copies its channel, the second (AI_12, view F) pastes it into
# its trend twice. The second trend gets DI_5 as its second curve with a
# scale widened to DI_5's, and the second paste is refused as a duplicate.
#   cmake -DACTOR=<chanspect_exchange_actor> -DSTAGE=<StageTrendDemo.cmake> -DPROJGEN=<exe>
#         -DARCHIVEGEN=<exe> -DSQLITE3=<exe> -DOPCSIM=<json> -DWORK=<dir> -DSTORE=<dir> -P ExchangeTwoCopies.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -DPROJGEN=${PROJGEN} -DARCHIVEGEN=${ARCHIVEGEN}
                        -DSQLITE3=${SQLITE3} -DOPCSIM=${OPCSIM} -DWORK=${WORK} -P ${STAGE}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "staging the demo failed")
endif()
file(REMOVE_RECURSE ${STORE})
file(MAKE_DIRECTORY ${STORE})
set(env ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=${STORE} LC_ALL=C.UTF-8)

execute_process(COMMAND ${env} ${ACTOR} ${WORK}/chanspect DI_5 copy
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the copying program failed: ${rc}\n${out}")
endif()

execute_process(COMMAND ${env} ${ACTOR} ${WORK}/chanspect AI_12 paste 2
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the pasting program failed: ${rc}\n${out}")
endif()
message(STATUS "${out}")
foreach(expected
    "curves: 2\n"
    "curve: [^\n]*\\(AI_12\\) ,°C\n"
    "curve: Насос 1: работа / авария\\(DI_5\\) ,\n"
    "scale: -1 100\n"
    "box: Ошибка: Канал \"DI_5\" уже присутствует в этом тренде!")
  if(NOT out MATCHES "${expected}")
    message(FATAL_ERROR "the pasting program's trend lacks '${expected}':\n${out}")
  endif()
endforeach()
