#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# While wavpeek runs, its RELRO range (the GOT, the constructor and
# destructor tables, constant pointers) is read-only: whoever starts it
# (the dynamic loader, glibc's static start-up, wavpeek itself against
# musl) has protected it. Seen in /proc/PID/maps while wavpeek waits in its
# open() of a FIFO that no one writes. Linux, a binary that runs here; the
# exit status is 77 (skipped) elsewhere.
#
# usage: relro.sh WAVPEEK
set -u
wavpeek=$1
[[ -r /proc/self/maps ]] || { echo "skipped: no /proc here"; exit 77; }
command -v readelf >/dev/null || { echo "skipped: no readelf here"; exit 77; }
segments=$(readelf -lW "$wavpeek")
read -r vaddr memsz < <(awk '$1 == "GNU_RELRO" { print $3, $6 }' <<<"$segments") ||
    { echo "skipped: $wavpeek has nothing to protect (no GNU_RELRO)"; exit 77; }
page=$(getconf PAGESIZE)

work=$(mktemp -d)
trap 'rm -rf "$work"; [[ -z ${pid:-} ]] || kill "$pid" 2>/dev/null' EXIT
mkfifo "$work/fifo"
"$wavpeek" "$work/fifo" >/dev/null 2>&1 &
pid=$!
for ((i = 0; i < 500; i++)); do
    state=$(cat "/proc/$pid/wchan" 2>/dev/null)
    [[ $state == wait_for_partner || $state == fifo_open ]] && break
    sleep 0.01
done
maps=$(cat "/proc/$pid/maps")
# A PIE is placed at the start of its first mapping.
base=0
if grep -q 'Type: *DYN' < <(readelf -hW "$wavpeek"); then
    file=$(realpath "$wavpeek")
    while read -r range _ offset _ _ path; do
        [[ $path == "$file" && $offset == 00000000 ]] && { base=$((0x${range%-*})); break; }
    done <<<"$maps"
fi
from=$(((base + vaddr) & ~(page - 1)))
to=$(((base + vaddr + memsz) & ~(page - 1)))
((to > from)) || { echo "skipped: the RELRO range fills no whole page"; exit 77; }
perms=$(while read -r range mode _; do
    ((0x${range%-*} < to && 0x${range#*-} > from)) && echo "$mode"
done <<<"$maps" | sort -u)
printf 'RELRO %#x-%#x: %s\n' "$from" "$to" "${perms:-not mapped}"
[[ $perms == r--p ]]
