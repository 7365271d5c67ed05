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
# The help page's claims about the model, checked with the trace tool.
kelvorra_test(test_ui_help_claims
  SOURCES ui_help_claims_test.cpp
  LIBS)
target_compile_definitions(test_ui_help_claims PRIVATE KELVORRA_TRACE_BINARY="$<TARGET_FILE:kelvorra-trace>")
add_dependencies(test_ui_help_claims kelvorra-trace)
# The help page in a headless browser: it renders, and every link and picture resolves.
add_test(NAME help_page_renders
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/ui_help_render.sh ${PROJECT_SOURCE_DIR}/docs/site/math/waterwheel.html)
set_tests_properties(help_page_renders PROPERTIES TIMEOUT 180)
