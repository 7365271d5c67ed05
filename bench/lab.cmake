kelvorra_bench(bench_lab
  SOURCES lab_bench.cpp
  LIBS kelvorra_lab)
