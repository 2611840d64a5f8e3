# SPDX-License-Identifier: MIT
# The .rpm for the RPM distributions (Fedora, RHEL and its rebuilds,
# openSUSE): its header, its files, and what makes it the same bytes from
# any build. Read by CMakeLists.txt before include(CPack); cpack-checks.cmake
# gives it its install components.

# The target's RPM architecture, which its preset names where the RPM
# distributions ship one; no .rpm for the others.
set(WAVPEEK_RPM_ARCH "" CACHE STRING "The target's RPM architecture, for an .rpm; empty for none")
if(NOT WAVPEEK_RPM_ARCH)
  return()
endif()
set(CPACK_RPM_PACKAGE_ARCHITECTURE ${WAVPEEK_RPM_ARCH})

set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_SUMMARY "${wavpeek_summary}")
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_PACKAGE_GROUP Applications/Multimedia)
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
# Installed where it was built for, /usr; not relocatable with --prefix.
set(CPACK_PACKAGE_RELOCATABLE OFF)
# The package owns its files and its own two folders, never a system one:
# not the folders of man pages and licences, nor those where bash, zsh and
# fish look for completions.
set(share /usr/${CMAKE_INSTALL_DATAROOTDIR})
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/${CMAKE_INSTALL_MANDIR} /usr/${CMAKE_INSTALL_MANDIR}/man1 ${share}/licenses
    ${share}/bash-completion ${share}/bash-completion/completions ${share}/zsh ${share}/zsh/site-functions
    ${share}/fish ${share}/fish/vendor_completions.d)
set(CPACK_RPM_USER_FILELIST
    "%doc /usr/${CMAKE_INSTALL_DOCDIR}/README.md"
    "%doc /usr/${CMAKE_INSTALL_DOCDIR}/changelog"
    "%license /usr/${CMAKE_INSTALL_DATAROOTDIR}/licenses/wavpeek/LICENSE")
set(CPACK_RPM_CHANGELOG_FILE ${CMAKE_BINARY_DIR}/changelog.rpm)
# - the packager, from WAVPEEK_MAINTAINER like the .deb's maintainer;
# - a fixed build host and SOURCE_DATE_EPOCH as the build time, so that two
#   builds give the same bytes;
# - no links under /usr/lib/.build-id, which the package would own;
# - after the install, not the build machine's scripts (CPack has already
#   stripped the binary with the target's own strip, and brp-strip would
#   run the host's strip on another architecture's binary) but every file
#   given the time SOURCE_DATE_EPOCH: rpm's own clamping lowers only the
#   times that are later, and a file older than the commit kept its own.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define packager ${WAVPEEK_MAINTAINER}
%define _buildhost wavpeek.build
%define use_source_date_epoch_as_buildtime 1
%define _build_id_links none
")
string(APPEND CPACK_RPM_SPEC_MORE_DEFINE [[%define __os_install_post if [ -n "$SOURCE_DATE_EPOCH" ]; then find "$RPM_BUILD_ROOT" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +; fi]])
