#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's examples, run as a newcomer runs them: in a copy of the
# working tree as it stands (without build/ and .git), with examples/tone.wav
# and short.wav (its first 30 bytes) beside them.
# - Every ```sh block runs in order under sh, as a user pastes it into any
#   POSIX shell (the first builds wavpeek, which the later ones find on
#   PATH). A block that begins by defining a function is a definition: the
#   later blocks run with it. A block that runs ffmpeg or sox is skipped,
#   and said so, where that program is missing. The test command itself is
#   what runs this script, and is not run again.
# - Where a ```text block follows a ```sh block, it is what that block
#   prints, standard output and error together, with every byte that is
#   neither printable ASCII, a tab nor a newline shown as \xHH, as a
#   terminal is shown a code; the two are compared.
# - Each row of the table of real files names commands that write out.wav
#   from tone.wav, and the report lines that wavpeek then prints (as a
#   terminal shows them); each command is run where its program is
#   installed, and each line must be in the report, with status 1 where the
#   line is the not-RIFF message and 0 otherwise.
# The last line is "N passed, F failed, S skipped", as a table's is.
# A ```shell block needs what a copy does not have (a release's files, the
# network, a key) and is shown, not run. (The sample report of the first
# ```console block is checked by tests/copies.sh.)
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
head -c 30 tone.wav >short.wav
export PATH=$PWD/build/release:$PATH

# shown: bytes as a terminal is shown a code.
shown() { perl -pe 's/([^\t\n\x20-\x7e])/sprintf("\\x%02x", ord $1)/ge'; }

# The fenced blocks, in order: block.N.LANG holds the Nth one's lines.
perl -ne 'if (/^```(\w*)$/) { if (defined $lang) { close $out; undef $lang }
        else { $lang = $1 || "none"; $n++; open $out, ">", "../block.$n.$lang" or die } next }
    print $out $_ if defined $lang' README.md
blocks=$(cd .. && ls block.* | sort -t. -k2,2n)

ran=0 skipped=0 skipped_blocks=0 last=
: >../definitions.sh
for b in $blocks; do
    lang=${b##*.}
    if [[ $lang == text && -n $last ]]; then
        echo "== its output, as the README shows it"
        diff -u "../$b" <(shown <"$work/out") || { echo "README.md: the block's output is not what follows it"; exit 1; }
    fi
    last=
    [[ $lang == sh ]] || continue
    if [[ $(<"../$b") == 'cmake --workflow --preset test' ]]; then
        echo "== README: the test command, which is running this"
        continue
    fi
    if grep -Eq '^[a-z_]+\(\) ?[({]' "../$b"; then
        echo "== README: a definition, for the blocks after it:"
        sed 's/^/    /' "../$b"
        cat "../$b" >>../definitions.sh
        continue
    fi
    missing=
    for program in ffmpeg sox; do
        if grep -Eq "^ *$program " "../$b" && ! command -v "$program" >/dev/null; then missing=$program; fi
    done
    ran=$((ran + 1))
    if [[ -n $missing ]]; then
        echo "skip: README, shell block $ran: $missing is not installed"
        skipped_blocks=$((skipped_blocks + 1))
        continue
    fi
    echo "== README, shell block $ran:"
    sed 's/^/    /' "../$b"
    cat ../definitions.sh "../$b" >../run.sh
    sh ../run.sh >"$work/out" 2>&1 </dev/null && last=$b ||
        { status=$?; cat "$work/out"; echo "failed with status $status"; exit 1; }
    # A block over many files runs again in a folder with a FIFO, a file
    # that is not RIFF and a name with a newline, and in an empty one: it
    # must end within seconds, name each regular file, and never run
    # wavpeek on the pattern itself.
    if grep -q '\*\.wav' "../$b"; then
        for folder in hostile empty; do
            rm -rf "../$folder" && mkdir "../$folder"
            [[ ! -e wavpeek-all ]] || cp wavpeek-all "../$folder/"
            if [[ $folder == hostile ]]; then
                cp tone.wav "../$folder/" && echo 'not a sound' >"../$folder/notes.wav" &&
                    cp tone.wav "../$folder/new"$'\n'"line.wav" && mkfifo "../$folder/fifo.wav"
            fi
            (cd "../$folder" && timeout 20 sh ../run.sh >out 2>&1 </dev/null) || [[ $? != 124 ]] ||
                { echo "README, shell block $ran: waits in a folder with a FIFO"; exit 1; }
            for name in tone.wav notes.wav new; do
                [[ $folder == empty ]] || grep -aq "$name" "../$folder/out" ||
                    { echo "README, shell block $ran: names no $name:"; cat "../$folder/out"; exit 1; }
            done
            if [[ $folder == empty ]] && grep -aq "Can't open input file" "../$folder/out"; then
                echo "README, shell block $ran: in an empty folder it runs wavpeek on the pattern:"
                cat "../$folder/out"
                exit 1
            fi
        done
        echo "   and in a folder with a FIFO, a text file and a name with a newline, and in an empty one"
    fi
done
((ran > 0)) || { echo "no shell block in the README"; exit 1; }

echo "== the table of real files"
labels='Audio File Format: |Chunk size: |Format: |FMT chunk: |Wave header format code: |Number of channels |Sampling Rate: |Average bytes per sec: |Sample Frames/Block Alignment: |Sample Size: |Chunk ID: |Data size: '
rows=$(sed -n '/^| Written by |/,/^$/p' README.md | sed '1,2d; /^$/d')
[[ -n $rows ]] || { echo "README.md: no table of real files"; exit 1; }
mkdir ../real
cp tone.wav ../real/
checked=0
while IFS= read -r row; do
    # The cells, split at the bars that are not escaped.
    mapfile -t cells < <(perl -ne 'chomp; s/^\| //; s/ \|$//; print "$_\n" for split / (?<!\\)\| /' <<<"$row")
    mapfile -t commands < <(grep -o '`[^`]*`' <<<"${cells[0]}" | tr -d '`' | sed 's/\\|/|/g' | grep -E '^(ffmpeg|sox|head) ')
    mapfile -t lines < <(grep -o '`[^`]*`' <<<"${cells[2]}" | tr -d '`' |
        grep -E "^($labels|Audio file is not in RIFF format\\.)")
    ((${#commands[@]} && ${#lines[@]})) || { echo "README.md: a row of real files without a command or a line: $row"; exit 1; }
    want=0
    [[ " ${lines[*]} " == *" Audio file is not in RIFF format. "* ]] && want=1
    for command in "${commands[@]}"; do
        program=${command%% *}
        if ! command -v "$program" >/dev/null; then
            echo "skip: $command: $program is not installed"
            skipped=$((skipped + 1))
            continue
        fi
        (cd ../real && rm -f out.wav && sh -c "$command" </dev/null >/dev/null 2>&1) ||
            { echo "README.md: '$command' failed"; exit 1; }
        status=0
        wavpeek ../real/out.wav >../real/report 2>&1 || status=$?
        report=$(shown <../real/report)
        for line in "${lines[@]}"; do
            grep -qxF -- "$line" <<<"$report" ||
                { echo "README.md: '$command' gives no line '$line':"; echo "$report"; exit 1; }
        done
        ((status == want)) || { echo "README.md: '$command' gives status $status, not $want"; exit 1; }
        echo "$command: ${#lines[@]} lines as the README says"
        checked=$((checked + 1))
    done
done <<<"$rows"
# Each block run and each command checked is a row.
echo "$((ran - skipped_blocks + checked)) passed, 0 failed, $((skipped_blocks + skipped)) skipped"
