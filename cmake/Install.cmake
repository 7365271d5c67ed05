# Installing: the program and its tools, the help site, the launcher entry and the icons.
#   cmake --install <build> --prefix <prefix>      (make install PREFIX=...)
# The installed program finds the installed help site from its own place (src/ui/HelpRoot.h),
# so the prefix is chosen at install time, not when configuring.
include(GNUInstallDirs)

set(KELVORRA_INSTALLED_PROGRAMS kelvorra kelvorra-trace)
if(TARGET kelvorra-map)
  list(APPEND KELVORRA_INSTALLED_PROGRAMS kelvorra-map)
endif()
install(TARGETS ${KELVORRA_INSTALLED_PROGRAMS} RUNTIME DESTINATION bin)

# The help root test looks for <prefix>/bin beside <prefix>/share/kelvorra/site, so these
# two places are fixed rather than taken from GNUInstallDirs.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/site/ DESTINATION share/kelvorra/site)

install(FILES ${PROJECT_SOURCE_DIR}/packaging/kelvorra.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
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
