kelvorra_test(test_run_control
  SOURCES run_commands_test.cpp run_loops_test.cpp
  LIBS kelvorra_run)
kelvorra_test(test_sim_motion
  SOURCES sim_motion_test.cpp
  LIBS kelvorra_sim)
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/ui_wiring_test.cpp)
  kelvorra_test(test_ui_wiring
    SOURCES ui_wiring_test.cpp
    LIBS kelvorra_ui)
endif()
