kelvorra_bench(bench_map
  SOURCES tools_map_bench.cpp
  LIBS kelvorra_map)
