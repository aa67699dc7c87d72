# Builds ru_RU.UTF-8 under OUT_DIR for the comma-separator test run.
# localedef exits 1 over mere warnings while still writing the locale, so the
# result is judged by the files it leaves.
file(MAKE_DIRECTORY ${OUT_DIR})
execute_process(
  COMMAND ${LOCALEDEF} -i ru_RU -f UTF-8 ${OUT_DIR}/ru_RU.UTF-8
  RESULT_VARIABLE rc
  OUTPUT_QUIET
  ERROR_VARIABLE err)
if(NOT EXISTS ${OUT_DIR}/ru_RU.UTF-8/LC_NUMERIC)
  message(FATAL_ERROR "localedef did not build ru_RU.UTF-8 (exit ${rc}): ${err}")
endif()
