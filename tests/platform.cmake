kelvorra_test(test_platform_graphics
  SOURCES platform_graphics_test.cpp platform_bmp_test.cpp platform_format_test.cpp
  LIBS kelvorra_platform)
kelvorra_test(test_platform_app
  SOURCES platform_events_test.cpp platform_controls_test.cpp
  LIBS kelvorra_platform)
# Desktop integration: window scaling on dense screens, the help site's place.
kelvorra_test(test_desktop
  SOURCES platform_scale_test.cpp ui_helproot_test.cpp
  LIBS kelvorra_platform kelvorra_ui)
target_compile_definitions(test_desktop PRIVATE KELVORRA_HELP_ROOT="${KELVORRA_HELP_ROOT}")
kelvorra_test(test_platform_changed_copy SOURCES platform_changed_copy_test.cpp platform_touch_map_test.cpp
  LIBS kelvorra_platform)
