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
  # Manual pages and the changelog go in compressed; -n leaves out name and
  # time stamp so that the same text always gives the same bytes.
  find_program(KETRUN_GZIP gzip REQUIRED)
  function(ketrun_install_gzipped source installed_name destination)
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${installed_name}.gz)
    add_custom_command(
      OUTPUT ${compressed}
      COMMAND ${CMAKE_COMMAND} -E copy ${KETRUN_PACKAGING_DIR}/${source} ${CMAKE_CURRENT_BINARY_DIR}/${installed_name}
      COMMAND ${KETRUN_GZIP} -9nf ${CMAKE_CURRENT_BINARY_DIR}/${installed_name}
      DEPENDS ${KETRUN_PACKAGING_DIR}/${source}
      COMMENT "Compressing ${installed_name}"
      VERBATIM)
    string(MAKE_C_IDENTIFIER "ketrun_gzip_${installed_name}" target)
    add_custom_target(${target} ALL DEPENDS ${compressed})
    install(FILES ${compressed} DESTINATION ${destination} COMPONENT ketrun)
  endfunction()

  set(docdir ${CMAKE_INSTALL_DATADIR}/doc/ketrun)
  ketrun_install_gzipped(ketrun-cli.1 ketrun-cli.1 ${CMAKE_INSTALL_MANDIR}/man1)
  ketrun_install_gzipped(changelog changelog.Debian ${docdir})
  install(FILES ${KETRUN_PACKAGING_DIR}/copyright DESTINATION ${docdir} COMPONENT ketrun)
  install(FILES ${KETRUN_PACKAGING_DIR}/ketrun.lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME ketrun COMPONENT ketrun)

  if(TARGET ketrun)
    ketrun_install_gzipped(ketrun.1 ketrun.1 ${CMAKE_INSTALL_MANDIR}/man1)
    # The desktop file and the metainfo carry the program's AppStream id.
    install(FILES ${KETRUN_PACKAGING_DIR}/org.example.ketrun.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT ketrun)
    install(FILES ${KETRUN_PACKAGING_DIR}/org.example.ketrun.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT ketrun)
    install(FILES ${KETRUN_PACKAGING_DIR}/ketrun.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT ketrun)
    # .ngc files as G-code, so that file managers offer them to Ketrun.
    install(FILES ${KETRUN_PACKAGING_DIR}/ketrun-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
            RENAME ketrun.xml COMPONENT ketrun)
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
