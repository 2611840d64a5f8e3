# SPDX-License-Identifier: MIT
# The runner of the tables, sourced by tests/cli.sh (wavpeek) and
# tests/check.sh (wavpeek-check): each row writes a file, runs the program
# and compares standard output, standard error and the exit status byte
# for byte. A row states only what differs from its table's default run. It
# needs bash 4.4 or later and perl, and of the host's userland only POSIX
# tools: python3 for the rows on a terminal, /dev/full, /proc and strace for
# a few more. A row whose need is missing is skipped, and said so. The last
# line is "N passed, F failed, S skipped" (rows_end).
#
# The table sets, before it sources this file:
#   table        its own name, for its messages (tests/cli.sh)
#   bare_status  the program's status when run with no argument
# and its arguments are: SYSTEM PROCESSOR COMMAND...
#   SYSTEM     the target's CMAKE_SYSTEM_NAME; on Windows every newline is
#              CR LF and a directory cannot be opened
#   PROCESSOR  the target's CMAKE_SYSTEM_PROCESSOR, named if it cannot run
#   COMMAND    runs the program, through an emulator where there is one
# then, before its rows, the defaults of a row: default_in (the file, a
# printf format), default_out (what standard output holds) and, if it likes,
# a function row_checks, which a row that ran plainly calls after its own
# comparison to add what else is wrong to why.
if [ -z "${BASH_VERSINFO-}" ] || [ "${BASH_VERSINFO[0]}" -lt 4 ] ||
    { [ "${BASH_VERSINFO[0]}" -eq 4 ] && [ "${BASH_VERSINFO[1]}" -lt 4 ]; }; then
    echo "$table needs bash 4.4 or later, not ${BASH_VERSION-this shell} (macOS: brew install bash)" >&2
    exit 2
fi
command -v perl >/dev/null || { echo "$table needs perl" >&2; exit 2; }
set -u
# Bytes are compared, and no tool's messages are wanted in them: perl warns
# on standard error of a locale that is not installed (reprotest sets one).
export LC_ALL=C

system=$1 processor=$2
shift 2
program=("$@")
# The rows run in a folder of their own: a program named by a relative path
# is found from here.
if [[ ${program[-1]} == */* && ${program[-1]} != /* ]]; then
    program[-1]=$PWD/${program[-1]}
fi
here=$(cd "$(dirname "$0")" && pwd)
sample=$here/../examples/tone.wav

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Others may look in: a row run as an unprivileged user (as=nobody) reads
# its files here, and runs a copy of the program from here.
chmod 755 "$work"
# A row with as=nobody, where this user is root (who reads every file
# whatever its mode), runs as nobody through util-linux's setpriv, with no
# group left. Every folder above this one must let nobody through: where
# TMPDIR lies in a folder closed to others (as mktemp -d makes its folders),
# the rows run under /tmp instead.
unprivileged=() nobody=
if [[ $(id -u) == 0 ]]; then
    unprivileged=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    # (busybox's setpriv takes none of these options.)
    if [[ $("${unprivileged[@]}" id -u 2>/dev/null) != 65534 ]]; then
        nobody="setpriv cannot run a program as nobody here"
    elif ! "${unprivileged[@]}" test -x "$work"; then
        rmdir "$work"
        work=$(mktemp -d /tmp/wavpeek-rows.XXXXXX) && chmod 755 "$work" || exit 1
        "${unprivileged[@]}" test -x "$work" || nobody="nobody cannot reach $work here"
    fi
fi
cd "$work" || exit 1
mkdir adir

# The first run under an emulator may set it up (wine makes its prefix) and
# talk about it; keep that out of the rows. It must end in the status of a
# run with no argument: anything else means the binary does not run here.
# What it printed is what only the program prints (bare.out).
"${program[@]}" </dev/null >bare.out 2>&1
ran=$?
if ((ran != bare_status)); then
    echo "This machine cannot run the ${program[-1]##*/} built for $system on $processor" \
        "('${program[*]}' gave exit status $ran, not $bare_status): its kernel does not run" \
        "$processor programs, or the emulator is missing." >&2
    exit 1
fi

# A pipe whose only reader is already gone: writing to it fails with EPIPE,
# or kills a writer that does not ignore SIGPIPE.
mkfifo pipe
exec {keep}<>pipe {gone}>pipe
exec {keep}<&-

# expected FORMAT: the text as the target's text streams write it. (A row
# costs its forks, dozens of rows a table and a table on every target: where
# the text is as given, no process is started.)
expected() {
    if [[ $system == Windows ]]; then printf -- "$1" | perl -pe 's/\n/\r\n/g'; else printf -- "$1"; fi
}

# expected_out: what the row expects on standard output, as written.
expected_out() {
    printf -- "$append"
    expected "$out"
}

# same WANT GOT: whether the two files hold the same bytes.
same() {
    if [[ -s $1 ]]; then cmp -s "$1" "$2"; else [[ ! -s $2 ]]; fi
}

# default_signals SIGNALS COMMAND...: COMMAND with the signals (PIPE,XFSZ)
# at their default action, whatever the caller ignores, so that only
# the program's own handling is tested.
default_signals() {
    perl -e '$SIG{$_} = "DEFAULT" for split /,/, shift; exec { $ARGV[0] } @ARGV; exit 125' "$@"
}

# pieces OFF,...: case.wav on standard output, cut at these offsets, with a
# pause before each later piece so that a reader sees them arrive apart.
pieces() {
    perl -e 'my ($cuts, $file) = @ARGV; open my $f, "<:raw", $file or die "$file: $!\n";
        local $/; my $data = <$f>; my $from = 0;
        for my $to (split /,/, $cuts) {
            syswrite STDOUT, substr($data, $from, $to - $from);
            $from = $to; select undef, undef, undef, 0.2;
        }
        syswrite STDOUT, substr($data, $from)' "$1" case.wav
}

# writer_waiting PID: returns once PID waits in its open() of a FIFO for a
# reader (or after two seconds, or at once without /proc). The wine server
# opens a FIFO without waiting for a writer (O_NONBLOCK), so there a writer
# not yet that far would make the FIFO read as an empty file.
writer_waiting() {
    local i state
    for ((i = 0; i < 200; i++)); do
        state=$(cat "/proc/$1/wchan" 2>/dev/null) || return 0
        [[ $state == wait_for_partner || $state == fifo_open ]] && return 0
        sleep 0.01
    done
}

# What a terminal shows: the pseudo-terminal writes each LF as CR LF. Under
# wine the program writes to a console, which wine draws on the terminal with
# escape sequences of its own (the cursor hidden and shown, the rest of a line
# erased in place of its trailing spaces) and each CR LF as CR CR LF; what is
# compared there is the text, without them.
terminal_view() {
    if [[ $system == Windows ]]; then
        perl -0777 -pe 's/\e\[[0-9;?]*[A-Za-z]//g; s/\r+\n/\n/g; s/ +(\n|\z)/$1/g'
    else
        perl -pe 's/\n/\r\n/g'
    fi
}

# python3 for the rows on a terminal, found once and named by the
# interpreter's own path: a wrapper in front of it (pyenv's shim) costs a
# tenth of a second each time it starts.
python=$(python3 -c 'import os, pty, sys; os.openpty(); print(sys.executable)' 2>/dev/null) || python=
# python_script SCRIPT ARG...: one of the tests' python3 scripts, which need only
# the standard library: -S, no site start-up, whose .pth files can cost
# more than the row.
python_script() {
    "$python" -S "$here/$1" "${@:2}"
}

# As nobody, a row runs a copy of the program here: the build folder may lie
# in a folder closed to others (root's home). The copy, run bare, must print
# what the program printed: an emulator that cannot load it ends with a
# status of its own, which may be the program's. (A Windows program's rows
# as nobody do not run: see lacks.)
if ((${#unprivileged[@]})) && [[ -z $nobody && $system != Windows ]]; then
    mkdir nobody && cp "${program[-1]}" nobody/ || exit 1
    "${unprivileged[@]}" "${program[@]:0:${#program[@]}-1}" "$work/nobody/${program[-1]##*/}" \
        </dev/null >nobody.out 2>&1
    as_nobody=$?
    if ((as_nobody != ran)) || [[ ! -s bare.out ]] || ! cmp -s bare.out nobody.out; then
        nobody="the program does not run as nobody here (setpriv): status $as_nobody and '$(head -n 1 nobody.out)'"
        nobody+=", not $ran and '$(head -n 1 bare.out)'"
    fi
fi
[[ -z $nobody ]] || unprivileged=()

# lacks NEED: why this host cannot run a row that needs NEED; nothing if it
# can. The answers are kept, each asked once. NEED is one of the words
# below, or tool:NAME for a program on PATH.
declare -A lacking=()
lacks() {
    if [[ -z ${lacking[$1]+set} ]]; then
        local why=
        case $1 in
        pty) [[ -n $python ]] || why="python3 cannot open a pseudo-terminal here" ;;
        python) [[ -n $python ]] || why="no python3 here" ;;
        proc) [[ -r /proc/self/stat ]] || why="no /proc here" ;;
        devfull) [[ -c /dev/full ]] || why="no /dev/full here" ;;
        strace)
            if [[ $system != Linux || ${#program[@]} != 1 ]]; then
                why="strace traces a program that runs natively on Linux"
            elif ! strace -qq -o /dev/null true 2>/dev/null; then
                why="strace is missing or cannot trace here"
            fi ;;
        unreadable)
            if [[ $system == Windows ]]; then
                why="a file's mode does not keep a Windows program out"
            elif [[ -n $nobody ]]; then
                why="root reads a file whatever its mode, and $nobody"
            fi ;;
        closed)
            # A preloaded library (libfaketime, under reprotest) may open a
            # file at the lowest free descriptor as a program starts: with
            # standard output closed, that is 1, and the program's writes
            # then succeed. (The shell, which opens nothing in its place,
            # as perl and python do.)
            if sh -c 'exec 3>&1' >&- 2>/dev/null; then
                why="a program started with standard output closed finds it open here${LD_PRELOAD:+ (LD_PRELOAD=$LD_PRELOAD)}"
            fi ;;
        limit:*)
            # A preloaded library that writes a file as a program starts
            # (libfaketime) kills it under the limit before its main.
            (ulimit -f "${1#limit:}" && default_signals XFSZ sh -c :) 2>/dev/null ||
                why="a program started under a file-size limit of ${1#limit:} blocks dies here before its main${LD_PRELOAD:+ (LD_PRELOAD=$LD_PRELOAD)}" ;;
        tool:*) command -v "${1#tool:}" >/dev/null || why="${1#tool:} is not installed" ;;
        esac
        lacking[$1]=$why
    fi
    printf '%s' "${lacking[$1]}"
}

passed=0 failed=0 skipped=0

# fail NAME WHY...: the row NAME failed, for the reasons given.
fail() {
    failed=$((failed + 1))
    echo "FAIL: $1"
    shift
    printf '  %s\n' "$@"
}

# skip NAME WHY: the row NAME cannot run here.
skip() {
    skipped=$((skipped + 1))
    echo "skip: $1: $2"
}

# shown: the text with a backslash as \\, every byte that is not printable
# ASCII as \xHH, and a space at the end of a line as \x20, so that a diff
# shows every change, and a byte never looks like the text of its escape.
shown() {
    perl -pe 's/\\/\\\\/g; s/([^\x20-\x7e\n])/sprintf("\\x%02x", ord $1)/ge; s/ $/\\x20/'
}

# run_program ARG...: the program, under the row's file-size limit if it has
# one (past the limit a write raises SIGXFSZ, which kills a writer that does
# not ignore it), or with the row's system call failing once with EINTR, as
# when a signal with a handler arrives during it (strace -P picks the call
# on the file or on standard output; LeakSanitizer cannot run under
# ptrace), or bounded in time where the row says so.
run_program() {
    if [[ -n $limit ]]; then
        (ulimit -f "$limit" || exit 125; default_signals XFSZ "${runner[@]}" "$@")
    elif [[ -n $inject ]]; then
        local path=case.wav
        [[ $inject == write ]] && path=got.out
        ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -qq -o /dev/null -P "$PWD/$path" \
            -e trace="$inject" -e inject="$inject":error=EINTR:when=1 "${runner[@]}" "$@"
    elif [[ -n $bounded ]]; then
        timeout 30 "${runner[@]}" "$@"
    else
        "${runner[@]}" "$@"
    fi
}

# row NAME [KEY=VALUE]... [-- ARG...]
# A row states only what differs from the table's default run. Byte strings
# are printf formats (so a literal % is %%).
#   in=BYTES      the file's contents          (default: default_in)
#   file=PATH     copy the file from PATH instead
#   at=OFF:BYTES  overwrite bytes at offset OFF (may be given more than once)
#   size=N        cut or sparsely extend the file to N bytes
#   make=COMMAND  a shell command run in the row's folder once the file is
#                 made (a tree of folders, a FIFO, a link); the folder t is
#                 emptied before each row
#   out=BYTES     expected standard output     (default: default_out)
#   err=BYTES     expected standard error      (default: empty)
#   status=N      expected exit status         (default: 0)
#   to=WHERE      standard output goes to /dev/full (full), is closed (closed)
#                 or is a pipe with no reader (gone); it is not compared
#   limit=BLOCKS  run under a file-size limit (ulimit -f, 1024-byte blocks)
#   append=BYTES  standard output is appended to a file that already holds
#                 BYTES; out= is what is expected after them
#   pipe=OFF,...  the file arrives on standard input through a pipe, cut at
#                 these offsets into pieces written a pause apart; the
#                 argument is then /dev/stdin (pipe= sends it whole); a
#                 Windows program cannot name its standard input, so there
#                 the pieces go through the FIFO below instead
#   fifo=OFF,...  the same through a named FIFO, case.fifo
#   name=NAME     the file is named NAME rather than case.wav (on Windows a
#                 backslash in NAME is a folder)
#   tty=STREAM    standard output (out) or error (err) is a terminal; the
#                 expected text is what the terminal is sent. tty=in: the
#                 file arrives through a terminal that is no session's
#                 controlling terminal, and the program runs in a session of
#                 its own; it must not take the terminal (tests/pty.py)
#   inject=CALL   the first read of the file, or write to standard output,
#                 fails with EINTR (CALL is read or write)
#   utf16=ARG     the one argument, in UTF-16, where \uXXXX is the code unit
#                 XXXX; Windows only, through the program that
#                 WAVPEEK_UTF16_ARGV names (tests/utf16-argv.cpp)
#   as=nobody     run as an unprivileged user (needs=unreadable)
#   bounded=yes   the run is ended after 30 s, and then fails its row: for a
#                 row whose program must never wait
#   needs=NEED    skip the row where the host lacks NEED (see lacks above)
#   ARG...        the arguments                (default: the file's name)
#
# The status compared is that of the program's own run, written to
# got.status once it has run: where a redirection of the row fails, or a
# helper that makes the file, nothing is written, and the row fails.
row() {
    local name=$1 in=$default_in file='' size='' out=$default_out err='' status=0 to='' at=() feed='' cuts=''
    local limit='' append='' filename='' tty='' inject='' utf16='' needs=() runner=("${program[@]}")
    local make='' as='' bounded=''
    shift
    while (($#)) && [[ $1 != -- ]]; do
        case $1 in
        in=*) in=${1#*=} ;;
        file=*) file=${1#*=} ;;
        at=*) at+=("${1#*=}") ;;
        size=*) size=${1#*=} ;;
        make=*) make=${1#*=} ;;
        out=*) out=${1#*=} ;;
        err=*) err=${1#*=} ;;
        status=*) status=${1#*=} ;;
        to=*) to=${1#*=} out='' ;;
        limit=*) limit=${1#*=} ;;
        append=*) append=${1#*=} ;;
        name=*) filename=${1#*=} ;;
        tty=*) tty=${1#*=} ;;
        inject=*) inject=${1#*=} needs+=(strace) ;;
        utf16=*) utf16=${1#*=} ;;
        as=*) as=${1#*=} needs+=(unreadable) ;;
        bounded=*) bounded=${1#*=} ;;
        needs=*) needs+=("${1#*=}") ;;
        pipe=* | fifo=*) feed=${1%%=*} cuts=${1#*=} ;;
        *) echo "row '$name': unknown key $1" >&2; exit 2 ;;
        esac
        shift
    done
    [[ $to == full ]] && needs+=(devfull)
    [[ $to == closed ]] && needs+=(closed)
    [[ -n $limit ]] && needs+=("limit:$limit")
    [[ $tty == out || $tty == err || $tty == in ]] && needs+=(pty)
    [[ $tty == in ]] && needs+=(proc)
    local need why
    for need in "${needs[@]}"; do
        why=$(lacks "$need")
        if [[ -n $why ]]; then
            skip "$name" "$why"
            return
        fi
    done
    if [[ -n $as && ${#unprivileged[@]} != 0 ]]; then
        runner=("${unprivileged[@]}" "${program[@]:0:${#program[@]}-1}" "$work/nobody/${program[-1]##*/}")
    fi

    local args=(case.wav)
    [[ $feed == pipe && $system == Windows ]] && feed=fifo
    [[ $feed == pipe ]] && args=(/dev/stdin)
    [[ $feed == fifo ]] && args=(case.fifo)
    [[ $tty == in ]] && args=('{pty}')
    if [[ -n $utf16 ]]; then
        runner=("${program[@]:0:${#program[@]}-1}" "$WAVPEEK_UTF16_ARGV" "${program[-1]}")
        args=("$utf16")
    fi
    [[ -n $filename ]] && args=("$filename")
    if (($#)); then shift; args=("$@"); fi

    # The file is written over by the shell (a copy would take its
    # source's mode, which may keep the next row from writing it).
    : >got.status
    if [[ -e t || -L t ]]; then
        chmod -R u+rwx t 2>/dev/null
        rm -rf t
    fi
    local made=ok p
    if [[ -n $file ]]; then cat "$file" >case.wav; else printf -- "$in" >case.wav; fi || made=
    # The bytes of each at= into a file of its own (a shell variable holds
    # no NUL), then all written in place by one perl.
    if ((${#at[@]})); then
        local i places=()
        for i in "${!at[@]}"; do
            printf -- "${at[i]#*:}" >"at.$i" && places+=("${at[i]%%:*}" "at.$i") || made=
        done
        perl -e 'open my $f, "+<:raw", shift or die "$!\n"; local $/;
            while (my ($off, $from) = splice @ARGV, 0, 2) {
                open my $in, "<:raw", $from or die "$!\n"; seek $f, $off, 0 or die "$!\n";
                print {$f} readline $in or die "$!\n";
            }
            close $f or die "$!\n"' case.wav "${places[@]}" || made=
    fi
    # A file the host will not hold (a file-size limit, a file system or a
    # disk too small for it) skips the row: that is no answer of the
    # program's.
    if [[ -n $size ]] && ! refused=$(perl -e '$SIG{XFSZ} = "IGNORE";
            truncate $ARGV[0], $ARGV[1] and -s $ARGV[0] == $ARGV[1] or die "$!\n"' case.wav "$size" 2>&1); then
        skip "$name" "this host will not make a file of $size bytes: $refused"
        return
    fi
    if [[ -n $filename ]]; then
        local copy=$filename
        [[ $system == Windows ]] && copy=${copy//\\//}
        mkdir -p "$(dirname "./$copy")" && cp case.wav "./$copy" || made=
    fi
    if [[ -n $make ]]; then
        mkdir t && sh -c "$make" >/dev/null 2>&1 </dev/null || made=
    fi
    if [[ -z $made ]]; then
        fail "$name" "the row's file could not be made"
        return
    fi
    expected_out >want.out
    expected "$err" >want.err
    if [[ $tty == out || $tty == err ]]; then
        terminal_view <want.$tty >want.tmp && mv want.tmp want.$tty
    fi

    printf -- "$append" >got.out
    case $feed$to${tty:+tty-$tty} in
    '') { run_program "${args[@]}"; echo $? >got.status; } >>got.out 2>got.err ;;
    tty-in) python_script pty.py in got.status "${runner[@]}" "${args[@]}" <case.wav >>got.out 2>got.err ;;
    tty-out) python_script pty.py out got.status got.tty "${runner[@]}" "${args[@]}" 2>got.err ;;
    tty-err) python_script pty.py err got.status got.tty "${runner[@]}" "${args[@]}" >>got.out ;;
    pipe) pieces "$cuts" 2>/dev/null | { run_program "${args[@]}"; echo $? >got.status; } >>got.out 2>got.err ;;
    fifo)
        rm -f case.fifo && mkfifo case.fifo
        pieces "$cuts" >case.fifo 2>/dev/null &
        [[ $system != Windows ]] || writer_waiting $!
        { run_program "${args[@]}"; echo $? >got.status; } >>got.out 2>got.err
        ;;
    full) { run_program "${args[@]}"; echo $? >got.status; } >/dev/full 2>got.err ;;
    closed) { run_program "${args[@]}"; echo $? >got.status; } >&- 2>got.err ;;
    gone) { default_signals PIPE "${runner[@]}" "${args[@]}"; echo $? >got.status; } >&"$gone" 2>got.err ;;
    esac
    # A writer still waiting for a reader of the FIFO is let go.
    if [[ $feed == fifo ]]; then : <>case.fifo; wait; fi
    if [[ -f got.tty ]]; then
        [[ $system != Windows ]] || { terminal_view <got.tty >got.tmp && mv got.tmp got.tty; }
        if [[ $tty == out ]]; then cat got.tty >>got.out; else mv got.tty got.err; fi
        rm -f got.tty
    fi

    local got=
    read -r got <got.status 2>/dev/null
    if [[ -z $got ]]; then
        fail "$name" "${program[-1]##*/} did not run: a redirection or a helper of the row failed"
        return
    fi
    local why=() s
    [[ $got == "$status" ]] || why+=("status $got, expected $status")
    for s in out err; do
        same want.$s got.$s && continue
        why+=("std$s differs (- expected, + got; \\xHH a byte that is not printable, \\\\ a backslash):")
        while IFS= read -r p; do why+=("  $p"); done < <(diff -u <(shown <want.$s) <(shown <got.$s) | sed 1,2d)
    done
    if [[ -z $feed$to$tty$limit$inject$utf16 ]] && declare -F row_checks >/dev/null; then
        row_checks
    fi
    if ((${#why[@]})); then
        fail "$name" "${why[@]}"
    else
        passed=$((passed + 1))
    fi
}

# help_and_version USAGE VERSION: a row each for --help and --version,
# which go to standard output with status 0 and nothing on standard error,
# their first lines USAGE and VERSION.
help_and_version() {
    local option first
    local -A want=([--help]=$1 [--version]=$2)
    for option in --help --version; do
        { "${program[@]}" "$option"; echo $? >got.status; } >got.out 2>got.err
        first=$(head -n 1 got.out | tr -d '\r')
        if [[ $(<got.status) == 0 && ! -s got.err && $first == "${want[$option]}" ]]; then
            passed=$((passed + 1))
        else
            fail "$option" "status $(<got.status), first line '$first', expected 0 and '${want[$option]}'" "$(cat got.err)"
        fi
    done
}

# The table's last line, and its status.
rows_end() {
    echo "$passed passed, $failed failed, $skipped skipped"
    ((failed == 0))
}
