# `cpack -G DEB` in the build folder makes a Debian package of the installed files; the
# dependencies come from the shared libraries the programs link (dpkg-shlibdeps).
set(CPACK_PACKAGE_NAME vilo)
set(CPACK_PACKAGE_VENDOR "The Vilo authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "check whether a concrete slab on the ground stays dry enough for its floor")
set(CPACK_PACKAGE_DESCRIPTION
    "Vilo is a desktop calculator for building-physics engineers. From a
slab's build-up, the building's size, the indoor climate and the nearest
city it calculates the temperatures, vapour contents and relative
humidities in and under a floor on a concrete slab on the ground, compares
them with the floor's critical relative humidity and prints a report.
The reference tables can be edited and shared; vilo-calc runs many cases
without windows. Everything exists in English and Swedish.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Vilo authors <authors@vilo.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Qt SQL drivers are plugins, which dpkg-shlibdeps cannot see: SQLite for the table
# files; PostgreSQL only for an office's shared tables. pxlib, which reads table files of
# the old format, is loaded only when there are some, so it is not linked either.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, pxlib1")
# Qt's own Swedish texts for the file dialogs of the Swedish windows; without them those
# dialogs keep Qt's English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-psql, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
