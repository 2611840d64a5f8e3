# SPDX-License-Identifier: MIT
# CHANGELOG, upstream's own, plain (a heading of the version, the date and
# the time in UTC, then the entries; the first may be for a version not yet
# released, and is left out), rendered for a package:
#   format=debian  Debian's changelog of upstream's .deb: each version with
#                  the package's revision, signed by SIGNER
#   format=rpm     the .rpm's %changelog: the date, SIGNER and the version
#                  with its release on the first line, then the entries
#
# usage: awk -v format=FORMAT -v release=N -v signer="Name <address>" \
#            -f changelog.awk CHANGELOG
BEGIN {
    split("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec", months, " ")
    split("Sun Mon Tue Wed Thu Fri Sat", days, " ")
    split("0 3 2 5 0 3 5 1 4 6 2 4", shift, " ")
}
# The day of the week of a date in the Gregorian calendar (Sakamoto's).
function weekday(y, m, d) {
    if (m < 3) y--
    return days[(y + int(y / 4) - int(y / 100) + int(y / 400) + shift[m] + d) % 7 + 1]
}
function finish() {
    if (version == "") return
    if (format == "debian") {
        printf "\n -- %s  %s, %02d %s %d %s:00 +0000\n", signer, weekday(y, m, d), d, months[m], y, time
    }
    if (format == "rpm") print ""
}
# An entry for a version not yet released is no package's.
/^wavpeek [0-9][0-9.]* \(unreleased\)$/ { skip = 1; next }
skip && !/^wavpeek [0-9]/ { next }
# "wavpeek 1.5.0 (2026-12-24 18:00 UTC)"
/^wavpeek [0-9]/ {
    skip = 0
    finish()
    version = $2
    time = $4
    split(substr($3, 2, 10), date, "-")
    y = date[1] + 0; m = date[2] + 0; d = date[3] + 0
    if (format == "debian") {
        printf "%swavpeek (%s-%s) unstable; urgency=medium\n\n", (NR > 1 ? "\n" : ""), version, release
    } else {
        printf "* %s %s %02d %d %s - %s-%s\n", weekday(y, m, d), months[m], d, y, signer, version, release
    }
    next
}
/^  \* / { print (format == "debian" ? $0 : "- " substr($0, 5)); next }
/^    / { print (format == "debian" ? $0 : "  " substr($0, 5)); next }
END { finish() }
