kelvorra_bench(bench_frame
  SOURCES frame_bench.cpp
  LIBS kelvorra_ui)
