#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's examples, run as a newcomer runs them: from the top of a copy
# of the working tree as it stands (without build/ and .git), which holds
# no file but the tree's own.
# - Every ```sh block runs in order, as pasted, under sh, bash, zsh and fish,
#   and ends with status 0, or 1 where wavpeek-check finds a file that is
#   not canonical. The first builds wavpeek and wavpeek-check, in the copy;
#   each later one runs in a fresh copy of the tree as that build left it,
#   so that it needs nothing an earlier example made, after the blocks that
#   set up the shell (only export lines: the build folder on PATH), in the
#   same shell; the programs it runs by name must be the built ones. A block
#   whose program (below) is missing is skipped, and said so; so is a
#   shell. The test command itself is what runs this script, and is not run
#   again.
# - Where a ```text block follows a ```sh block, it is what that block
#   prints, standard output and error together, with every byte that is
#   neither printable ASCII, a tab nor a newline shown as \xHH, as a
#   terminal is shown a code; the two are compared, for every shell.
# - A block that walks the folder (its ., find, *.wav) runs again on a
#   terminal (tests/pty.py) in a fresh copy that holds besides a FIFO, text
#   files and names with a newline and with control characters: it must
#   end within seconds, show the terminal no control character, and name
#   each file that is not canonical.
# - Each row of the table of real files names commands that write out.wav
#   from tone.wav, the report lines that wavpeek then prints (as a terminal
#   shows them) and what wavpeek-check says; each command is run, in a
#   folder that holds a copy of tone.wav, where its programs are installed,
#   each line must be in the report, with status 1 where the line is the
#   not-RIFF message and 0 otherwise, and wavpeek-check's line must be the
#   row's (one verdict for every command, or one each, in order).
# - A program that a block or a row runs must be the one it names, as its
#   own words tell (identity, below): one that another has taken the name of
#   (Debian's alternatives can make mpg123 run mpg321) skips it, saying so.
# Every block and command that fails is told, and the rest still run. Under
# CI=true a missing or other program or shell fails instead of skipping: CI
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
python=$(python3 -c 'import os, pty, sys; os.openpty(); print(sys.executable)' 2>/dev/null) || python=

passed=0 failed=0 skipped=0
# fail WHAT WHY...: WHAT failed, for the reasons given; the rest go on.
fail() {
    failed=$((failed + 1))
    echo "FAIL: $1"
    shift
    (($# == 0)) || printf '%s\n' "$@" | sed 's/^/  /'
}
# missing WHAT WHY: skip WHAT, or fail it under CI=true.
missing() {
    if [[ ${CI:-} == true ]]; then
        fail "$1" "$2; under CI=true every program the README names must serve (.ci/run installs them)"
        return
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
        grep -vxE 'cat|echo|head|rm|cp|sh|cd|printf|wavpeek|wavpeek-check|wavpeek-fix|cmake|build/release/wavpeek|find' |
        sort -u || true
}

# What each of those programs says it is: the command that asks it, and an
# extended regular expression that a line of its answer matches.
declare -A identity=(
    [ffmpeg]='ffmpeg -version|^ffmpeg version '
    [sox]='sox --version|SoX v[0-9]'
    [gst-launch-1.0]='gst-launch-1.0 --version|^GStreamer [0-9]'
    [mpg123]='mpg123 --version|^mpg123 [0-9]'
    [text2wave]='text2wave -h|Convert a textfile to a waveform'
    [espeak-ng]='espeak-ng --version|^eSpeak NG '
    [python3]='python3 --version|^Python 3\.'
    [jq]='jq --version|^jq-[0-9]'
)
# unfit PROGRAM: why PROGRAM cannot serve here (nothing where it can): it is
# missing, or its name runs another program. Each is asked once.
declare -A unfitness=()
unfit() {
    if [[ -z ${unfitness[$1]+set} ]]; then
        local why= said ask=${identity[$1]%%|*}
        if ! command -v "$1" >/dev/null; then
            why="$1 is not installed"
        else
            said=$($ask 2>&1 </dev/null) || true
            grep -qE -- "${identity[$1]#*|}" <<<"$said" ||
                why="$1 here is another program: '$ask' says '$(head -n 1 <<<"$said")'"
        fi
        unfitness[$1]=$why
    fi
    printf '%s' "${unfitness[$1]}"
}
# runnable WHAT: whether every program of the commands on standard input
# serves here; if not, WHAT is skipped (or fails), saying why.
# probed FILE: what ffprobe finds in FILE, in wavpeek-check's words:
# "PCM, 16-bit, 2 channels, 44100 Hz" (no bits where it gives none).
ffprobe=$(command -v ffprobe) || ffprobe=
probed() {
    "$ffprobe" -v error -select_streams a:0 -show_entries stream=codec_name,bits_per_sample,channels,sample_rate \
        -of default=noprint_wrappers=1 "$1" | perl -ne '
        $s{$1} = $2 if /^(\w+)=(.*)$/;
        END {
            my %name = (alaw => "A-law", mulaw => "\xc2\xb5-law", adpcm_ima_wav => "IMA ADPCM", adpcm_ms => "Microsoft ADPCM",
                        gsm_ms => "GSM 6.10", mp3 => "MP3");
            my $c = $s{codec_name};
            my $e = $c =~ /^pcm_[su]\d/ ? "PCM" : $c =~ /^pcm_f/ ? "float" : $c =~ /^pcm_(.*)$/ && $name{$1} ? $name{$1} : $name{$c} // $c;
            my $b = $s{bits_per_sample} ? ", $s{bits_per_sample}-bit" : "";
            printf "%s%s, %d %s, %d Hz\n", $e, $b, $s{channels}, $s{channels} == 1 ? "channel" : "channels", $s{sample_rate};
        }'
}

runnable() {
    local program why
    while read -r program; do
        [[ -n $program ]] || continue
        if [[ -z ${identity[$program]+set} ]]; then
            fail "$1" "tests/readme.sh: identity does not say how $program tells what it is"
            return 1
        fi
        why=$(unfit "$program")
        if [[ -n $why ]]; then
            missing "$1" "$why"
            return 1
        fi
    done < <(programs)
}

# The fenced blocks, in order: block.N.LANG holds the Nth one's lines.
perl -ne 'if (/^( *)```(\w*)$/) { if (defined $lang) { close $out; undef $lang }
        else { $indent = $1; $lang = $2 || "none"; $n++; open $out, ">", "../block.$n.$lang" or die } next }
    if (defined $lang) { s/^$indent//; print $out $_ }' README.md
mapfile -t blocks < <(cd .. && ls block.* | sort -t. -k2,2n)

shells=()
for shell in sh bash zsh fish; do
    if command -v "$shell" >/dev/null; then shells+=("$shell"); else missing "the shell $shell" "it is not installed"; fi
done

# fresh: a copy of the tree as the build left it, ../clone, made afresh.
fresh() {
    rm -rf ../clone && cp -a . ../clone
}

# hostile SHELL N: the block in ../run again, on a terminal, in a fresh
# copy that holds besides what a walk must never wait on or write raw.
hostile() {
    local folder=../clone screen status name
    fresh
    echo 'not a sound' >"$folder/notes.wav" && echo 'not a sound' >"$folder/new"$'\n'"line.wav" &&
        echo 'not a sound' >"$folder/"$'\e]0;x\a'"title.wav" && mkfifo "$folder/fifo.wav"
    if [[ -z $python ]]; then
        missing "README, shell block $2 on a terminal" "python3 cannot open a pseudo-terminal here"
        return
    fi
    rm -f ../status ../screen
    (cd "$folder" && timeout 20 "$python" -S "$here/pty.py" out ../status ../screen "$1" ../run 2>../screen.err </dev/null) || true
    status=$(cat ../status 2>/dev/null || echo none)
    if [[ $status == none || $status == 124 || $status == 137 ]]; then
        fail "README, shell block $2 ($1) waits in a folder with a FIFO"
        return
    fi
    # The block's standard error, which is not the terminal, after it.
    screen=$(shown <../screen; shown <../screen.err)
    if ! perl -ne 'exit 1 if /[\x00-\x08\x0b\x0c\x0e-\x1f\x7f]/' ../screen; then
        fail "README, shell block $2 ($1): a control character reaches the terminal:" "$screen"
        return
    fi
    # Each as a terminal is shown it, or as JSON writes it.
    for name in './notes.wav' './new\x0aline.wav|./new\nline.wav' './\x1b]0;x\x07title.wav|./\u001b]0;x\u0007title.wav'; do
        if ! grep -qF -e "${name%|*}" -e "${name#*|}" <<<"$screen"; then
            fail "README, shell block $2 ($1): names no ${name%|*}:" "$screen"
            return
        fi
    done
}

# setup: the blocks that only set the shell up (export lines), which every
# later block runs after, in the same shell.
setup=
n=0 built=
for i in "${!blocks[@]}"; do
    b=../${blocks[i]} next=${blocks[i + 1]:-}
    [[ $b == *.sh ]] || continue
    n=$((n + 1))
    if [[ $(<"$b") == 'cmake --workflow --preset test' ]]; then
        echo "== README: the test command, which is running this"
        continue
    fi
    if ! grep -qvE '^export [A-Za-z_][A-Za-z0-9_]*=' "$b"; then
        echo "== README, shell block $n, which the later blocks run after:"
        sed 's/^/    /' "$b"
        setup+=$(<"$b")$'\n'
        continue
    fi
    runnable "README, shell block $n" <"$b" || continue
    echo "== README, shell block $n:"
    sed 's/^/    /' "$b"
    # The first block builds, in the tree; each later one runs in a fresh
    # copy of it, after the set-up.
    if [[ -z $built ]]; then
        cp "$b" ../run
    else
        { printf '%s' "$setup"; echo 'command -v wavpeek-check >../which'; cat "$b"; } >../run
    fi
    ok=yes
    for shell in "${shells[@]}"; do
        folder=.
        [[ -z $built ]] || { fresh; folder=../clone; }
        # Status 1 is a file that is not canonical, where wavpeek-check
        # runs; anything else, a failure.
        status=0
        (cd "$folder" && rm -f ../which && "$shell" ../run >"$work/out.$shell" 2>&1 </dev/null) || status=$?
        if ((status > 1)) || { ((status == 1)) && ! grep -q wavpeek-check "$b"; }; then
            fail "README, shell block $n under $shell: status $status" "$(cat "$work/out.$shell")"
            ok=
            continue
        fi
        if [[ -n $built && $(cat ../which 2>/dev/null) != "$work/clone/build/release/wavpeek-check" ]]; then
            fail "README, shell block $n under $shell: the set-up finds wavpeek-check as '$(cat ../which 2>/dev/null)'," \
                "not the build's, $work/clone/build/release/wavpeek-check"
            ok=
            continue
        fi
        if [[ $next == *.text ]] && ! diff -u "../$next" <(shown <"$work/out.$shell"); then
            fail "README, shell block $n under $shell prints other than the block after it"
            ok=
        fi
        if [[ -n $built ]] && grep -Eq '(find \.|\*\.wav|wavpeek-check .*\.( |$))' "$b"; then
            before=$failed
            hostile "$shell" "$n"
            ((failed == before)) || ok=
        fi
    done
    if [[ -z $built ]]; then
        [[ -n $ok ]] || { echo "$passed passed, $failed failed, $skipped skipped: the other blocks need the build"; exit 1; }
        built=yes
    fi
    [[ $next != *.text || -z $ok ]] || echo "   its output, as the README shows it, under ${shells[*]}"
    [[ -z $ok ]] || passed=$((passed + 1))
done
((n > 0)) || { echo "no shell block in the README"; exit 1; }

echo "== the table of real files"
labels='Audio File Format: |Chunk size: |Format: |FMT chunk: |Wave header format code: |Number of channels |Sampling Rate: |Average bytes per sec: |Sample Frames/Block Alignment: |Sample Size: |Chunk ID: |Data size: '
rows=$(sed -n '/^| Written by |/,/^$/p' README.md | sed '1,2d; /^$/d')
[[ -n $rows ]] || { echo "README.md: no table of real files"; exit 1; }
mkdir ../real
cp examples/tone.wav ../real/
export PATH=$PWD/build/release:$PATH
# quoted CELL: the backquoted texts of a cell.
quoted() { grep -o '`[^`]*`' <<<"$1" | tr -d '`' | sed 's/\\|/|/g'; }
while IFS= read -r row; do
    # The cells, split at the bars that are not escaped.
    mapfile -t cells < <(perl -ne 'chomp; s/^\| //; s/ \|$//; print "$_\n" for split / (?<!\\)\| /' <<<"$row")
    mapfile -t commands < <(quoted "${cells[0]}")
    mapfile -t lines < <(quoted "${cells[2]:-}" | grep -E "^($labels|Audio file is not in RIFF format\\.)")
    mapfile -t verdicts < <(quoted "${cells[3]:-}")
    if ! ((${#commands[@]} && ${#lines[@]} && ${#verdicts[@]})); then
        fail "README.md: a row of real files without a command, a report line or a verdict: $row"
        continue
    fi
    if ! ((${#verdicts[@]} == 1 || ${#verdicts[@]} == ${#commands[@]})); then
        fail "README.md: a row of real files with ${#commands[@]} commands and ${#verdicts[@]} verdicts: $row"
        continue
    fi
    want=0
    [[ " ${lines[*]} " == *" Audio file is not in RIFF format. "* ]] && want=1
    for i in "${!commands[@]}"; do
        command=${commands[i]} verdict=${verdicts[0]}
        ((${#verdicts[@]} == 1)) || verdict=${verdicts[i]}
        runnable "$command" <<<"$command" || continue
        if ! (cd ../real && rm -f out.wav tone.mp3 && sh -c "$command" </dev/null >../real.log 2>&1); then
            fail "README.md: '$command' failed:" "$(cat ../real.log)"
            continue
        fi
        status=0
        wavpeek ../real/out.wav >../real/report 2>&1 || status=$?
        report=$(shown <../real/report)
        why=()
        for line in "${lines[@]}"; do
            grep -qxF -- "$line" <<<"$report" || why+=("no line '$line'")
        done
        ((status == want)) || why+=("status $status, not $want")
        said=$(cd ../real && wavpeek-check out.wav 2>&1) || true
        # What the file holds is what ffprobe finds in it: the encoding,
        # the bits, the channels and the rate.
        probe=
        if [[ -n $ffprobe && $said == *"; it holds "* ]]; then
            probe=", what it holds as ffprobe finds it"
            holds=${said#*; it holds }
            holds=${holds%, *s from offset*}
            probed=$(probed ../real/out.wav)
            [[ $holds == "$probed" ]] || why+=("wavpeek-check finds '$holds' in it, ffprobe '$probed'")
        fi
        # The row gives the verdict and its reason; what the file holds,
        # which follows them, is not in the table.
        said=${said%%; it holds *}
        said=${said%%; no audio found: *}
        [[ $said == "out.wav: $verdict" ]] || why+=("wavpeek-check says '$said', the README '$verdict'")
        if ((${#why[@]})); then
            fail "README.md: '$command' gives other than its row says:" "${why[@]}" "its report:" "$report"
            continue
        fi
        echo "$command: ${#lines[@]} lines and the verdict as the README says$probe"
        passed=$((passed + 1))
    done
done <<<"$rows"
echo "$passed passed, $failed failed, $skipped skipped"
((failed == 0))
