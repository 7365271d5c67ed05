# End-to-end tests: the real program in a private X server, driven by real pointer events.
# Texts are read back by rendering them with the program's own window code, headless.
find_package(X11 REQUIRED)
add_executable(test_e2e e2e/Harness.cpp e2e/TextReader.cpp e2e/e2e_window_test.cpp)
target_include_directories(test_e2e PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(test_e2e PRIVATE X11::X11 kelvorra_ui GTest::gtest GTest::gtest_main)
target_compile_definitions(test_e2e PRIVATE KELVORRA_BINARY="$<TARGET_FILE:kelvorra>")
add_dependencies(test_e2e kelvorra)
gtest_discover_tests(test_e2e DISCOVERY_TIMEOUT 60 PROPERTIES LABELS e2e TIMEOUT 300)

# In the sanitizer build, the leak check: the same sessions against the instrumented
# program, under LeakSanitizer. Its label keeps it in the sanitizer run.
if(KELVORRA_SANITIZE)
  add_test(NAME leakcheck
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/leakcheck.sh $<TARGET_FILE:test_e2e> $<TARGET_FILE:kelvorra>
            ${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp)
  set_tests_properties(leakcheck PROPERTIES LABELS leak TIMEOUT 300)
endif()
