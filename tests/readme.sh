#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's examples, run as a newcomer runs them: in a copy of the
# working tree as it stands (without build/ and .git), with examples/tone.wav
# and short.wav (its first 30 bytes) beside them.
# - Every ```sh block runs in order, as pasted, under sh, bash, zsh and fish
#   (the first builds wavpeek and wavpeek-check, which the later ones find
#   on PATH), and ends with status 0, or 1 where wavpeek-check finds a file
#   that is not canonical. A block whose program (below) is missing is skipped, and said
#   so; so is a shell. The test command itself is what runs this script, and
#   is not run again.
# - Where a ```text block follows a ```sh block, it is what that block
#   prints, standard output and error together, with every byte that is
#   neither printable ASCII, a tab nor a newline shown as \xHH, as a
#   terminal is shown a code; the two are compared, for every shell.
# - A block that walks the folder (its ., find, *.wav) runs again on a
#   terminal (tests/pty.py) in a folder with a FIFO, text files and names
#   with a newline and with control characters: it must end within
#   seconds, show the terminal no control character, and name each file
#   that is not canonical.
# - Each row of the table of real files names commands that write out.wav
#   from tone.wav, the report lines that wavpeek then prints (as a terminal
#   shows them) and what wavpeek-check says; each command is run where its
#   programs are installed, each line must be in the report, with status 1
#   where the line is the not-RIFF message and 0 otherwise, and
#   wavpeek-check's line must be the row's (one verdict for every command,
#   or one each, in order).
# Under CI=true a missing program or shell fails instead of skipping: CI
# installs every one (.ci/run, which tests/copies.sh checks against the
# table). The last line is "N passed, F failed, S skipped", as a table's is.
# A ```shell or ```bat block needs what a copy does not have (a release's
# files, the network, a key, Windows) and is shown, not run; the ```bat
# block runs under wine in the windows preset (tests/readme-cmd.sh). (The
# sample report of the first ```console block is checked by
# tests/copies.sh.)
#
# usage: tests/readme.sh
set -euo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tree"
# The files take the time of the copy (-m): a time read through a preloaded
# libfaketime would put them in the future, and CMake would regenerate for
# ever.
(cd "$top" && tar --exclude=./build --exclude=./.git -cf - .) | tar -xmf - -C "$work/tree"
cd "$work/tree"
cp examples/tone.wav .
head -c 30 tone.wav >short.wav
export PATH=$PWD/build/release:$PATH
python=$(python3 -c 'import os, pty, sys; os.openpty(); print(sys.executable)' 2>/dev/null) || python=

passed=0 skipped=0
# missing WHAT WHY: skip WHAT, or fail under CI=true.
missing() {
    if [[ ${CI:-} == true ]]; then
        echo "README.md: $1: $2, and CI installs it (.ci/run)"
        exit 1
    fi
    echo "skip: $1: $2"
    skipped=$((skipped + 1))
}

# shown: bytes as a terminal is shown a code.
shown() { perl -pe 's/([^\t\n\x20-\x7e])/sprintf("\\x%02x", ord $1)/ge'; }

# The programs a block or a command runs that a system may lack: the first
# word of each command of a pipeline or a list, but the POSIX utilities.
programs() {
    perl -ne 's/\x27[^\x27]*\x27//g; s/"[^"]*"//g;
        for (split /\s*(?:\|\||&&|\||;)\s*/) { print "$1\n" if /^\s*([^\s\/]+)(\s|$)/ }' |
        grep -vxE 'cat|echo|head|rm|cp|sh|cd|printf|wavpeek|wavpeek-check|cmake|build/release/wavpeek|find' |
        sort -u || true
}

# The fenced blocks, in order: block.N.LANG holds the Nth one's lines.
perl -ne 'if (/^( *)```(\w*)$/) { if (defined $lang) { close $out; undef $lang }
        else { $indent = $1; $lang = $2 || "none"; $n++; open $out, ">", "../block.$n.$lang" or die } next }
    if (defined $lang) { s/^$indent//; print $out $_ }' README.md
blocks=$(cd .. && ls block.* | sort -t. -k2,2n)

shells=()
for shell in sh bash zsh fish; do
    if command -v "$shell" >/dev/null; then shells+=("$shell"); else missing "the shell $shell" "it is not installed"; fi
done

# hostile SHELL BLOCK N: the block again, on a terminal, in a folder that
# holds what a walk must never wait on or write raw.
hostile() {
    local folder=../hostile screen status
    rm -rf "$folder" && mkdir "$folder"
    cp tone.wav "$folder/" && echo 'not a sound' >"$folder/notes.wav" && echo 'not a sound' >"$folder/new"$'\n'"line.wav" &&
        echo 'not a sound' >"$folder/"$'\e]0;x\a'"title.wav" && mkfifo "$folder/fifo.wav"
    if [[ -z $python ]]; then
        missing "README, shell block $3 on a terminal" "python3 cannot open a pseudo-terminal here"
        return
    fi
    (cd "$folder" && timeout 20 "$python" -S "$here/pty.py" out ../status ../screen "$1" ../run 2>&1 </dev/null) || true
    status=$(cat ../status 2>/dev/null || echo none)
    [[ $status != none && $status != 124 && $status != 137 ]] ||
        { echo "README, shell block $3 ($1): waits in a folder with a FIFO"; exit 1; }
    screen=$(shown <../screen)
    if perl -ne 'exit 1 if /[\x00-\x08\x0b\x0c\x0e-\x1f\x7f]/' ../screen; then :; else
        echo "README, shell block $3 ($1): a control character reaches the terminal:"
        printf '%s\n' "$screen"
        exit 1
    fi
    # Each as a terminal is shown it, or as JSON writes it.
    for name in './notes.wav' './new\x0aline.wav|./new\nline.wav' './\x1b]0;x\x07title.wav|./\u001b]0;x\u0007title.wav'; do
        grep -qF -e "${name%|*}" -e "${name#*|}" <<<"$screen" ||
            { echo "README, shell block $3 ($1): names no ${name%|*}:"; printf '%s\n' "$screen"; exit 1; }
    done
}

n=0 last=
for b in $blocks; do
    lang=${b##*.}
    if [[ $lang == text && -n $last ]]; then
        for shell in "${shells[@]}"; do
            diff -u "../$b" <(shown <"$work/out.$shell") ||
                { echo "README.md: block $n under $shell prints other than the block after it"; exit 1; }
        done
        echo "   its output, as the README shows it, under ${shells[*]}"
    fi
    last=
    [[ $lang == sh ]] || continue
    n=$((n + 1))
    if [[ $(<"../$b") == 'cmake --workflow --preset test' ]]; then
        echo "== README: the test command, which is running this"
        continue
    fi
    lacking=
    while read -r program; do
        [[ -z $program ]] || command -v "$program" >/dev/null || lacking=$program
    done < <(programs <"../$b")
    if [[ -n $lacking ]]; then
        missing "README, shell block $n" "$lacking is not installed"
        continue
    fi
    echo "== README, shell block $n:"
    sed 's/^/    /' "../$b"
    cp "../$b" ../run
    for shell in "${shells[@]}"; do
        # Status 1 is a file that is not canonical, where wavpeek-check
        # runs; anything else, a failure.
        status=0
        "$shell" ../run >"$work/out.$shell" 2>&1 </dev/null || status=$?
        if ((status > 1)) || { ((status == 1)) && ! grep -q wavpeek-check ../run; }; then
            cat "$work/out.$shell"
            echo "failed under $shell with status $status"
            exit 1
        fi
        if grep -Eq '(find \.|\*\.wav|wavpeek-check .*\.( |$))' ../run; then
            hostile "$shell" "../$b" "$n"
        fi
    done
    passed=$((passed + 1))
    last=$b
done
((n > 0)) || { echo "no shell block in the README"; exit 1; }

echo "== the table of real files"
labels='Audio File Format: |Chunk size: |Format: |FMT chunk: |Wave header format code: |Number of channels |Sampling Rate: |Average bytes per sec: |Sample Frames/Block Alignment: |Sample Size: |Chunk ID: |Data size: '
rows=$(sed -n '/^| Written by |/,/^$/p' README.md | sed '1,2d; /^$/d')
[[ -n $rows ]] || { echo "README.md: no table of real files"; exit 1; }
mkdir ../real
cp tone.wav ../real/
while IFS= read -r row; do
    # The cells, split at the bars that are not escaped; the backquoted
    # texts of each.
    mapfile -t cells < <(perl -ne 'chomp; s/^\| //; s/ \|$//; print "$_\n" for split / (?<!\\)\| /' <<<"$row")
    quoted() { grep -o '`[^`]*`' <<<"$1" | tr -d '`' | sed 's/\\|/|/g'; }
    mapfile -t commands < <(quoted "${cells[0]}")
    mapfile -t lines < <(quoted "${cells[2]}" | grep -E "^($labels|Audio file is not in RIFF format\\.)")
    mapfile -t verdicts < <(quoted "${cells[3]}")
    ((${#commands[@]} && ${#lines[@]} && ${#verdicts[@]})) ||
        { echo "README.md: a row of real files without a command, a report line or a verdict: $row"; exit 1; }
    ((${#verdicts[@]} == 1 || ${#verdicts[@]} == ${#commands[@]})) ||
        { echo "README.md: a row of real files with ${#commands[@]} commands and ${#verdicts[@]} verdicts: $row"; exit 1; }
    want=0
    [[ " ${lines[*]} " == *" Audio file is not in RIFF format. "* ]] && want=1
    for i in "${!commands[@]}"; do
        command=${commands[i]} verdict=${verdicts[0]}
        ((${#verdicts[@]} == 1)) || verdict=${verdicts[i]}
        lacking=
        while read -r program; do
            [[ -z $program ]] || command -v "$program" >/dev/null || lacking=$program
        done < <(programs <<<"$command")
        if [[ -n $lacking ]]; then
            missing "$command" "$lacking is not installed"
            continue
        fi
        (cd ../real && rm -f out.wav tone.mp3 && sh -c "$command" </dev/null >/dev/null 2>&1) ||
            { echo "README.md: '$command' failed"; exit 1; }
        status=0
        wavpeek ../real/out.wav >../real/report 2>&1 || status=$?
        report=$(shown <../real/report)
        for line in "${lines[@]}"; do
            grep -qxF -- "$line" <<<"$report" ||
                { echo "README.md: '$command' gives no line '$line':"; echo "$report"; exit 1; }
        done
        ((status == want)) || { echo "README.md: '$command' gives status $status, not $want"; exit 1; }
        said=$(cd ../real && wavpeek-check out.wav 2>&1) || true
        [[ $said == "out.wav: $verdict" ]] ||
            { echo "README.md: '$command': wavpeek-check says '$said', the README '$verdict'"; exit 1; }
        echo "$command: ${#lines[@]} lines and the verdict as the README says"
        passed=$((passed + 1))
    done
done <<<"$rows"
echo "$passed passed, 0 failed, $skipped skipped"
