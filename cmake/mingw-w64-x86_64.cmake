# Cross build for 64-bit Windows with Debian's mingw-w64, posix thread model
# (std::thread and std::mutex need it). Used by the `windows` preset.
#
# VELK_QT_PREFIX (cache or environment): a Qt 6 built for mingw, searched as
# a second find root (./dev windows builds it from Debian's qt6-base source).
# VELK_LIBUSB_PREFIX likewise for libusb-1.0, found through pkg-config.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELK_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELK_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELK_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VELK_MINGW_TRIPLET}-windres)

foreach(var VELK_QT_PREFIX VELK_LIBUSB_PREFIX)
  if(NOT ${var} AND DEFINED ENV{${var}})
    set(${var} "$ENV{${var}}")
  endif()
endforeach()
# try_compile projects read this file again: hand them the prefixes too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELK_QT_PREFIX VELK_LIBUSB_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${VELK_MINGW_TRIPLET})
if(VELK_QT_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${VELK_QT_PREFIX})
endif()
if(VELK_LIBUSB_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${VELK_LIBUSB_PREFIX})
endif()
# Programs (moc, pkg-config, wine) from the host; everything linked from the roots.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A cross-built Qt runs the host's moc, rcc and uic, Debian's of the same version.
set(QT_HOST_PATH /usr CACHE PATH "Host Qt for the cross build's tools")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "Host Qt's CMake packages")

# pkg-config must not find the host's libraries.
if(VELK_LIBUSB_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} "${VELK_LIBUSB_PREFIX}/lib/pkgconfig")
else()
  set(ENV{PKG_CONFIG_LIBDIR} "/usr/${VELK_MINGW_TRIPLET}/lib/pkgconfig")
endif()
unset(ENV{PKG_CONFIG_PATH})

# ctest and gtest_discover_tests run the Windows programs under wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/windows/wine-run)
foreach(prefix IN ITEMS ${VELK_QT_PREFIX} ${VELK_LIBUSB_PREFIX})
  list(APPEND CMAKE_CROSSCOMPILING_EMULATOR --dlls ${prefix}/bin)
endforeach()
