# Checks every include of our folders against the table below and fails on
# one it does not allow.
#   cmake -DSOURCE_DIR=<src> [-DSIM_DIR=<sim>]
#         [-DREAL_PORTS_DIR=<dir> -DREAL_PORTS_SOURCES=<a.cpp|b.cpp...>]
#         [-DLINKS_FILE=<targets.cmake>] -P check_layering.cmake
# With LINKS_FILE (written by CMakeLists.txt beside this: every target of
# src/ and sim/, its folder and its link libraries) the CMake graph is checked
# against the same table: a library may link only the libraries of the
# folders its row names, and outside libraries only as its libraries column
# says; and every row must be some target's folder.
# A folder is a directory that holds sources (document/ui is not document).
# Each may include its own headers and those of the folders its row names;
# the libraries column says which outside headers it may take: qt (<Q...>),
# cli11 (<CLI/...>), json (<nlohmann/...>), libusb (<libusb...>). A folder or
# an included folder without a row fails: a new folder or a new edge is a
# decision, made here and in the folder's CMakeLists.txt (README, "Layout").

cmake_policy(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(rows "")
macro(rule folder includes libraries)
  list(APPEND rows ${folder})
  set(allowed_${folder} ${includes})
  set(libraries_${folder} ${libraries})
endmacro()

#    folder        may include                                             libraries
rule(platform      ""                                                      "")
rule(res           ""                                                      "")
rule(codec         ""                                                      "")
# The words both command lines say alike.
rule(options       ""                                                      "")
rule(port          "platform"                                              "")
rule(link          "codec;platform;port"                                   "")
rule(document      "codec;platform;res"                                    "json")
rule(frames        "codec;document;platform;res"                           "")
rule(online        "codec;document;link;platform;port;res"                 "")
rule(monitor       "codec;document;frames;link;platform;port;res"          "")
rule(files         "codec;document;platform;res"                            "")
# Headers a folder may not take although its row names their folder: the link
# returns values and shows nothing, so it has no Shell (it traces through
# platform/trace_sink.h and runs its progress through platform/transfer_host.h).
set(forbidden_link "platform/shell.h")
# A ui/ folder: what its core folder may, that folder, files/ and platform/qt/.
rule(platform/qt   "platform;res"                                          "qt")
rule(document/ui   "codec;document;files;platform;platform/qt;res"         "qt")
rule(online/ui     "codec;document;files;link;online;platform;platform/qt;port;res" "qt")
rule(monitor/ui    "codec;document;files;frames;link;monitor;platform;platform/qt;port;res" "qt")
# The programs: anything but each other.
rule(app           "codec;document;document/ui;files;frames;link;monitor;monitor/ui;online;online/ui;platform;platform/qt;port;res" "qt")
rule(cli           "codec;document;frames;link;monitor;online;options;platform;port;res" "cli11;json")
# The simulated PLC stands beside the system and takes only the port contract,
# the clock, the hex text and the version; and, for traffic made of a user's
# frame file (sim/frame_traffic), the frame file and the frames' layouts, so
# that the frames it sends are the ones the monitor names. Its command line
# is read with CLI11, as velk-frame's.
rule(sim           "codec;document;frames;options;platform;port;res"       "cli11")
# Folders the same on every system: a platform's own code is a twin in
# platform/ (NAME_posix.cpp, NAME_win32.cpp, chosen by its CMakeLists.txt),
# so no source here, nor one of platform/ itself, asks which system it is on.
set(same_on_every_system codec document files frames link monitor online options platform)

# The real ports (the sources velk_ports builds) implement the port interface
# with Qt and libusb: what port/ may, and those libraries.
set(real_port_libraries qt libusb)
set(REAL_PORT_FILES "")
if(REAL_PORTS_SOURCES)
  string(REPLACE "|" ";" sources "${REAL_PORTS_SOURCES}")
  foreach(source ${sources})
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${REAL_PORTS_DIR})
    file(RELATIVE_PATH source ${SOURCE_DIR} ${source})
    list(APPEND REAL_PORT_FILES ${source})
  endforeach()
endif()

function(library_of header out)
  set(library "")
  if(header MATCHES "^Q")
    set(library qt)
  elseif(header MATCHES "^CLI/")
    set(library cli11)
  elseif(header MATCHES "^nlohmann/")
    set(library json)
  elseif(header MATCHES "^libusb")
    set(library libusb)
  endif()
  set(${out} ${library} PARENT_SCOPE)
endfunction()

# Checks the sources under root; their folders are named relative to base.
function(check_tree root base)
  file(GLOB_RECURSE files RELATIVE ${base} ${root}/*.h ${root}/*.cpp)
  list(SORT files)
  foreach(file ${files})
    get_filename_component(folder ${file} DIRECTORY)
    if(NOT folder IN_LIST rows)
      list(APPEND violations "${file}: its folder ${folder}/ has no row in the table")
      continue()
    endif()
    set(libraries ${libraries_${folder}})
    if(file IN_LIST REAL_PORT_FILES)
      list(APPEND libraries ${real_port_libraries})
    endif()
    if(folder IN_LIST same_on_every_system)
      file(STRINGS ${base}/${file} conditionals
           REGEX "^[ \t]*#[ \t]*(if|ifdef|ifndef|elif)[ \t(!]*.*_WIN32")
      if(conditionals)
        list(APPEND violations
             "${file}: a _WIN32 conditional (${folder}/ is the same on every system)")
      endif()
    endif()
    file(STRINGS ${base}/${file} includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${includes})
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
        set(header ${CMAKE_MATCH_1})
        get_filename_component(target ${header} DIRECTORY)
        # moc's output and other build-tree files name no folder.
        if(target STREQUAL "" OR target STREQUAL folder)
          continue()
        endif()
        if(NOT target IN_LIST rows)
          list(APPEND violations "${file}: \"${header}\" (${target}/ has no row in the table)")
        elseif(NOT target IN_LIST allowed_${folder})
          list(APPEND violations "${file}: \"${header}\" (${folder}/ may not include ${target}/)")
        elseif(header IN_LIST forbidden_${folder})
          list(APPEND violations "${file}: \"${header}\" (${folder}/ may not include ${header})")
        endif()
      elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
        set(header ${CMAKE_MATCH_1})
        library_of(${header} library)
        if(library AND NOT library IN_LIST libraries)
          list(APPEND violations "${file}: <${header}> (${library} in ${folder}/)")
        endif()
      endif()
    endforeach()
  endforeach()
  set(violations ${violations} PARENT_SCOPE)
endfunction()

# Outside libraries by the column's names; others (system libraries) are free.
function(library_of_target item out)
  set(library "")
  if(item MATCHES "^Qt[56]?::")
    set(library qt)
  elseif(item MATCHES "^CLI11::")
    set(library cli11)
  elseif(item MATCHES "^nlohmann_json::")
    set(library json)
  elseif(item MATCHES "^PkgConfig::LIBUSB$")
    set(library libusb)
  endif()
  set(${out} ${library} PARENT_SCOPE)
endfunction()

function(check_links)
  foreach(target ${velk_targets})
    set(folder ${folder_${target}})
    if(NOT folder IN_LIST rows)
      list(APPEND violations "target ${target}: its folder ${folder}/ has no row in the table")
      continue()
    endif()
    set(libraries ${libraries_${folder}})
    if(target IN_LIST velk_real_port_targets)
      list(APPEND libraries ${real_port_libraries})
    endif()
    foreach(item ${links_${target}})
      if(item IN_LIST velk_targets)
        set(linked ${folder_${item}})
        if(NOT linked STREQUAL folder AND NOT linked IN_LIST allowed_${folder})
          list(APPEND violations
               "target ${target} links ${item} (${folder}/ may not include ${linked}/)")
        endif()
      else()
        library_of_target(${item} library)
        if(library AND NOT library IN_LIST libraries)
          list(APPEND violations "target ${target} links ${item} (${library} in ${folder}/)")
        endif()
      endif()
    endforeach()
  endforeach()
  foreach(row ${rows})
    set(used FALSE)
    foreach(target ${velk_targets})
      if(folder_${target} STREQUAL row)
        set(used TRUE)
      endif()
    endforeach()
    if(NOT used)
      list(APPEND violations "the row ${row}/ is no target's folder")
    endif()
  endforeach()
  set(violations ${violations} PARENT_SCOPE)
endfunction()

set(violations "")
if(LINKS_FILE)
  include(${LINKS_FILE})
  check_links()
endif()
check_tree(${SOURCE_DIR} ${SOURCE_DIR})
if(SIM_DIR)
  get_filename_component(sim_base ${SIM_DIR} DIRECTORY)
  check_tree(${SIM_DIR} ${sim_base})
endif()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "layering violations:\n  ${text}")
endif()
message(STATUS "layering: every include and every link is one the table allows")
