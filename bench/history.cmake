# The channel's history: a change log of 10^5 lines read back and sorted.
add_executable(bench_history ${CMAKE_CURRENT_LIST_DIR}/log_history.cpp)
target_link_libraries(bench_history PRIVATE chanspect_core benchmark::benchmark)
