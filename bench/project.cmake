# Benchmarks of the project subsystem: record search against a memmem
# baseline, peak memory for two file sizes, and whole saves of both views.
# The large files are generated at start into the temporary folder (or
# CHANSPECT_BENCH_DIR) and removed at the end.
add_executable(bench_project
  ${CMAKE_CURRENT_LIST_DIR}/project_search.cpp
  ${CMAKE_CURRENT_LIST_DIR}/project_save.cpp)
target_link_libraries(bench_project PRIVATE chanspect_adapters benchmark::benchmark)
target_link_libraries(bench_project PRIVATE chanspect_test_kit)
