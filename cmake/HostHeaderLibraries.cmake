# The header-only libraries of a cross build come from the host's Debian
# packages. Their CMake packages would put the whole of /usr/include on the
# cross compiler's include path (glibc's headers before mingw's), so only
# their own folders are linked into a directory of the build.
set(_velk_host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${_velk_host_headers})
foreach(entry IN ITEMS "nlohmann_json::nlohmann_json=nlohmann/json.hpp=nlohmann"
                       "CLI11::CLI11=CLI/CLI.hpp=CLI")
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 target)
  list(GET entry 1 header)
  list(GET entry 2 folder)
  if(NOT EXISTS /usr/include/${header})
    message(FATAL_ERROR "The cross build needs /usr/include/${header} from the host's Debian package")
  endif()
  file(CREATE_LINK /usr/include/${folder} ${_velk_host_headers}/${folder} SYMBOLIC)
  add_library(${target} INTERFACE IMPORTED)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_velk_host_headers})
endforeach()
