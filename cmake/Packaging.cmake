# The Debian package, built by scripts/package.sh. Its dependencies on shared libraries are read
# from the installed binaries by dpkg-shlibdeps; only what Qt loads at run time is written here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zackenwelt-import)
# The release's version, as the metainfo file gives it; the binaries report the full 0.9.1.0.
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
set(CPACK_PACKAGE_CONTACT "Zackenwelt Dev <dev@zackenwelt.local>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Kommentare von zackenwelt.de ins Steigheft-Logbuch übernehmen")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Zackenwelt Import zeigt die Wegdatenbank von zackenwelt.de in seinem Fenster, liest eine\n"
  "Wegseite, findet Gipfel und Weg im Steigheft-Logbuch und übernimmt die neuen Kommentare.\n"
  "Mit dem Werkzeug zackenwelt-logbook, das Logbücher anlegt und einträgt.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Plugins that Qt opens by name at run time, so dpkg-shlibdeps cannot see them: the SQL drivers
# of the logbook stores (SQLite, PostgreSQL), the window system's platform plugins, and the SVG
# image and icon plugins that draw the window icon; and Qt's German texts, read at run time.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6sql6-psql, qt6-qpa-plugins, libqt6svg6, qt6-translations-l10n")
include(CPack)
