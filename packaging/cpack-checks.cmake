# Read by cpack before it builds a package. No address is made up for the
# packager: a .deb is built only once one has been given.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_DEBIAN_PACKAGE_MAINTAINER)
  message(FATAL_ERROR "A .deb needs a maintainer: configure with "
                      "-DWAVPEEK_MAINTAINER=\"Name <address>\" first")
endif()
