# What `cmake --install` puts on a machine, and the Debian package CPack makes of it
# (scripts/package). Paths are relative, so the package's /usr prefix applies.

find_program(QTV_GZIP gzip REQUIRED)

# A file compressed the way Debian wants it: maximum compression, no name or time stamp, so that
# the same source gives the same bytes.
function(qtv_gzip source output)
    add_custom_command(OUTPUT ${output}
        COMMAND sh -c "\"$1\" -9n < \"$2\" > \"$3\"" sh ${QTV_GZIP} ${source} ${output}
        DEPENDS ${source} VERBATIM)
endfunction()

# Installs a program and its manual page, docs/man/<program>.1.
function(qtv_install_program program)
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    set(page ${PROJECT_BINARY_DIR}/man/${program}.1.gz)
    qtv_gzip(${PROJECT_SOURCE_DIR}/docs/man/${program}.1 ${page})
    add_custom_target(${program}-man ALL DEPENDS ${page})
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

qtv_install_program(qtv5170)
qtv_install_program(qtv5170-sim)
qtv_install_program(qtv5170-log)
set(QTV_LOG_DESCRIPTION "qtv5170-log records the same runs from a script, a terminal or a service,
with no display, into the same database and as CSV or JSON Lines.

")

set(QTV_APP_ID io.github.qtv5170)
install(FILES assets/${QTV_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES assets/${QTV_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES assets/qtv5170.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(changelog ${PROJECT_BINARY_DIR}/changelog.gz)
qtv_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${changelog})
add_custom_target(changelog ALL DEPENDS ${changelog})
install(FILES README.md packaging/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES docs/qtv5170-log.service DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qtv5170)
set(CPACK_PACKAGE_VENDOR "The qtv5170 developers")
set(CPACK_PACKAGE_CONTACT "qtv5170 maintainers <maintainers@users.noreply.c-seed-1c03e776.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "remote control and recording for a QTV-5170 bench multimeter")
set(CPACK_PACKAGE_DESCRIPTION
    "qtv5170 controls a QTV-5170 dual-display bench multimeter over RS-232 or
GPIB and records what it measures. An on-screen front panel chooses the
function and range and switches the meter's math modes (hold, max/min,
relative, limit compare, dBm). A sampling run shows each reading on a digital
display, an analog needle meter, a trend graph with limit lines and statistics,
and a sample table. Finished runs are kept as trace records in a local SQLite
database; they can be reloaded, exported as CSV, printed as a report or saved
as PDF.

${QTV_LOG_DESCRIPTION}qtv5170-sim is a virtual meter on a pseudo-terminal or a TCP port, for trying
the programs without a meter.

Opening a serial port needs membership in the dialout group
(sudo adduser $USER dialout, then log in again); the package changes no group.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The libraries come from the binaries (dpkg-shlibdeps); these are what Qt loads at run time and
# no binary names: the SQLite database driver and the platform plugins that open a window.
# fonts-arphic-uming has the Chinese characters of the captions ("間隔Time:"): without it they
# show as boxes.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, qt6-qpa-plugins, fonts-arphic-uming")
# The seven-segment face of the digital display (without it the display uses a plain font), and
# Qt's PostgreSQL driver for trace records on a lab's server (without it only the local file).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dseg, libqt6sql6-psql")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
