# The Debian package: "make deb", or "cpack -G DEB" in the build folder, gives
# <build>/chimko_<version>_amd64.deb. It holds what "make install" puts in place
# (the component "chimko" of desktop/CMakeLists.txt) under /usr, and the
# component "debian", which only the package installs: the copyright file and
# the changelog in /usr/share/doc/chimko/. The package has no maintainer
# scripts: the menu and icon caches follow through the triggers of
# desktop-file-utils and hicolor-icon-theme.
#
# Each component is installed by name, so cpack records what it staged in
# install_manifest_<component>.txt and leaves install_manifest.txt, from which
# "make uninstall" works, as "make install" wrote it.

set(CHIMKO_PACKAGE_MAINTAINER "Chimko developers <chimko@example.org>" CACHE STRING
    "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME chimko)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${CHIMKO_PACKAGE_MAINTAINER}")
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};chimko;/"
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};debian;/")
# The menu entries name the launchers by their full path, which is the path on
# the installed system only when the prefix is /usr and the staging folder comes
# in through DESTDIR.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # chimko_<version>_<architecture>.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CHIMKO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Libraries linked at build time are found by dpkg-shlibdeps. The sound
# libraries are opened on first use (platform/sound_backend.cpp), so they are
# named here, with the Japanese fonts every window is drawn with.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0, libsdl2-mixer-2.0-0, fonts-ipafont-gothic, fonts-ipafont-mincho")
# Japanese texts of the standard buttons, a General MIDI sound font for MIDI
# bells, and xdg-open for opening folders, documents and the user guide.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, timgm6mb-soundfont | sf2-soundfont-gm, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Japanese alarm and timer program with its own mail sender
Chimko is an alarm and timer program for the desktop with a Japanese user
interface: fifty numbered alarm settings with calendar rules, pre-bells,
repeats and a day off. A bell can play a sound, show a message, start a
program, send an alarm mail or notify another computer, and three kitchen
timers count down beside the clock.

Wingtap, its companion, sends plain-text mail to one recipient or to a group
address book over SMTP, with optional STARTTLS or TLS and SMTP authentication.

Both programs read and write the files of earlier versions, so existing alarm
settings, options and sender settings can be copied in and used as they are.")

include(CPack)
