# SPDX-License-Identifier: MIT
# packaging/changelog, which is in Debian's format, rendered for a package:
#   format=debian  Debian's changelog of upstream's .deb: each version with
#                  the package's revision, signed by SIGNER
#   format=news    upstream's own changelog, plain: a heading of the version
#                  and the date, then the entries
#   format=rpm     the .rpm's %changelog: the date, SIGNER and the version
#                  with its release on the first line, then the entries
#
# usage: awk -v format=FORMAT -v release=N -v signer="Name <address>" \
#            -f changelog.awk changelog
BEGIN { split("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec", months, " ") }
/^wavpeek \(/ {
    version = substr($2, 2, length($2) - 2)
    n = 0
    if (format == "debian") { sub(/\)/, "-" release ")"); print }
    next
}
format == "debian" { sub(/@changelog_signer@/, signer); print; next }
/^  \* / { body[++n] = substr($0, 5); star[n] = 1; next }
/^    / { body[++n] = substr($0, 5); star[n] = 0; next }
/^ -- / {
    # " -- @changelog_signer@  Tue, 22 Dec 2026 20:00:00 +0000"
    match($0, /  [A-Z][a-z][a-z], /)
    split(substr($0, RSTART + 2), date, " ")
    if (format == "rpm") {
        printf "* %s %s %s %s %s - %s-%s\n", substr(date[1], 1, 3), date[3], date[2], date[4],
            signer, version, release
        for (i = 1; i <= n; i++) print (star[i] ? "- " : "  ") body[i]
    } else {
        for (m = 1; months[m] != date[3]; m++) {}
        printf "%swavpeek %s (%s-%02d-%02d)\n\n", (printed++ ? "\n" : ""), version, date[4], m, date[2]
        for (i = 1; i <= n; i++) print (star[i] ? "  * " : "    ") body[i]
    }
    if (format == "rpm") print ""
}
