# Installation rules and, on Linux, the Debian package (cpack -G DEB).
# Everything goes into one install component, "ketrun", and the package is
# made from that component alone, so install rules that a dependency might
# bring along never end up in the .deb.
include(GNUInstallDirs)

set(KETRUN_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR}/../packaging)

install(TARGETS ketrun-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ketrun)
if(TARGET ketrun)
  install(TARGETS ketrun RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ketrun)
endif()

if(UNIX AND NOT APPLE)
  # The manual page goes in compressed; -n leaves out name and time stamp so
  # that the same page always gives the same bytes.
  find_program(KETRUN_GZIP gzip REQUIRED)
  set(manpage_gz ${CMAKE_CURRENT_BINARY_DIR}/ketrun-cli.1.gz)
  add_custom_command(
    OUTPUT ${manpage_gz}
    COMMAND ${CMAKE_COMMAND} -E copy ${KETRUN_PACKAGING_DIR}/ketrun-cli.1 ${CMAKE_CURRENT_BINARY_DIR}/ketrun-cli.1
    COMMAND ${KETRUN_GZIP} -9nf ${CMAKE_CURRENT_BINARY_DIR}/ketrun-cli.1
    DEPENDS ${KETRUN_PACKAGING_DIR}/ketrun-cli.1
    COMMENT "Compressing the manual page ketrun-cli.1"
    VERBATIM)
  add_custom_target(ketrun_manpage ALL DEPENDS ${manpage_gz})
  install(FILES ${manpage_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ketrun)

  if(TARGET ketrun)
    install(FILES ${KETRUN_PACKAGING_DIR}/ketrun.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT ketrun)
    install(FILES ${KETRUN_PACKAGING_DIR}/ketrun.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT ketrun)
  endif()

  set(KETRUN_PACKAGE_CONTACT "Ketrun developers <ketrun@example.org>"
      CACHE STRING "Maintainer named in the Debian package")

  set(CPACK_GENERATOR DEB)
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ketrun;/")
  set(CPACK_PACKAGE_NAME ketrun)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_CONTACT "${KETRUN_PACKAGE_CONTACT}")
  # No ";" in these texts: CMake would take it for a list separator.
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converts F-Engrave G-code to semicolon comments and .gcode files")
  string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Ketrun rewrites the G-code files F-Engrave makes (comments in parentheses,\n"
    "files ending in .ngc) for machines that want semicolon comments and files\n"
    "ending in .gcode. It can join the MAIN, V-CLEAN and CLEAN files of an\n"
    "engraving job, with an optional START and END file and a tool-change line,\n"
    "into one file. The package holds the Qt window (ketrun) and the\n"
    "command-line front end (ketrun-cli).")
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # dpkg-shlibdeps finds the libraries the programs link (Qt, libstdc++);
  # the platform plugin that opens the window on X11 is loaded at run time,
  # so it must be named here.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  if(TARGET ketrun)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
    # Qt's SVG icon engine, for the window to show the installed icon.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libqt6svg6)
  endif()
  include(CPack)
endif()
