kelvorra_test(test_map
  SOURCES tools_map_test.cpp
  LIBS kelvorra_map PkgConfig::PNG)
target_compile_definitions(test_map PRIVATE KELVORRA_MAP_BINARY="$<TARGET_FILE:kelvorra-map>")
add_dependencies(test_map kelvorra-map)
