kelvorra_test(test_map
  SOURCES tools_map_test.cpp
  LIBS kelvorra_map PkgConfig::PNG)
target_compile_definitions(test_map PRIVATE KELVORRA_MAP_BINARY="$<TARGET_FILE:kelvorra-map>")
add_dependencies(test_map kelvorra-map)

# Recorded outputs of both tools: any change to the model's arithmetic or its frame order
# shows here as a byte difference.
add_test(NAME golden_outputs
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/golden/check.sh $<TARGET_FILE:kelvorra-trace> $<TARGET_FILE:kelvorra-map>)
set_tests_properties(golden_outputs PROPERTIES TIMEOUT 300)
