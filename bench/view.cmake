kelvorra_bench(bench_view
  SOURCES view_bench.cpp
  LIBS kelvorra_view kelvorra_instruments)
