kelvorra_test(test_ui_knob
  SOURCES ui_knob_test.cpp
  LIBS kelvorra_ui)
kelvorra_test(test_ui_window
  SOURCES ui_window_test.cpp
  LIBS kelvorra_ui)
kelvorra_test(test_ui_fuzz
  SOURCES ui_fuzz_test.cpp
  LIBS kelvorra_ui)
kelvorra_test(test_ui_readouts
  SOURCES ui_readouts_test.cpp
  LIBS kelvorra_ui)
