# The trend window's chart at archive sizes, on the window itself.
find_package(QCustomPlotQt6 QUIET)
if(NOT QCustomPlotQt6_FOUND OR NOT TARGET chanspect_trend_window)
  message(STATUS "bench_trend needs QCustomPlot and the windows: not built")
  return()
endif()
add_executable(bench_trend ${CMAKE_CURRENT_LIST_DIR}/trend_chart.cpp)
target_link_libraries(bench_trend PRIVATE chanspect_test_kit)
target_link_libraries(bench_trend PRIVATE chanspect_trend_window chanspect_core Qt6::Widgets
                                          QCustomPlotQt6::QCustomPlotQt6 benchmark::benchmark)
target_compile_definitions(bench_trend PRIVATE QCUSTOMPLOT_USE_LIBRARY)
