#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Black-box tests of wavpeek: every row writes a header, runs the built binary
# on it and compares standard output, standard error and the exit status
# byte for byte. It needs bash 4.4 or later and perl, and nothing else of the
# host's userland but POSIX tools: python3 for the rows on a terminal,
# /dev/full, /proc and strace for a few more. A row whose need is missing is
# skipped, and said so. The last line is "N passed, F failed, S skipped".
#
# usage: cli.sh SYSTEM PROCESSOR COMMAND...
#   SYSTEM     the target's CMAKE_SYSTEM_NAME; on Windows every newline is
#              CR LF and a directory cannot be opened
#   PROCESSOR  the target's CMAKE_SYSTEM_PROCESSOR, named if it cannot run
#   COMMAND    runs wavpeek, through an emulator where there is one
if [ -z "${BASH_VERSINFO-}" ] || [ "${BASH_VERSINFO[0]}" -lt 4 ] ||
    { [ "${BASH_VERSINFO[0]}" -eq 4 ] && [ "${BASH_VERSINFO[1]}" -lt 4 ]; }; then
    echo "tests/cli.sh needs bash 4.4 or later, not ${BASH_VERSION-this shell} (macOS: brew install bash)" >&2
    exit 2
fi
command -v perl >/dev/null || { echo "tests/cli.sh needs perl" >&2; exit 2; }
set -u

system=$1 processor=$2
shift 2
wavpeek=("$@")
# The rows run in a folder of their own: a program named by a relative path
# is found from here.
if [[ ${wavpeek[-1]} == */* && ${wavpeek[-1]} != /* ]]; then
    wavpeek[-1]=$PWD/${wavpeek[-1]}
fi
here=$(cd "$(dirname "$0")" && pwd)
sample=$here/../examples/tone.wav

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir adir

# The first run under an emulator may set it up (wine makes its prefix) and
# talk about it; keep that out of the rows. It must end in the usage message's
# status: anything else means the binary does not run here at all.
"${wavpeek[@]}" </dev/null >/dev/null 2>&1
ran=$?
if ((ran != 1)); then
    echo "This machine cannot run the wavpeek built for $system on $processor" \
        "('${wavpeek[*]}' gave exit status $ran, not 1): its kernel does not run" \
        "$processor programs, or the emulator is missing." >&2
    exit 1
fi

# A pipe whose only reader is already gone: writing to it fails with EPIPE,
# or kills a writer that does not ignore SIGPIPE.
mkfifo pipe
exec {keep}<>pipe {gone}>pipe
exec {keep}<&-

# Every row starts from this canonical header: stereo 16-bit PCM at 22050 Hz
# with 1000 bytes of data. Each field holds a different value, so a field
# read from the wrong offset or in the wrong byte order shows.
header='RIFF\x0c\x04\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00\x22\x56\x00\x00\x88\x58\x01\x00\x04\x00\x10\x00data\xe8\x03\x00\x00'
labels=('Audio File Format: ' 'Chunk size: ' 'Format: ' 'FMT chunk: ' 'Chunk size: '
        'Wave header format code: ' 'Number of channels ' 'Sampling Rate: '
        'Average bytes per sec: ' 'Sample Frames/Block Alignment: ' 'Sample Size: '
        'Chunk ID: ' 'Data size: ')
values=(RIFF 1036 WAVE 'fmt ' 16 1 2 22050 88200 4 16 data 1000)

# report [LINE=VALUE]...: the report of the canonical header as a printf
# format, with the value of each named line (1 to 13) replaced.
report() {
    local v=("${values[@]}") kv fmt= i
    for kv; do v[${kv%%=*}-1]=${kv#*=}; done
    for i in "${!labels[@]}"; do fmt+="${labels[i]}${v[i]}\\n"; done
    printf '%s' "$fmt"
}

# The expected text as the target's text streams write it.
eol() {
    if [[ $system == Windows ]]; then perl -pe 's/\n/\r\n/g'; else cat; fi
}

# default_signals SIGNALS COMMAND...: COMMAND with the signals (PIPE,XFSZ)
# at their default action, whatever the caller ignores, so that only
# wavpeek's own handling is tested.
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

# lacks NEED: why this host cannot run a row that needs NEED; nothing if it
# can. The answers are kept, each asked once.
declare -A lacking=()
lacks() {
    if [[ -z ${lacking[$1]+set} ]]; then
        local why=
        case $1 in
        pty) [[ -n $python ]] || why="python3 cannot open a pseudo-terminal here" ;;
        proc) [[ -r /proc/self/stat ]] || why="no /proc here" ;;
        devfull) [[ -c /dev/full ]] || why="no /dev/full here" ;;
        strace)
            if [[ $system != Linux || ${#wavpeek[@]} != 1 ]]; then
                why="strace traces a program that runs natively on Linux"
            elif ! strace -qq -o /dev/null true 2>/dev/null; then
                why="strace is missing or cannot trace here"
            fi ;;
        unreadable) [[ $(id -u) != 0 ]] || why="root reads a file whatever its mode" ;;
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

# shown: the text with every byte that is not printable ASCII as \xHH, and
# a space at the end of a line as \x20, so that a diff shows every change.
shown() {
    perl -pe 's/([^\x20-\x7e\n])/sprintf("\\x%02x", ord $1)/ge; s/ $/\\x20/'
}

# run_wavpeek ARG...: wavpeek, under the row's file-size limit if it has one (past
# the limit a write raises SIGXFSZ, which kills a writer that does not ignore
# it), or with the row's system call failing once with EINTR, as when a
# signal with a handler arrives during it (strace -P picks the call on the
# file or on standard output; LeakSanitizer cannot run under ptrace).
run_wavpeek() {
    if [[ -n $limit ]]; then
        (ulimit -f "$limit" || exit 125; default_signals XFSZ "${runner[@]}" "$@")
    elif [[ -n $inject ]]; then
        local path=case.wav
        [[ $inject == write ]] && path=got.out
        ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -qq -o /dev/null -P "$PWD/$path" \
            -e trace="$inject" -e inject="$inject":error=EINTR:when=1 "${runner[@]}" "$@"
    else
        "${runner[@]}" "$@"
    fi
}

# row NAME [KEY=VALUE]... [-- ARG...]
# A row states only what differs from the canonical run. Byte strings are
# printf formats (so a literal % is %%).
#   in=BYTES      the file's contents          (default: the canonical header)
#   file=PATH     copy the file from PATH instead
#   at=OFF:BYTES  overwrite bytes at offset OFF (may be given more than once)
#   size=N        cut or sparsely extend the file to N bytes
#   out=BYTES     expected standard output     (default: the canonical report)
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
#                 controlling terminal, and wavpeek runs in a session of its
#                 own; it must not take the terminal (tests/pty.py)
#   inject=CALL   the first read of the file, or write to standard output,
#                 fails with EINTR (CALL is read or write)
#   utf16=ARG     the one argument, in UTF-16, where \uXXXX is the code unit
#                 XXXX; Windows only, through the program that
#                 WAVPEEK_UTF16_ARGV names (tests/utf16-argv.cpp)
#   needs=NEED    skip the row where the host lacks NEED (see lacks above)
#   ARG...        the arguments                (default: the file's name)
#
# The status compared is that of wavpeek's own run, written to got.status
# once it has run: where a redirection of the row fails, or a helper that
# makes the file, nothing is written, and the row fails.
row() {
    local name=$1 in=$header file='' size='' out err='' status=0 to='' at=() feed='' cuts=''
    local limit='' append='' filename='' tty='' inject='' utf16='' needs=() runner=("${wavpeek[@]}")
    out=$(report)
    shift
    while (($#)) && [[ $1 != -- ]]; do
        case $1 in
        in=*) in=${1#*=} ;;
        file=*) file=${1#*=} ;;
        at=*) at+=("${1#*=}") ;;
        size=*) size=${1#*=} ;;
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
        needs=*) needs+=("${1#*=}") ;;
        pipe=* | fifo=*) feed=${1%%=*} cuts=${1#*=} ;;
        *) echo "row '$name': unknown key $1" >&2; exit 2 ;;
        esac
        shift
    done
    [[ $to == full ]] && needs+=(devfull)
    [[ $tty == out || $tty == err || $tty == in ]] && needs+=(pty)
    [[ $tty == in ]] && needs+=(proc)
    local need why
    for need in "${needs[@]}"; do
        why=$(lacks "$need")
        if [[ -n $why ]]; then
            skipped=$((skipped + 1))
            echo "skip: $name: $why"
            return
        fi
    done

    local args=(case.wav)
    [[ $feed == pipe && $system == Windows ]] && feed=fifo
    [[ $feed == pipe ]] && args=(/dev/stdin)
    [[ $feed == fifo ]] && args=(case.fifo)
    [[ $tty == in ]] && args=('{pty}')
    if [[ -n $utf16 ]]; then
        runner=("${wavpeek[@]:0:${#wavpeek[@]}-1}" "$WAVPEEK_UTF16_ARGV" "${wavpeek[-1]}")
        args=("$utf16")
    fi
    [[ -n $filename ]] && args=("$filename")
    if (($#)); then shift; args=("$@"); fi

    rm -f case.wav got.status
    local made=ok p
    if [[ -n $file ]]; then cp "$file" case.wav; else printf -- "$in" >case.wav; fi || made=
    for p in "${at[@]}"; do
        printf -- "${p#*:}" | perl -e 'open my $f, "+<:raw", $ARGV[0] or die "$!\n"; local $/;
            seek $f, $ARGV[1], 0 or die "$!\n"; print $f <STDIN> or die "$!\n"; close $f or die "$!\n"' \
            case.wav "${p%%:*}" || made=
    done
    # A file the host will not hold (a file-size limit, a file system or a
    # disk too small for it) skips the row: that is no answer of wavpeek's.
    if [[ -n $size ]] && ! refused=$(perl -e '$SIG{XFSZ} = "IGNORE";
            truncate $ARGV[0], $ARGV[1] and -s $ARGV[0] == $ARGV[1] or die "$!\n"' case.wav "$size" 2>&1); then
        skipped=$((skipped + 1))
        echo "skip: $name: this host will not make a file of $size bytes: $refused"
        return
    fi
    if [[ -n $filename ]]; then
        local copy=$filename
        [[ $system == Windows ]] && copy=${copy//\\//}
        mkdir -p "$(dirname "$copy")" && cp case.wav "$copy" || made=
    fi
    if [[ -z $made ]]; then
        fail "$name" "the row's file could not be made"
        return
    fi
    { printf -- "$append"; printf -- "$out" | eol; } >want.out
    printf -- "$err" | eol >want.err
    if [[ $tty == out || $tty == err ]]; then
        terminal_view <want.$tty >want.tmp && mv want.tmp want.$tty
    fi

    printf -- "$append" >got.out
    case $feed$to${tty:+tty-$tty} in
    '') { run_wavpeek "${args[@]}"; echo $? >got.status; } >>got.out 2>got.err ;;
    tty-in) "$python" "$here/pty.py" in got.status "${runner[@]}" "${args[@]}" <case.wav >>got.out 2>got.err ;;
    tty-out) "$python" "$here/pty.py" out got.status got.tty "${runner[@]}" "${args[@]}" 2>got.err ;;
    tty-err) "$python" "$here/pty.py" err got.status got.tty "${runner[@]}" "${args[@]}" >>got.out ;;
    pipe) pieces "$cuts" 2>/dev/null | { run_wavpeek "${args[@]}"; echo $? >got.status; } >>got.out 2>got.err ;;
    fifo)
        rm -f case.fifo && mkfifo case.fifo
        pieces "$cuts" >case.fifo 2>/dev/null &
        [[ $system != Windows ]] || writer_waiting $!
        { run_wavpeek "${args[@]}"; echo $? >got.status; } >>got.out 2>got.err
        ;;
    full) { run_wavpeek "${args[@]}"; echo $? >got.status; } >/dev/full 2>got.err ;;
    closed) { run_wavpeek "${args[@]}"; echo $? >got.status; } >&- 2>got.err ;;
    gone) { default_signals PIPE "${runner[@]}" "${args[@]}"; echo $? >got.status; } >&"$gone" 2>got.err ;;
    esac
    # A writer still waiting for a reader of the FIFO is let go.
    if [[ $feed == fifo ]]; then : <>case.fifo; wait; fi
    if [[ -f got.tty ]]; then
        [[ $system != Windows ]] || { terminal_view <got.tty >got.tmp && mv got.tmp got.tty; }
        if [[ $tty == out ]]; then cat got.tty >>got.out; else mv got.tty got.err; fi
        rm -f got.tty
    fi

    local got
    got=$(cat got.status 2>/dev/null)
    if [[ -z $got ]]; then
        fail "$name" "wavpeek did not run: a redirection or a helper of the row failed"
        return
    fi
    local why=() s
    [[ $got == "$status" ]] || why+=("status $got, expected $status")
    for s in out err; do
        cmp -s want.$s got.$s && continue
        why+=("std$s differs (- expected, + got; \\xHH a byte that is not printable):")
        while IFS= read -r p; do why+=("  $p"); done < <(diff -u <(shown <want.$s) <(shown <got.$s) | sed 1,2d)
    done
    if ((${#why[@]})); then
        fail "$name" "${why[@]}"
    else
        passed=$((passed + 1))
    fi
}

notriff='Audio file is not in RIFF format.\n'
if [[ $system == Windows ]]; then
    echo "A Windows program cannot open its standard input by name, so the" \
        "pipe rows feed the same pieces through a named FIFO."
    echo "Windows has no file-size limit signal, no UNIX socket to name, no" \
        "control character in a name and no terminal as a file: those rows" \
        "are not in its table."
    dir=(status=2 out= "err=Can't open input file: adir")
else
    dir=(status=1 'out=Error in reading from file: adir')
fi

# The report
row 'canonical header'
row 'shipped sample' file="$sample" out="$(report 2=4036 7=1 8=8000 9=16000 10=2 13=4000)"
row 'byte order, 32-bit' at=4:'\x01\x02\x03\x04' out="$(report 2=67305985)"
row 'byte order, 16-bit' at=22:'\x01\x02' out="$(report 7=513)"
row 'signed: FE FF is -2' at=20:'\xfe\xff' out="$(report 6=-2)"
row 'signed: FF FF FF FF is -1' at=40:'\xff\xff\xff\xff' out="$(report 13=-1)"
row 'most negative 16-bit' at=32:'\x00\x80' out="$(report 10=-32768)"
row 'most negative 32-bit' at=24:'\x00\x00\x00\x80' out="$(report 8=-2147483648)"
row 'largest 16-bit and 32-bit' at=34:'\xff\x7f' at=28:'\xff\xff\xff\x7f' \
    out="$(report 11=32767 9=2147483647)"
row 'zero prints as 0' at=16:'\0\0\0\0' out="$(report 5=0)"
row 'raw bytes in a code' at=8:'\0\xff\r\n' out="$(report '3=\0\xff\r\n')"
row 'NUL code' at=36:'\0\0\0\0' out="$(report '12=\0\0\0\0')"
row 'CR, LF and ^Z in a size' at=4:'\r\n\x1a\0' out="$(report 2=1706509)"
row 'RIFF of another form' at=8:'AVI ' out="$(report '3=AVI ')"
row 'nothing past the tag is checked' at=12:'LIST' at=36:'junk' \
    out="$(report 4=LIST 12=junk)"
row 'file larger than 4 GiB' size=$((5 << 30))

# Files shorter than the header: the missing bytes read as zero
row 'only the tag' size=4 out="$(report 2=0 '3=\0\0\0\0' '4=\0\0\0\0' 5=0 6=0 7=0 8=0 \
    9=0 10=0 11=0 '12=\0\0\0\0' 13=0)"
row 'cut inside the data size' size=41 out="$(report 13=232)"
row 'cut inside a code' size=38 out="$(report '12=da\0\0' 13=0)"
row 'shorter than the tag' size=3 out="$notriff" status=1
row 'empty file' size=0 out="$notriff" status=1

# Streams: a short read from a pipe or FIFO is what has arrived so far, not
# the end of the file
row 'pipe: tag apart from the rest' pipe=4
row 'pipe: cut inside numeric fields' pipe=1,26,42
row 'pipe: ends after 30 bytes' pipe=10 size=30 out="$(report 9=22664 10=0 11=0 \
    '12=\0\0\0\0' 13=0)"
row 'pipe: empty' pipe= size=0 out="$notriff" status=1
row 'pipe: whole' pipe=
row 'fifo: two pieces' fifo=20

# Names in any script are used as passed, byte for byte; on Windows they
# must reach the program whole, not in the ANSI code page
row 'Cyrillic name' name='Запись.wav'
row 'CJK name' name='日本語.wav'
row 'emoji and spaces' name='🎵 take 1.wav'
row 'CJK name, missing' out= err="Can't open input file: 日本語x.wav" status=2 -- '日本語x.wav'
row 'emoji, missing' out= err="Can't open input file: 🎵 take 2.wav" status=2 -- '🎵 take 2.wav'

# Windows opens a name as it was typed, never a best-fit rendering of it in
# the ANSI code page, which would open tone.wav for the fullwidth letters and
# tone/x.wav for U+2215
printf -- "$header" >tone.wav
mkdir tone && cp tone.wav tone/x.wav
row 'fullwidth letters, beside their best fit' name='ｔｏｎｅ.wav' at=0:RIFX out="$notriff" status=1
row 'division slash, beside its best fit' out= err="Can't open input file: tone∕x.wav" status=2 \
    -- 'tone∕x.wav'

# A DOS device name (CON, PRN, AUX, NUL, COM1, LPT1, ...) as the last
# component is a file like any other: Windows 10 and wine would open the
# device for it, whatever the extension and the folder, and wait on COM1
# for ever
row 'device name: aux.wav' name=aux.wav
row 'device name: CON.wav' name=CON.wav
row 'device name in a folder: sub\LPT1.wav' name='sub\LPT1.wav'
row 'device name, superscript: COM¹.wav' name='COM¹.wav'
row 'device name, missing: com1.wav' out= err="Can't open input file: com1.wav" status=2 -- com1.wav
row 'device name, missing: nul.txt' out= err="Can't open input file: nul.txt" status=2 -- nul.txt
# The console's own names, which CreateFileW reserves as it does CON: on a
# console conin$ would wait on the keyboard
row 'console name: conin$.wav' name='conin$.wav'
row 'console name: CONOUT$.txt' name='CONOUT$.txt'
row 'console name on a console: conin$.wav' tty=out name='conin$.wav'
if [[ $system == Windows ]]; then
    # A name that says it is a device stays one, in any mix of slashes: NUL
    # reads as an empty file.
    for device in '\\.\NUL' '\\./nul' '/\.\nul' '//.\nul'; do
        row "device path: $device" out="$notriff" status=1 -- "$device"
    done
    row 'console name with a space and a trailing dot: conin$ .wav.' name='conin$ .wav' -- 'conin$ .wav.'
    # Windows drops the dots and spaces that end a name, a device name too.
    row 'trailing dot, as Windows drops it' -- case.wav.
    row 'device name with trailing dots and spaces: aux.wav. .' name=aux.wav -- 'aux.wav. .'
    # A name Windows can hold but UTF-8 cannot: in the message the unpaired
    # surrogate becomes U+FFFD.
    row 'unpaired surrogate, missing' utf16='a\ud800b.wav' out= status=2 \
        err="Can't open input file: a\xef\xbf\xbdb.wav"
fi

# Not RIFF
row 'RIFX' at=0:RIFX out="$notriff" status=1
row 'riff' at=0:riff out="$notriff" status=1
row 'RF64' at=0:RF64 out="$notriff" status=1
row 'NUL inside the tag' at=3:'\0' out="$notriff" status=1

# Arguments
row 'no argument' out= err='No filename specified.\nUsage:wavpeek filename  ' status=1 --
row 'extra arguments ignored' -- case.wav missing.wav -x
row 'missing file' out= err="Can't open input file: no such/file %%s.wav" status=2 \
    -- 'no such/file %s.wav'
row 'empty name' out= err="Can't open input file: " status=2 -- ''
row 'wildcard taken as is' out= err="Can't open input file: *.wav" status=2 -- '*.wav'
row 'directory' "${dir[@]}" -- adir
if [[ $system != Windows ]]; then
    # open() of a UNIX socket's path fails (ENXIO) as any open failure does
    perl -MIO::Socket::UNIX -e 'IO::Socket::UNIX->new(Local => "sock", Listen => 1) or die "$!\n"' 2>/dev/null
    if [[ -S sock ]]; then
        row 'socket' out= err="Can't open input file: sock" status=2 -- sock
    else
        skipped=$((skipped + 1))
        echo "skip: socket: this host will not make a UNIX socket here"
    fi
fi
touch locked && chmod 000 locked
row 'unreadable file' needs=unreadable out= err="Can't open input file: locked" status=2 -- locked

# On a terminal the report and each message go out as they do to a file, in
# one write
row 'terminal: the report' tty=out
row 'terminal: a message on standard error' tty=err out= err="Can't open input file: nope.wav" \
    status=2 -- nope.wav
row 'terminal: a message on standard output' tty=out at=0:RIFX out="$notriff" status=1

# A terminal is shown the bytes of a code or a name that it would act on as
# \xHH, and printable text, UTF-8 in any script, as it is; a file or a pipe
# gets every byte as it stands
row 'terminal: controls in the codes' tty=out at=8:'\e[2J' at=36:'\a\0\x7f\x9b' \
    out="$(report '3=\\x1b[2J' '12=\\x07\\x00\\x7f\\x9b')"
extensible=(at=16:'\x28\0\0\0' at=20:'\xfe\xff' at=36:'\x16\0\x18\0')
row 'terminal: an extensible format chunk' tty=out "${extensible[@]}" \
    out="$(report 5=40 6=-2 '12=\\x16\\x00\\x18\\x00')"
row 'file: an extensible format chunk' "${extensible[@]}" out="$(report 5=40 6=-2 '12=\x16\0\x18\0')"
osc52=$'\e]52;c;ZWNobyBwd25lZAo=\a.wav'
row 'terminal: a missing name that sets the clipboard' tty=err out= status=2 \
    err="Can't open input file: \\\\x1b]52;c;ZWNobyBwd25lZAo=\\\\x07.wav" -- "$osc52"
row 'file: a missing name that sets the clipboard' out= status=2 \
    err="Can't open input file: \e]52;c;ZWNobyBwd25lZAo=\a.wav" -- "$osc52"
row 'terminal: C1 in UTF-8, bytes that are not UTF-8' tty=out at=8:'\xc2\x9b\xc3\xa9' \
    at=12:'\xe2\x82\xac\xff' at=36:'\xed\xa0\x80\xc3' \
    out="$(report '3=\\xc2\\x9b\xc3\xa9' '4=\xe2\x82\xac\\xff' '12=\\xed\\xa0\\x80\\xc3')"
# U+2028 and U+2029, the line and paragraph separators, which a terminal
# may break a line at or draw as nothing
separators=(at=8:'\xe2\x80\xa8W' at=36:'d\xe2\x80\xa9')
row 'terminal: line and paragraph separators in the codes' tty=out "${separators[@]}" \
    out="$(report '3=\\xe2\\x80\\xa8W' '12=d\\xe2\\x80\\xa9')"
row 'file: line and paragraph separators in the codes' "${separators[@]}" \
    out="$(report '3=\xe2\x80\xa8W' '12=d\xe2\x80\xa9')"
row 'terminal: a missing name with a line separator' tty=err out= status=2 \
    err="Can't open input file: take\\\\xe2\\\\x80\\\\xa81.wav" -- "$(printf 'take\xe2\x80\xa81.wav')"
row 'file: a missing name with a paragraph separator' out= status=2 \
    err="Can't open input file: take\xe2\x80\xa91.wav" -- "$(printf 'take\xe2\x80\xa91.wav')"
# Characters that turn the rest of a line around (U+202E, the isolates
# U+2066 to U+2069, U+061C) or that show as nothing (U+200B, U+FEFF, the soft
# hyphen), in a name and in a code; ZWNJ and ZWJ, which Persian and the Indic
# scripts need, and a variation selector, as they are. (A message stays
# within 80 columns: a console wraps a longer one.)
bidi='x\xe2\x80\xaey\xe2\x81\xa6z\xd8\x9c.wav' unseen='x\xe2\x80\x8by\xef\xbb\xbfz\xc2\xad.wav'
row 'terminal: a missing name with bidi controls' tty=err out= status=2 \
    err="Can't open input file: x\\\\xe2\\\\x80\\\\xaey\\\\xe2\\\\x81\\\\xa6z\\\\xd8\\\\x9c.wav" -- "$(printf "$bidi")"
row 'terminal: a missing name with invisible characters' tty=err out= status=2 \
    err="Can't open input file: x\\\\xe2\\\\x80\\\\x8by\\\\xef\\\\xbb\\\\xbfz\\\\xc2\\\\xad.wav" -- "$(printf "$unseen")"
row 'file: a missing name with bidi controls' out= status=2 \
    err="Can't open input file: $bidi" -- "$(printf "$bidi")"
row 'terminal: a bidi isolate and an override in the codes' tty=out at=8:'\xe2\x81\xa9W' \
    at=36:'\xe2\x80\xaed' out="$(report '3=\\xe2\\x81\\xa9W' '12=\\xe2\\x80\\xaed')"
joined='\xd9\x85\xdb\x8c\xe2\x80\x8c\xd8\xae\xd9\x88\xd8\xa7\xd9\x87\xd9\x85 \xe0\xa4\x95\xe0\xa5\x8d\xe2\x80\x8d\xe0\xa4\xb7 \xe2\x9d\xa4\xef\xb8\x8f.wav'
row 'terminal: ZWNJ, ZWJ and a variation selector as they are' tty=err out= status=2 \
    err="Can't open input file: $joined" -- "$(printf "$joined")"
# A name longer than the output buffer (4096 bytes), two-byte characters
# across its end, an escape near its end
long=$(perl -e 'print "\xc3\xa9" x 2100, "\e]0;x\a", "z" x 10')
row 'file: a long missing name' out= status=2 err="Can't open input file: $long" -- "$long"
if [[ $system != Windows ]]; then
    # (A console wraps a line at its width.)
    shown_long=${long//$'\e'/\\\\x1b}
    row 'terminal: a long missing name' tty=err out= status=2 \
        err="Can't open input file: ${shown_long//$'\a'/\\\\x07}" -- "$long"
    # An emoji ZWJ sequence and a flag of tag characters (a Windows console
    # under wine draws a character outside the BMP as two U+FFFD)
    emoji='\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7 \xf0\x9f\x8f\xb4\xf3\xa0\x81\xa7\xf3\xa0\x81\xa2\xf3\xa0\x81\xa5\xf3\xa0\x81\xae\xf3\xa0\x81\xa7\xf3\xa0\x81\xbf.wav'
    row 'terminal: an emoji ZWJ sequence and a tag flag as they are' tty=err out= status=2 \
        err="Can't open input file: $emoji" -- "$(printf "$emoji")"
fi
# A Windows console is written in UTF-16, whatever its code page. (Wine's
# console draws a character outside the BMP, an emoji, as two U+FFFD.)
row 'terminal: a name in other scripts' tty=err out= status=2 \
    err="Can't open input file: Нет 日本語.wav" -- 'Нет 日本語.wav'
if [[ $system != Windows ]]; then
    # No Windows name holds a control character.
    forged=$'dir\e[31m\nChunk size: 99\n.wav'
    mkdir "$forged"
    row 'terminal: a directory that forges report lines' tty=out status=1 \
        out='Error in reading from file: dir\\x1b[31m\\x0aChunk size: 99\\x0a.wav' -- "$forged"
    row 'file: a directory that forges report lines' status=1 \
        out='Error in reading from file: dir\e[31m\nChunk size: 99\n.wav' -- "$forged"
    # A terminal named as the file is read, not taken as the controlling
    # terminal of a run without one
    row 'terminal as the file' tty=in
fi

# A write or a read cut short by a signal is made again
row 'read interrupted' inject=read
row 'write interrupted' inject=write
row 'write interrupted, not RIFF' inject=write at=0:RIFX out="$notriff" status=1

# A report that cannot be written is a failure
row 'standard output full' to=full status=1
row 'standard output closed' to=closed status=1
row 'reader gone' to=gone status=1
row 'reader gone, not RIFF' at=0:RIFX to=gone status=1
row 'error paths keep their status' at=0:RIFX to=full status=1

# A write refused by a file-size limit fails like one to a full disk
if [[ $system != Windows ]]; then
    row 'file-size limit: report' limit=0 out= status=1
    row 'file-size limit: not RIFF' limit=0 at=0:RIFX out= status=1
    row 'file-size limit: cannot-open message' limit=0 out= status=2 -- missing.wav
    row 'file-size limit: usage message' limit=0 out= status=1 --
    # The limit falls after the sixth line: what fits goes out, then the
    # write fails.
    row 'file-size limit: appending' limit=1 append="$(printf '%912s' '')" status=1 \
        out='Audio File Format: RIFF\nChunk size: 1036\nFormat: WAVE\nFMT chunk: fmt \nChunk size: 16\nWave header format code: 1\n'
fi

echo "$passed passed, $failed failed, $skipped skipped"
((failed == 0))
