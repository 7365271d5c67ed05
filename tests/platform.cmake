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
# Keys, the wheel, capture by button, tooltips; several windows.
kelvorra_test(test_platform_input
  SOURCES platform_input_test.cpp platform_windows_test.cpp
  LIBS kelvorra_platform)
# The real program without a display; a machine without fonts (its own process).
kelvorra_test(test_platform_nodisplay SOURCES platform_nodisplay_test.cpp)
target_compile_definitions(test_platform_nodisplay PRIVATE KELVORRA_BINARY="$<TARGET_FILE:kelvorra>")
if(KELVORRA_SANITIZE)
  target_compile_definitions(test_platform_nodisplay PRIVATE
    KELVORRA_LSAN_SUPPRESSIONS="${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp")
endif()
add_dependencies(test_platform_nodisplay kelvorra)
kelvorra_test(test_platform_nofonts SOURCES platform_nofonts_test.cpp LIBS kelvorra_platform)
