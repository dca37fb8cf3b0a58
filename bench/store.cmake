# Store benchmarks: identifier allocation and declared-table Save against a raw insert.
add_executable(store_bench ${CMAKE_CURRENT_LIST_DIR}/store_bench.cpp)
target_link_libraries(store_bench PRIVATE spa_store benchmark::benchmark SQLite::SQLite3)
