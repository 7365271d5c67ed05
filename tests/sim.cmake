kelvorra_test(test_sim_physics
  SOURCES sim_physics_test.cpp sim_rates_test.cpp sim_longrun_test.cpp
  LIBS kelvorra_sim)
kelvorra_test(test_run_timer
  SOURCES run_timer_test.cpp
  LIBS kelvorra_run kelvorra_platform)
kelvorra_test(test_trace
  SOURCES tools_trace_test.cpp tools_trace_stop_test.cpp sim_reference_test.cpp
  LIBS kelvorra_trace_run)
target_compile_definitions(test_trace PRIVATE KELVORRA_TRACE_BINARY="$<TARGET_FILE:kelvorra-trace>")
add_dependencies(test_trace kelvorra-trace)
