kelvorra_test(test_run_control
  SOURCES run_commands_test.cpp run_loops_test.cpp
  LIBS kelvorra_run)
kelvorra_test(test_sim_motion
  SOURCES sim_motion_test.cpp
  LIBS kelvorra_sim)
kelvorra_test(test_ui_wiring
  SOURCES ui_wiring_test.cpp
  LIBS kelvorra_ui)
target_compile_definitions(test_ui_wiring PRIVATE KELVORRA_HELP_ROOT="${KELVORRA_HELP_ROOT}")
