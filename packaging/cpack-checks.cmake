# Read by cpack before it builds a package. No address is made up for the
# packager: a .deb is built only once one has been given.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_DEBIAN_PACKAGE_MAINTAINER)
  message(FATAL_ERROR "A .deb needs a maintainer: configure with "
                      "-DWAVPEEK_MAINTAINER=\"Name <address>\" first")
endif()
list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 build)
# The packages alone in the folder they are written to (cpack -B, or the
# package preset's folder); CPack's scratch goes to the build folder.
set(CPACK_OUTPUT_FILE_PREFIX "${CPACK_PACKAGE_DIRECTORY}")
set(CPACK_PACKAGE_DIRECTORY "${build}")
# The lintian overrides are installed into the .deb alone.
if(CPACK_GENERATOR STREQUAL "DEB")
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${build}" wavpeek debian /)
endif()
