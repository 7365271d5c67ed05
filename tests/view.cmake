kelvorra_test(test_view
  SOURCES view_scene_test.cpp view_wheel_test.cpp view_plumbing_test.cpp view_valves_test.cpp view_frames_test.cpp
  LIBS kelvorra_view kelvorra_assets)
