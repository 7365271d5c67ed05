kelvorra_bench(bench_ui
  SOURCES ui_bench.cpp
  LIBS kelvorra_ui)
