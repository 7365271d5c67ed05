# The page: the window program on the web backend, compiled by emscripten into
# kelvorra-web.js (the WebAssembly inside it, so a page opened as a file loads it too)
# beside index.html, the help site and the pictures.
# Configured by `make web` (emcmake) after the native glyph generator is built.
set(KELVORRA_GLYPHGEN "" CACHE FILEPATH "The native kelvorra-glyphgen that renders the page's glyphs")
if(NOT KELVORRA_GLYPHGEN)
  message(FATAL_ERROR "KELVORRA_GLYPHGEN must name the native kelvorra-glyphgen (make web builds it)")
endif()
# The help site is copied beside the page.
set(KELVORRA_HELP_ROOT "site" CACHE STRING "Root address of the help site" FORCE)
# Boost.Odeint is header-only: the page's compiler sees the system's Boost headers through a
# folder of their own, so the rest of the system's include folder stays out of the page.
find_path(KELVORRA_HOST_BOOST boost/numeric/odeint.hpp PATHS /usr/include /usr/local/include
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(boost_only ${CMAKE_BINARY_DIR}/boost-only)
file(MAKE_DIRECTORY ${boost_only})
file(CREATE_LINK ${KELVORRA_HOST_BOOST}/boost ${boost_only}/boost SYMBOLIC)
set(KELVORRA_ODEINT_INCLUDE ${boost_only} CACHE PATH "" FORCE)

# Debian's emscripten's libc++ lacks a few things the sources use.
add_compile_options(-include ${CMAKE_SOURCE_DIR}/web/compat/LibcxxGaps.h)

set(glyphs ${CMAKE_BINARY_DIR}/WebGlyphTable.cpp)
add_custom_command(
  OUTPUT ${glyphs}
  COMMAND ${KELVORRA_GLYPHGEN} ${glyphs}
  DEPENDS ${KELVORRA_GLYPHGEN}
  COMMENT "Rendering the page's glyphs with the desktop's font code"
  VERBATIM)

set(P ${CMAKE_SOURCE_DIR}/src/platform)
add_library(kelvorra_platform STATIC
  ${P}/Graphics.cpp ${P}/Damage.cpp ${P}/Bmp.cpp ${P}/SysUtils.cpp ${P}/Controls.cpp ${P}/Forms.cpp
  ${P}/Clock.cpp ${P}/HeadlessBackend.cpp ${P}/Resample.cpp
  ${P}/WebFonts.cpp ${P}/WebBackend.cpp ${glyphs})
target_include_directories(kelvorra_platform PUBLIC ${CMAKE_SOURCE_DIR}/src)

# The files-and-text library with the page's own PNG writer in place of libpng.
set(IO ${CMAKE_SOURCE_DIR}/src/io)
add_library(kelvorra_io STATIC
  ${IO}/ReplacingFile.cpp ${IO}/ExportFolder.cpp ${IO}/CsvRow.cpp ${IO}/ArgReader.cpp
  ${CMAKE_SOURCE_DIR}/web/PngStored.cpp)
target_include_directories(kelvorra_io PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(kelvorra_io PUBLIC kelvorra_sim)

foreach(dir src/sim src/run assets src/view src/instruments src/lab src/ui)
  add_subdirectory(${dir} EXCLUDE_FROM_ALL)
endforeach()

add_executable(kelvorra-web ${CMAKE_SOURCE_DIR}/web/WebMain.cpp)
target_link_libraries(kelvorra-web PRIVATE kelvorra_ui)
target_compile_definitions(kelvorra-web PRIVATE KELVORRA_VERSION="${PROJECT_VERSION}")
set_target_properties(kelvorra-web PROPERTIES OUTPUT_NAME kelvorra-web RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
# The page carries no debug information (the libraries keep theirs for a debugging build).
target_link_options(kelvorra-web PRIVATE
  -g0 -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web -sFORCE_FILESYSTEM=1 -sSINGLE_FILE=1
  "-sEXPORTED_FUNCTIONS=['_main','_kelvorra_web_event','_kelvorra_open_file','_kelvorra_page_state','_kelvorra_recording','_kelvorra_process_input','_kelvorra_full_screen_left']"
  "-sEXPORTED_RUNTIME_METHODS=['ccall','UTF8ToString','FS']")
# Keeps the WebAssembly's function names for the browser's profiler (bench/web-cpu.py --profile).
option(KELVORRA_WEB_PROFILING "Keep function names in the page's WebAssembly" OFF)
if(KELVORRA_WEB_PROFILING)
  target_link_options(kelvorra-web PRIVATE --profiling-funcs)
endif()

# The map tool's classifier on the page's model, for the page's test (not part of the page).
add_executable(kelvorra-web-classes ${CMAKE_SOURCE_DIR}/web/WebClasses.cpp)
target_link_libraries(kelvorra-web-classes PRIVATE kelvorra_regime)
set_target_properties(kelvorra-web-classes PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/classes)
target_link_options(kelvorra-web-classes PRIVATE -g0 -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web -sSINGLE_FILE=1
  -sMODULARIZE=1 -sEXPORT_NAME=KelvorraClasses
  "-sEXPORTED_FUNCTIONS=['_kelvorra_cell_class']" "-sEXPORTED_RUNTIME_METHODS=['ccall']")

file(GLOB pictures ${CMAKE_SOURCE_DIR}/assets/*.bmp)
# The page, its script and the help site beside the program.
add_custom_command(TARGET kelvorra-web POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/web/index.html ${CMAKE_SOURCE_DIR}/web/page.js
    ${CMAKE_BINARY_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/docs/site ${CMAKE_BINARY_DIR}/site
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/pictures
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${pictures} ${CMAKE_BINARY_DIR}/pictures
  VERBATIM)
