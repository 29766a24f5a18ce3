# Reads the includes of the folders below app/ and fails on one that calls up.
#   cmake -DSOURCE_DIR=<src> -P check_layering.cmake
# Below app/: no app/ and no cli/ include. Core (outside a ui/ folder): no ui/
# header, nothing of platform/qt/, and no Qt at all.

cmake_policy(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(lower_folders link port document online monitor files platform res)
# The real ports build on Qt and libusb in velk_ports; they sit in port/
# beside the interface they implement.
set(qt_allowed port/serial_port.cpp port/usb_backend.cpp)

set(violations "")
foreach(folder ${lower_folders})
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}
       ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(file ${files})
    string(REGEX MATCH "(^|/)(ui|qt)/" in_ui "${file}")
    file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*" "" target "${line}")
      if(target MATCHES "^\"(app|cli)/")
        list(APPEND violations "${file}: ${target} (an upper folder)")
      endif()
      if(NOT in_ui)
        if(target MATCHES "^\"([a-z_]+/)*(ui|qt)/")
          list(APPEND violations "${file}: ${target} (a Qt folder from the core)")
        elseif(target MATCHES "^<Q" AND NOT file IN_LIST qt_allowed)
          list(APPEND violations "${file}: ${target} (Qt in the core)")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "layering violations:\n  ${text}")
endif()
message(STATUS "layering: no folder below app/ calls up")
