# The trend's archive load over SQLite and PostgreSQL (a throwaway cluster of
# its own) against raw ODBC fetches of the same queries; the loaded curve in
# QCustomPlot's graph container, as the trend window holds it.
find_package(QCustomPlotQt6 QUIET)
if(NOT QCustomPlotQt6_FOUND OR NOT TARGET chanspect_archive_fill)
  message(STATUS "bench_archive needs QCustomPlot and the tests (CHANSPECT_TESTS): not built")
  return()
endif()
add_executable(bench_archive ${CMAKE_CURRENT_LIST_DIR}/archive_load.cpp)
target_link_libraries(bench_archive PRIVATE
  chanspect_archive_fill QCustomPlotQt6::QCustomPlotQt6 benchmark::benchmark)
target_link_libraries(bench_archive PRIVATE chanspect_test_kit)
target_compile_definitions(bench_archive PRIVATE
  QCUSTOMPLOT_USE_LIBRARY
  CHANSPECT_PG_CLUSTER_SCRIPT="${PROJECT_SOURCE_DIR}/tests/adapters/odbc/pg_cluster.sh")
