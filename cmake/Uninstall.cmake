# Removes what an install wrote, as listed in its manifest:
#   cmake -DMANIFEST=<build>/install_manifest.txt -DPREFIX=<prefix> -P cmake/Uninstall.cmake
# (DESTDIR in the environment, as for the install.) Only the listed files go, each only when
# it lies inside the prefix; nothing is removed recursively. A folder goes only when it is
# empty afterwards (the program's own share/kelvorra, an icon size nothing else uses), so
# files a user put beside ours stay, and so do the folders every prefix has.
# The manifest is read as text, one path a line, never as a CMake list or a glob pattern,
# so brackets, '*' or '?' in the prefix mean nothing special.
cmake_minimum_required(VERSION 3.20)
if(NOT MANIFEST)
  message(FATAL_ERROR "Uninstall: MANIFEST is not set")
endif()
if(NOT DEFINED PREFIX OR PREFIX STREQUAL "")
  message(FATAL_ERROR "Uninstall: PREFIX is not set; give the prefix the install used")
endif()
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Uninstall: ${MANIFEST} does not exist; nothing was installed from this build")
endif()

set(root "$ENV{DESTDIR}${PREFIX}")
string(FIND "${root}" ";" semicolon)
string(FIND "${root}" "\n" newline)
if(NOT IS_ABSOLUTE "${root}" OR NOT semicolon EQUAL -1 OR NOT newline EQUAL -1)
  message(FATAL_ERROR "Uninstall: the prefix must be an absolute path without ';' or line breaks")
endif()
get_filename_component(root "${root}" ABSOLUTE)
if(NOT IS_DIRECTORY "${root}")
  message(FATAL_ERROR "Uninstall: the prefix ${root} is not a folder")
endif()
get_filename_component(realRoot "${root}" REALPATH)

file(READ "${MANIFEST}" manifest)
string(FIND "${manifest}" ";" semicolon)
if(NOT semicolon EQUAL -1)
  message(FATAL_ERROR "Uninstall: ${MANIFEST} holds a ';', which no install of ours writes; nothing removed")
endif()

# Calls handler(path) for every line of the manifest.
macro(for_each_entry handler)
  set(_rest "${manifest}")
  while(NOT _rest STREQUAL "")
    string(FIND "${_rest}" "\n" _end)
    if(_end EQUAL -1)
      set(_line "${_rest}")
      set(_rest "")
    else()
      string(SUBSTRING "${_rest}" 0 ${_end} _line)
      math(EXPR _end "${_end} + 1")
      string(SUBSTRING "${_rest}" ${_end} -1 _rest)
    endif()
    if(NOT _line STREQUAL "")
      cmake_language(CALL ${handler} "${_line}")
    endif()
  endwhile()
endmacro()

# Inside the prefix: spelt without . or .. steps, below it, and not reached through a link
# that leads out of it.
function(check_entry f)
  get_filename_component(norm "${f}" ABSOLUTE)
  string(LENGTH "${root}/" n)
  string(LENGTH "${f}" len)
  set(head "")
  if(len GREATER n)
    string(SUBSTRING "${f}" 0 ${n} head)
  endif()
  get_filename_component(dir "${f}" DIRECTORY)
  get_filename_component(realDir "${dir}" REALPATH)
  string(LENGTH "${realRoot}" rn)
  string(LENGTH "${realDir}" dn)
  set(realHead "")
  if(dn GREATER rn)
    math(EXPR rn "${rn} + 1")
    string(SUBSTRING "${realDir}" 0 ${rn} realHead)
  endif()
  if(NOT norm STREQUAL f OR NOT head STREQUAL "${root}/" OR
     NOT (realDir STREQUAL realRoot OR realHead STREQUAL "${realRoot}/"))
    message(FATAL_ERROR "Uninstall: ${MANIFEST} lists ${f}, which is not inside the prefix ${root}; nothing removed")
  endif()
endfunction()

function(remove_entry f)
  if(IS_DIRECTORY "${f}" AND NOT IS_SYMLINK "${f}")
    message(STATUS "Kept: ${f} (a folder now, not the file the install wrote)")
    return()
  endif()
  if(EXISTS "${f}" OR IS_SYMLINK "${f}")
    file(REMOVE "${f}")
    message(STATUS "Removed: ${f}")
  endif()
  # Then its folders, deepest first, each only if now empty: rmdir(1) refuses any other.
  get_filename_component(d "${f}" DIRECTORY)
  while(TRUE)
    if(d STREQUAL "${root}" OR d STREQUAL "${root}/bin" OR d STREQUAL "${root}/share" OR
       d STREQUAL "${root}/share/applications" OR d STREQUAL "${root}/share/icons" OR
       d STREQUAL "${root}/share/icons/hicolor")
      return()
    endif()
    if(NOT IS_DIRECTORY "${d}" OR IS_SYMLINK "${d}")
      return()
    endif()
    execute_process(COMMAND rmdir "${d}" RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
    if(failed)
      return()
    endif()
    message(STATUS "Removed folder: ${d}")
    get_filename_component(d "${d}" DIRECTORY)
  endwhile()
endfunction()

# Every entry is checked before anything is removed.
for_each_entry(check_entry)
for_each_entry(remove_entry)
