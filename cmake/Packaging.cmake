# The Debian package: `cpack -G DEB` in a build folder, after a build of the
# installed targets, writes vantrel_<version>_<arch>.deb with both programs,
# the users' manual, the desktop entry and the icons under /usr.
# `bash tools/setup.sh package` builds just those targets and runs it.
set(VANTREL_PACKAGE_MAINTAINER "Vantrel maintainers <maintainers@vantrel.example>"
    CACHE STRING "Maintainer field of the Debian package: name <address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Vantrel")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "HEC-RAS 2D plan results to WASP hydrodynamic input")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# RelWithDebInfo objects carry their debug information; users get it stripped.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME vantrel)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VANTREL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack puts the summary above this as the description's first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Vantrel assigns whole HEC-RAS 2D cells to WASP segments and writes their
volumes, depths, velocities and flows for every output step as the text file
that WASP's Hydrolink step reads, with GIS layers, statistics and a run log.
.
The package holds the window (vantrel), the command line (vantrel-cli) and
the users' manual.")
# The Depends line is worked out by dpkg-shlibdeps (dpkg-dev) from the
# libraries the programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Help > User Guide opens the manual with the desktop's PDF viewer.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")

include(CPack)
