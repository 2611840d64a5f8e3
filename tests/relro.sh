#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# While wavpeek or wavpeek-check runs, its RELRO range (the GOT, the
# constructor and destructor tables, constant pointers) is read-only, at
# every page size the target's kernels use: whoever starts it (the dynamic
# loader, glibc's static start-up, the program itself against musl) has
# protected it, and the range, rounded to whole pages, still covers the
# segment's end.
# - Run here: seen in /proc/PID/maps while the program waits: wavpeek in
#   its open() of a FIFO that no one writes, wavpeek-check (which never
#   waits on a FIFO) in a write to a pipe that no one reads, at this
#   machine's page size.
# - Under qemu-user: qemu -p PAGE -strace records the mprotect(PROT_READ)
#   that covers the segment, at each page size.
# A binary without a GNU_RELRO segment (MIPS, where the GOT stays writable)
# has nothing to protect, and a host without readelf, getconf or /proc
# cannot tell: exit status 77, skipped, with the reason. Any other binary
# whose range is not protected fails.
#
# usage: relro.sh PAGES COMMAND...
#   PAGES    the page sizes of the target's kernels, in bytes: 4096,65536
#   COMMAND  runs the program, through qemu-user where this machine cannot
set -u
IFS=, read -ra pages <<<"$1"
shift
command=("$@")
wavpeek=${command[-1]}
command -v readelf >/dev/null || { echo "skipped: relro.sh needs readelf (binutils), which is missing here"; exit 77; }
segments=$(readelf -lW "$wavpeek")
read -r vaddr memsz < <(awk '$1 == "GNU_RELRO" { print $3, $6 }' <<<"$segments") ||
    { echo "skipped: $wavpeek has nothing to protect (no GNU_RELRO)"; exit 77; }
end=$((vaddr + memsz))
pie=$(grep -c 'Type: *DYN' < <(readelf -hW "$wavpeek"))

# covers PAGE FROM TO BASE: the protected pages FROM-TO hold the segment of
# a binary placed at BASE, and say so.
covers() {
    local from=$2 to=$3 base=$4
    printf 'RELRO %#x-%#x at %d-byte pages: protected %#x-%#x' \
        $((base + vaddr)) $((base + end)) "$1" "$from" "$to"
    if ((from % $1 == 0 && from <= base + vaddr && to >= base + end)); then
        echo ", covered"
    else
        echo ", NOT covered"
        return 1
    fi
}

failed=0
if [[ ${command[0]##*/} == qemu-* ]]; then
    for page in "${pages[@]}"; do
        # With no argument wavpeek protects the range, then prints its usage.
        calls=$("${command[0]}" -p "$page" -strace "${command[@]:1}" 2>&1 >/dev/null |
            sed -n 's/.* mprotect(\(0x[0-9a-f]*\),\([0-9]*\),PROT_READ) = 0$/\1 \2/p')
        found=
        while read -r at length; do
            [[ -n $at ]] || continue
            # A PIE lies where the first page of its range is the call's.
            base=0
            ((pie)) && base=$((at - (vaddr & ~(page - 1))))
            covers "$page" $((at)) $((at + length)) "$base" && found=yes && break
        done <<<"$calls"
        [[ -n $found ]] || { echo "at $page-byte pages: no mprotect(PROT_READ) covers RELRO"; failed=1; }
    done
    exit "$failed"
fi

[[ -r /proc/self/maps ]] || { echo "skipped: no /proc here"; exit 77; }
command -v getconf >/dev/null || { echo "skipped: relro.sh needs getconf, for the page size, which is missing here"; exit 77; }
page=$(getconf PAGESIZE)
for p in "${pages[@]}"; do
    ((p == page)) || echo "not checked at $p-byte pages: this machine's are $page bytes"
done
work=$(mktemp -d)
# release: the program let go of what holds it (the FIFO given a writer,
# the pipe a reader that drains it), and waited for. Nothing is signalled
# by its process ID, which may belong to another process once it has
# ended.
release() {
    if [[ -n ${reader:-} ]]; then
        cat "$work/fifo" >/dev/null {reader}<&- &
        exec {reader}<&-
    elif [[ -p $work/fifo ]]; then
        # Opened for reading and writing, a FIFO does not wait for a
        # partner, so this cannot hang if the program has already gone.
        exec {writer}<>"$work/fifo"
        exec {writer}>&-
    fi
    wait
}
trap 'release; rm -rf "$work"' EXIT
mkfifo "$work/fifo"
reader=
if [[ ${wavpeek##*/} == wavpeek-check* || ${wavpeek##*/} == wavpeek-fix* ]]; then
    # More lines than a pipe holds, to a pipe read by no one until the maps
    # are read: 2,000 files of 44 bytes (named, for wavpeek-fix, which
    # refuses each and writes none).
    mkdir "$work/folder"
    perl -e 'for (1 .. 2000) { open my $f, ">", "$ARGV[0]/$_.wav" or die "$!\n"; print $f "x" x 44 }' "$work/folder"
    exec {reader}<>"$work/fifo"
    names=("$work/folder")
    [[ ${wavpeek##*/} != wavpeek-fix* ]] || names=("$work/folder"/*.wav)
    "${command[@]}" "${names[@]}" >"$work/fifo" 2>/dev/null &
    pid=$!
    waiting='(anon_)?pipe_write|pipe_wait(_writable)?'
else
    "${command[@]}" "$work/fifo" >/dev/null 2>&1 &
    pid=$!
    waiting='wait_for_partner|fifo_open'
fi
for ((i = 0; i < 500; i++)); do
    state=$(cat "/proc/$pid/wchan" 2>/dev/null)
    [[ $state =~ ^($waiting)$ ]] && break
    sleep 0.01
done
maps=$(cat "/proc/$pid/maps")
# A PIE is placed at the start of its first mapping.
base=0
if ((pie)); then
    file=$(realpath "$wavpeek")
    while read -r range _ offset _ _ path; do
        [[ $path == "$file" && $offset == 00000000 ]] && { base=$((0x${range%-*})); break; }
    done <<<"$maps"
fi
# The read-only mappings that meet the range, merged where they touch.
from= to=
while read -r range mode _; do
    lo=$((0x${range%-*})) hi=$((0x${range#*-}))
    ((lo < base + end && hi > base + vaddr)) || continue
    [[ $mode == r--p ]] || continue
    if [[ -z $from ]]; then from=$lo to=$hi; elif ((lo == to)); then to=$hi; fi
done <<<"$maps"
covers "$page" "${from:-0}" "${to:-0}" "$base"
