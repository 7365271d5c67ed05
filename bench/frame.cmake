kelvorra_bench(bench_frame
  SOURCES frame_bench.cpp
  LIBS kelvorra_ui)

# The readout reader of measure-real.sh: pictures of the real window through Xlib, texts
# recognised by the end-to-end tests' reader. Not part of make bench; the script builds it.
find_package(X11)
set(_reader_dir ${PROJECT_SOURCE_DIR}/tests/e2e)
if(X11_FOUND AND EXISTS ${_reader_dir}/TextReader.cpp)
  add_executable(kelvorra-readout EXCLUDE_FROM_ALL measure_clock.cpp ${_reader_dir}/Harness.cpp
                                  ${_reader_dir}/TextReader.cpp)
  target_include_directories(kelvorra-readout PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(kelvorra-readout PRIVATE X11::X11 kelvorra_ui)
  # The harness it shares with the end-to-end tests names the program they run.
  target_compile_definitions(kelvorra-readout PRIVATE KELVORRA_BINARY="$<TARGET_FILE:kelvorra>")
  set_target_properties(kelvorra-readout PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()
