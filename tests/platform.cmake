kelvorra_test(test_platform_graphics
  SOURCES platform_graphics_test.cpp platform_bmp_test.cpp platform_format_test.cpp
  LIBS kelvorra_platform)
kelvorra_test(test_platform_app
  SOURCES platform_events_test.cpp platform_controls_test.cpp
  LIBS kelvorra_platform)
