#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# common/unseen.h, the characters a terminal is shown as \xHH, is what
# common/unseen.py writes from the Unicode Character Database installed
# here (Debian's unicode-data puts it in /usr/share/unicode), byte for byte.
# Without python3 or the database, or with a database of another version of
# Unicode than the header's (a newer distribution's: moving to it is a run
# of unseen.py, on purpose), exit status 77: skipped, with the reason.
# Under CI=true, which installs both (.ci/run), each of those fails instead.
#
# usage: unseen.sh [UCD]
#   UCD  the database's folder, /usr/share/unicode by default
set -u
export LC_ALL=C
top=$(cd "$(dirname "$0")/.." && pwd)
ucd=${1:-/usr/share/unicode}
header=$top/common/unseen.h

# cannot WHY: skipped for that reason, or failed under CI=true.
cannot() {
    if [[ ${CI:-} == true ]]; then
        echo "FAIL: $1, and CI needs the test (.ci/run installs python3 and unicode-data)"
        exit 1
    fi
    echo "skipped: $1"
    exit 77
}

# The version of Unicode the header of FILE names.
unicode() { sed -n 's/.*Unicode Character Database of Unicode \([0-9.]*\):.*/\1/p' "$1" | head -n 1; }

python=$(command -v python3) || cannot "no python3 here"
for file in UnicodeData.txt PropList.txt DerivedCoreProperties.txt; do
    [[ -r $ucd/$file ]] || cannot "no $ucd/$file here (Debian's unicode-data installs it)"
done
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
"$python" -S "$top/common/unseen.py" "$ucd" >"$work/unseen.h" || { echo "FAIL: common/unseen.py failed"; exit 1; }
theirs=$(unicode "$work/unseen.h") ours=$(unicode "$header")
if [[ $theirs != "$ours" ]]; then
    cannot "$ucd is the database of Unicode $theirs, common/unseen.h of Unicode $ours ('python3 common/unseen.py >common/unseen.h' moves the table to it)"
fi
if ! cmp -s "$work/unseen.h" "$header"; then
    echo "FAIL: common/unseen.h is not what common/unseen.py writes from $ucd (- the header, + unseen.py):"
    diff -u "$header" "$work/unseen.h" | sed 1,2d | head -n 40
    exit 1
fi
echo "common/unseen.h is what common/unseen.py writes from $ucd, Unicode $ours"
