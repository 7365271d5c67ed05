# Installing: the program and its tools, the help site, the launcher entry and the icons.
#   cmake --install <build> --prefix <prefix>      (make install PREFIX=...)
# The installed program finds the installed help site from its own place (src/ui/HelpRoot.h),
# so the prefix is chosen at install time, not when configuring.
include(GNUInstallDirs)

# Runs before any file is copied. A ';' or a line break in a path cannot be carried through
# the manifest (one path a line, read back as a CMake list) to the uninstall, so such a
# prefix is refused rather than installed into and later half removed.
install(CODE [[
  if(CMAKE_INSTALL_PREFIX STREQUAL "")
    message(FATAL_ERROR "Install: the prefix is empty; give the folder to install into")
  endif()
  # Spelt as the uninstall spells it (no '//', '.' or '..' steps, no trailing '/'), so the
  # manifest lists the very paths the uninstall will look for; every rule below installs
  # under this value.
  cmake_path(NORMAL_PATH CMAKE_INSTALL_PREFIX)
  string(REGEX REPLACE "(.)/+$" "\\1" CMAKE_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(_where "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  string(FIND "${_where}" ";" _semicolon)
  string(FIND "${_where}" "\n" _newline)
  string(FIND "${_where}" "\r" _return)
  if(NOT _semicolon EQUAL -1 OR NOT _newline EQUAL -1 OR NOT _return EQUAL -1)
    message(FATAL_ERROR "Install: the prefix holds a ';' or a line break, which the uninstall could not "
                        "read back safely; choose another prefix")
  endif()
  if(NOT IS_ABSOLUTE "${CMAKE_INSTALL_PREFIX}")
    message(FATAL_ERROR "Install: the prefix must be an absolute path")
  endif()
]])

set(KELVORRA_INSTALLED_PROGRAMS kelvorra kelvorra-trace)
if(TARGET kelvorra-map)
  list(APPEND KELVORRA_INSTALLED_PROGRAMS kelvorra-map)
endif()
install(TARGETS ${KELVORRA_INSTALLED_PROGRAMS} RUNTIME DESTINATION bin)

# The help root test looks for <prefix>/bin beside <prefix>/share/kelvorra/site, so these
# two places are fixed rather than taken from GNUInstallDirs.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/site/ DESTINATION share/kelvorra/site)

# The launcher entry names the installed program by its full path, so it starts the program
# of this prefix whatever PATH a desktop session has. The prefix is only known at install
# time, so the entry is written then. Exec= quoting follows the desktop entry rules: the
# argument in double quotes with \\ \" \` \$ escaped inside, then every backslash doubled as
# in any string value, and % doubled as it would start a field code.
install(CODE "set(_desktop_in [==[${PROJECT_SOURCE_DIR}/packaging/kelvorra.desktop.in]==])
  set(_desktop_stage [==[${CMAKE_BINARY_DIR}/packaging]==])
  set(_desktop_dir [==[${CMAKE_INSTALL_DATADIR}/applications]==])")
install(CODE [[
  set(_exec "${CMAKE_INSTALL_PREFIX}/bin/kelvorra")
  string(REPLACE "\\" "\\\\" _exec "${_exec}")
  string(REPLACE "\"" "\\\"" _exec "${_exec}")
  string(REPLACE "`" "\\`" _exec "${_exec}")
  string(REPLACE "$" "\\$" _exec "${_exec}")
  set(_exec "\"${_exec}\"")
  string(REPLACE "\\" "\\\\" _exec "${_exec}")
  string(REPLACE "%" "%%" KELVORRA_EXEC "${_exec}")
  configure_file("${_desktop_in}" "${_desktop_stage}/kelvorra.desktop" @ONLY)
  file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${_desktop_dir}" TYPE FILE FILES "${_desktop_stage}/kelvorra.desktop")
]])
install(DIRECTORY ${PROJECT_SOURCE_DIR}/packaging/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons
        FILES_MATCHING PATTERN "kelvorra.png")

# A desktop that keeps an icon cache would not see the new icons until it is rebuilt;
# where there is no cache the theme folders are read directly and none is made.
install(CODE [[
  set(_icons "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/icons/hicolor")
  find_program(_cache_tool gtk-update-icon-cache)
  if(EXISTS "${_icons}/icon-theme.cache" AND _cache_tool AND "$ENV{DESTDIR}" STREQUAL "")
    execute_process(COMMAND "${_cache_tool}" -q -t -f "${_icons}" RESULT_VARIABLE _ignored)
  endif()
]])

# Install into a fresh temporary prefix and check what arrived.
add_test(NAME install_into_temp_prefix
         COMMAND ${PROJECT_SOURCE_DIR}/packaging/check-install.sh ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR}
                 ${PROJECT_SOURCE_DIR}/cmake/Uninstall.cmake)
set_tests_properties(install_into_temp_prefix PROPERTIES LABELS install TIMEOUT 120)
