# cmake -DMANIFEST=<build>/install_manifest.txt -P desktop/uninstall.cmake
#
# Removes exactly the files that the last "cmake --install" of that build
# recorded, then the program folder when nothing is left in it. The programs'
# data files (Chimko.cfg, Chimko.alm, SenderInf.wtp, address books, log/,
# keep/) are never in the list: in a writable program folder they keep it, and
# the folder stays with them; $XDG_DATA_HOME/chimko/ is not touched at all.
if(NOT MANIFEST OR NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} is missing (it is written by make install).")
endif()

file(STRINGS "${MANIFEST}" installed)
set(program_dirs)
foreach(file IN LISTS installed)
  set(path "$ENV{DESTDIR}${file}")
  if(IS_SYMLINK "${path}" OR EXISTS "${path}")
    if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
      message(WARNING "Not removed, a folder now: ${path}")
      continue()
    endif()
    file(REMOVE "${path}")
    message(STATUS "Removed: ${path}")
  endif()
  if(file MATCHES "/(Chimko|Wingtap)$")
    get_filename_component(dir "${path}" DIRECTORY)
    list(APPEND program_dirs "${dir}")
  endif()
endforeach()

# rmdir removes a folder only when it is empty.
list(REMOVE_DUPLICATES program_dirs)
foreach(dir IN LISTS program_dirs)
  execute_process(COMMAND rmdir "${dir}" RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(rc EQUAL 0)
    message(STATUS "Removed: ${dir}/")
  elseif(IS_DIRECTORY "${dir}")
    message(STATUS "Kept (it holds files that were not installed): ${dir}/")
  endif()
endforeach()
