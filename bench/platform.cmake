kelvorra_bench(bench_platform
  SOURCES platform_bench.cpp
  LIBS kelvorra_platform)
