kelvorra_bench(bench_instruments
  SOURCES instruments_bench.cpp
  LIBS kelvorra_instruments)
