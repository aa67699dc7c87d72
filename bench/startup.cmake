# Process start to a filled passport window, against a one-label Qt window of
# the same size; both run offscreen and quit as soon as they are shown. The
# passport side is the program's own wiring in tests/gui (chanspect_open_close).
if(NOT TARGET chanspect_open_close)
  message(STATUS "bench_startup needs the tests (CHANSPECT_TESTS): not built")
  return()
endif()
add_executable(bench_empty_window ${CMAKE_CURRENT_LIST_DIR}/empty_window.cpp)
target_link_libraries(bench_empty_window PRIVATE Qt6::Widgets)

add_executable(bench_startup ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp)
target_link_libraries(bench_startup PRIVATE benchmark::benchmark)
target_compile_definitions(bench_startup PRIVATE
  OPEN_CLOSE_BIN="$<TARGET_FILE:chanspect_open_close>"
  PROJGEN_BIN="$<TARGET_FILE:projgen>"
  EMPTY_WINDOW_BIN="$<TARGET_FILE:bench_empty_window>"
  DEMO_OPCSIM="${PROJECT_SOURCE_DIR}/demo/opcsim.json")
add_dependencies(bench_startup chanspect_open_close projgen bench_empty_window)
