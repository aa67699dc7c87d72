# The OPC link on the simulated gateway.
add_executable(bench_opc ${CMAKE_CURRENT_LIST_DIR}/opc_refresh.cpp)
target_link_libraries(bench_opc PRIVATE chanspect_adapters benchmark::benchmark)
target_link_libraries(bench_opc PRIVATE chanspect_test_kit)
