kelvorra_bench(bench_sim SOURCES sim_bench.cpp LIBS kelvorra_sim)
