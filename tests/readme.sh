#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's examples, run as a newcomer runs them: in a copy of the
# working tree as it stands (without build/ and .git), every ```sh block in
# order (the first builds wavpeek, which the later ones find on PATH), with
# examples/tone.wav beside them. Where a ```text block follows a ```sh
# block, it is what that block prints, standard output and error together,
# and the two are compared. A ```shell block needs what a copy does not
# have (a release's files, the network, a key) and is shown, not run. (The
# sample report of the first ```console block is checked by tests/copies.sh.)
#
# usage: tests/readme.sh
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tree"
(cd "$top" && tar --exclude=./build --exclude=./.git -cf - .) | tar -xf - -C "$work/tree"
cd "$work/tree"
cp examples/tone.wav .
export PATH=$PWD/build/release:$PATH

# The fenced blocks, in order: block.N.LANG holds the Nth one's lines.
perl -ne 'if (/^```(\w*)$/) { if (defined $lang) { close $out; undef $lang }
        else { $lang = $1 || "none"; $n++; open $out, ">", "../block.$n.$lang" or die } next }
    print $out $_ if defined $lang' README.md
blocks=$(cd .. && ls block.* | sort -t. -k2,2n)

ran=0 last=
for b in $blocks; do
    lang=${b##*.}
    if [[ $lang == text && -n $last ]]; then
        echo "== its output, as the README shows it"
        diff -u "../$b" "$work/out" || { echo "README.md: the block's output is not what follows it"; exit 1; }
    fi
    last=
    [[ $lang == sh ]] || continue
    # The test command itself is what runs this script.
    if [[ $(<"../$b") == 'cmake --workflow --preset test' ]]; then
        echo "== README: the test command, which is running this"
        continue
    fi
    ran=$((ran + 1))
    echo "== README, shell block $ran:"
    sed 's/^/    /' "../$b"
    bash -euo pipefail "../$b" >"$work/out" 2>&1 || { cat "$work/out"; echo "failed"; exit 1; }
    last=$b
done
((ran > 0)) || { echo "no shell block in the README"; exit 1; }
echo "ok"
