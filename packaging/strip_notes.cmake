# Run by a stripped install: the compiler's notes (.comment, .note) out of the
# installed programs. VELK_STRIP and VELK_STRIPPED_PROGRAMS (paths under the
# prefix) come from the install code before this script.
if(NOT CMAKE_INSTALL_DO_STRIP)
  return()
endif()
foreach(program IN LISTS VELK_STRIPPED_PROGRAMS)
  set(file "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${program}")
  execute_process(COMMAND "${VELK_STRIP}" --remove-section=.comment --remove-section=.note
                          "${file}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${VELK_STRIP} could not strip ${file}")
  endif()
endforeach()
