# Writes chimko.desktop and wingtap.desktop from their templates with Exec set to
# the launcher under the install prefix, and installs them into
# share/applications (recorded in install_manifest.txt like every other file).
# Runs inside "cmake --install", where CMAKE_INSTALL_PREFIX is the prefix given.

# The Exec value for one program path, quoted as the desktop entry rules ask
# when it holds a reserved character: inside the quotes ", `, $ and \ take a
# backslash, and every backslash of the value is doubled again as in any string
# value; % is written %%.
function(desktop_exec_value path out)
  set(v "${path}")
  string(REPLACE "%" "%%" v "${v}")
  if(v MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
    string(REPLACE "\\" "\\\\" v "${v}")
    string(REPLACE "\"" "\\\"" v "${v}")
    string(REPLACE "`" "\\`" v "${v}")
    string(REPLACE "$" "\\$" v "${v}")
    string(REPLACE "\\" "\\\\" v "${v}")
    set(v "\"${v}\"")
  endif()
  set(${out} "${v}" PARENT_SCOPE)
endfunction()

function(install_desktop_files source_dir work_dir)
  # One work folder per destination: installs into other prefixes, or the
  # package's staging folder, may run at the same time from the same build.
  string(MD5 destination "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
  set(work_dir "${work_dir}/${destination}")
  foreach(app chimko wingtap)
    desktop_exec_value("${CMAKE_INSTALL_PREFIX}/bin/${app}" EXEC)
    configure_file("${source_dir}/${app}.desktop.in" "${work_dir}/${app}.desktop" @ONLY)
    file(INSTALL "${work_dir}/${app}.desktop" DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications")
  endforeach()
  file(REMOVE_RECURSE "${work_dir}")
  # file(INSTALL) records into the function's own copy of the list.
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()
