# SPDX-License-Identifier: MIT
# Read by cpack before it builds a package. No address is made up for the
# packager: a .deb or an .rpm is built only once one has been given.
if(CPACK_GENERATOR MATCHES "^(DEB|RPM)$" AND NOT CPACK_DEBIAN_PACKAGE_MAINTAINER)
  message(FATAL_ERROR "A package needs a maintainer: configure with "
                      "-DWAVPEEK_MAINTAINER=\"Name <address>\" first")
endif()
list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 build)
# The packages alone in the folder they are written to (cpack -B, or the
# package preset's folder); CPack's scratch goes to the build folder.
set(CPACK_OUTPUT_FILE_PREFIX "${CPACK_PACKAGE_DIRECTORY}")
set(CPACK_PACKAGE_DIRECTORY "${build}")
# rpmbuild takes no path with a space, and CPack refuses such a scratch
# folder for it: from a build folder with a space in its path the .rpm's
# scratch goes beside the package, in the folder it is written to, which
# then must have none (packaging/build-all sees to it).
if(CPACK_GENERATOR STREQUAL "RPM" AND build MATCHES " ")
  if(CPACK_OUTPUT_FILE_PREFIX MATCHES " ")
    message(FATAL_ERROR "rpmbuild takes no path with a space, and both the build folder (${build}) "
                        "and the folder the .rpm goes to (${CPACK_OUTPUT_FILE_PREFIX}) have one: "
                        "give cpack -B a folder without")
  endif()
  set(CPACK_PACKAGE_DIRECTORY "${CPACK_OUTPUT_FILE_PREFIX}")
endif()
# Each package its components (see CMakeLists.txt): the binaries and
# their completions, the compressed man pages, and its own documents.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_INSTALL_CMAKE_PROJECTS
      "${build};wavpeek;Unspecified;/;${build};wavpeek;packaged;/;${build};wavpeek;debian;/")
elseif(CPACK_GENERATOR STREQUAL "RPM")
  set(CPACK_INSTALL_CMAKE_PROJECTS
      "${build};wavpeek;Unspecified;/;${build};wavpeek;packaged;/;${build};wavpeek;rpm;/")
endif()
