#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's cmd loop, its ```bat block saved as a batch file and run by
# cmd (wine's, here) in a folder of three files, one with a space in its
# name: every file gets wavpeek-check's line and wavpeek's report, in the
# order of the folder, and the loop stops at nothing.
#
# usage: readme-cmd.sh FOLDER COMMAND...
#   FOLDER   where wavpeek.exe and wavpeek-check.exe are
#   COMMAND  runs a Windows program here (wine, with its settings)
set -u
folder=$1
shift
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
perl -ne 'if (/^ *```bat$/) { $on = 1; next } if ($on && /^ *```$/) { $on = 0; next } if ($on) { s/^ +//; s/\n/\r\n/; print }' \
    "$top/README.md" >"$work/loop.bat"
[[ -s $work/loop.bat ]] || { echo "README.md has no \`\`\`bat block"; exit 1; }
cp "$top/examples/tone.wav" "$work/"
cp "$top/examples/tone.wav" "$work/a b.wav"
head -c 30 "$top/examples/tone.wav" >"$work/short.wav"
# cmd finds the programs on its own PATH, which WINEPATH adds to.
got=$(cd "$work" && WINEPATH="Z:${folder//\//\\}" "$@" cmd /c loop.bat </dev/null 2>&1 | tr -d '\r\0')
ok='canonical: PCM, 16-bit, 1 channel, 8000 Hz, 0.25 s'
want="a b.wav: $ok
Audio File Format: RIFF
short.wav: not canonical: the file is 30 bytes, shorter than the 44-byte header; no audio found: a fmt  chunk at offset 12 runs past the end of the file (30 bytes)
Audio File Format: RIFF
tone.wav: $ok
Audio File Format: RIFF"
lines=$(grep -E '^(a b\.wav|short\.wav|tone\.wav): |^Audio File Format: ' <<<"$got")
if [[ $lines != "$want" ]]; then
    echo "README.md: its cmd loop does not give each file its line and its report:"
    diff -u <(echo "$want") <(echo "$lines")
    echo "all it printed:"
    echo "$got"
    exit 1
fi
echo "README.md: the cmd loop gives each of 3 files its line and its report"
