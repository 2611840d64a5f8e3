# SPDX-License-Identifier: MIT
# packaging/changelog, in Debian's format, as the %changelog of the .rpm:
# each entry's signer and date move from its trailer to its first line,
# with the version and the release.
#
# usage: awk -v release=N -f rpm-changelog.awk changelog
/^wavpeek \(/ { version = substr($2, 2, length($2) - 2); n = 0; next }
/^  \* / { body[++n] = "- " substr($0, 5); next }
/^    / { body[++n] = "  " substr($0, 5); next }
/^ -- / {
    # " -- Name <address>  Tue, 22 Dec 2026 20:00:00 +0000"
    at = index($0, ">  ")
    signer = substr($0, 5, at - 4)
    split(substr($0, at + 3), date, " ")
    printf "* %s %s %s %s %s - %s-%s\n", substr(date[1], 1, 3), date[3], date[2], date[4],
        signer, version, release
    for (i = 1; i <= n; i++) print body[i]
    print ""
}
