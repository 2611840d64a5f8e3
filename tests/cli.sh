#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Black-box tests of wavpeek: every row writes a header, runs the built binary
# on it and compares standard output, standard error and the exit status
# byte for byte.
#
# usage: cli.sh SYSTEM PROCESSOR COMMAND...
#   SYSTEM     the target's CMAKE_SYSTEM_NAME; on Windows every newline is
#              CR LF and a directory cannot be opened
#   PROCESSOR  the target's CMAKE_SYSTEM_PROCESSOR, named if it cannot run
#   COMMAND    runs wavpeek, through an emulator where there is one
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

passed=0 failed=0

# run ARG...: wavpeek, under the row's file-size limit if it has one (past
# the limit a write raises SIGXFSZ, which kills a writer that does not ignore
# it), or with the row's system call failing once with EINTR, as when a
# signal with a handler arrives during it (strace -P picks the call on the
# file or on standard output; LeakSanitizer cannot run under ptrace).
run() {
    if [[ -n $limit ]]; then
        (ulimit -f "$limit" && exec env --default-signal=XFSZ "${runner[@]}" "$@")
    elif [[ -n $inject ]]; then
        local path=case.wav
        [[ $inject == write ]] && path=got.out
        ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -qq -o /dev/null -P "$PWD/$path" \
            -e trace="$inject" -e inject="$inject":error=EINTR:when=1 "${runner[@]}" "$@"
    else
        "${runner[@]}" "$@"
    fi
}

# on_terminal STREAM ARG...: wavpeek with STREAM (out or err) on a new
# pseudo-terminal, whose output goes to script's standard output, and the
# other stream to its file.
on_terminal() {
    local stream=$1 cmd
    shift
    cmd=$(printf '%q ' "${runner[@]}" "$@")
    if [[ $stream == out ]]; then cmd+=' 2>got.err'; else cmd+=' >>got.out'; fi
    SHELL=$BASH script -qec "$cmd" /dev/null </dev/null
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

# pieces OFF,...: case.wav on standard output, cut at these offsets, with a
# pause before each later piece so that a reader sees them arrive apart.
pieces() {
    local from=0 off
    for off in ${1//,/ }; do
        head -c "$off" case.wav | tail -c +$((from + 1))
        from=$off
        sleep 0.2
    done
    tail -c +$((from + 1)) case.wav
}

# writer_waiting PID: returns once PID waits in its open() of a FIFO for a
# reader (or after two seconds). The wine server opens a FIFO without waiting
# for a writer (O_NONBLOCK), so there a writer not yet that far would make
# the FIFO read as an empty file.
writer_waiting() {
    local i state
    for ((i = 0; i < 200; i++)); do
        state=$(cat "/proc/$1/wchan" 2>/dev/null) || return 0
        [[ $state == wait_for_partner || $state == fifo_open ]] && return 0
        sleep 0.01
    done
}

# t NAME [KEY=VALUE]... [-- ARG...]
# A row states only what differs from the canonical run. Byte strings are
# printf formats (so a literal % is %%).
#   in=BYTES      the file's contents          (default: the canonical header)
#   file=PATH     copy the file from PATH instead
#   at=OFF:BYTES  overwrite bytes at offset OFF (may be given more than once)
#   size=N        cut or sparsely extend the file to N bytes (truncate -s)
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
#   name=NAME     the file is named NAME rather than case.wav
#   tty=STREAM    standard output (out) or error (err) is a terminal; the
#                 expected text is what the terminal is sent. tty=in: the
#                 file arrives through a terminal that is no session's
#                 controlling terminal, and wavpeek runs in a session of its
#                 own; it must not take the terminal (tests/no-ctty.py)
#   inject=CALL   the first read of the file, or write to standard output,
#                 fails with EINTR (CALL is read or write)
#   utf16=ARG     the one argument, in UTF-16, where \uXXXX is the code unit
#                 XXXX; Windows only, through the program that
#                 WAVPEEK_UTF16_ARGV names (tests/utf16-argv.cpp)
#   ARG...        the arguments                (default: the file's name)
t() {
    local name=$1 in=$header file='' size='' out err='' status=0 to='' at=() feed='' cuts=''
    local limit='' append='' filename='' tty='' inject='' utf16='' runner=("${wavpeek[@]}")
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
        inject=*) inject=${1#*=} ;;
        utf16=*) utf16=${1#*=} ;;
        pipe=* | fifo=*) feed=${1%%=*} cuts=${1#*=} ;;
        *) echo "row '$name': unknown key $1" >&2; exit 2 ;;
        esac
        shift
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

    rm -f case.wav
    if [[ -n $file ]]; then cp "$file" case.wav; else printf -- "$in" >case.wav; fi
    local p
    for p in "${at[@]}"; do
        printf -- "${p#*:}" | dd of=case.wav bs=1 seek="${p%%:*}" conv=notrunc status=none
    done
    [[ -z $size ]] || truncate -s "$size" case.wav
    [[ -z $filename ]] || cp case.wav "$filename"
    { printf -- "$append"; printf -- "$out" | eol; } >want.out
    printf -- "$err" | eol >want.err
    if [[ $tty == out || $tty == err ]]; then
        terminal_view <want.$tty >want.tmp && mv want.tmp want.$tty
    fi

    printf -- "$append" >got.out
    case $feed$to${tty:+tty-$tty} in
    '') run "${args[@]}" >>got.out 2>got.err ;;
    tty-in) python3 "$here/no-ctty.py" "${runner[@]}" "${args[@]}" <case.wav >>got.out 2>got.err ;;
    tty-*)
        on_terminal "$tty" "${args[@]}" >got.tty
        local ran=$?
        [[ $system != Windows ]] || { terminal_view <got.tty >got.tmp && mv got.tmp got.tty; }
        if [[ $tty == out ]]; then cat got.tty >>got.out; else mv got.tty got.err; fi
        (exit "$ran")
        ;;
    pipe) pieces "$cuts" 2>/dev/null | run "${args[@]}" >>got.out 2>got.err ;;
    fifo)
        rm -f case.fifo && mkfifo case.fifo
        pieces "$cuts" >case.fifo 2>/dev/null &
        [[ $system != Windows ]] || writer_waiting $!
        run "${args[@]}" >>got.out 2>got.err
        ;;
    full) run "${args[@]}" >/dev/full 2>got.err ;;
    closed) run "${args[@]}" >&- 2>got.err ;;
    gone) env --default-signal=PIPE "${runner[@]}" "${args[@]}" >&"$gone" 2>got.err ;;
    esac
    local got=$?
    # A writer still waiting for a reader of the FIFO is let go.
    if [[ $feed == fifo ]]; then : <>case.fifo; wait; fi

    if [[ $got == "$status" ]] && cmp -s want.out got.out && cmp -s want.err got.err; then
        passed=$((passed + 1))
        return
    fi
    failed=$((failed + 1))
    echo "FAIL: $name"
    [[ $got == "$status" ]] || echo "  status $got, expected $status"
    local s
    for s in out err; do
        cmp -s want.$s got.$s && continue
        echo "  std$s differs (expected < > got):"
        diff <(od -An -c want.$s) <(od -An -c got.$s) | sed 's/^/    /'
    done
}

notriff='Audio file is not in RIFF format.\n'
if [[ $system == Windows ]]; then
    echo "A Windows program cannot open its standard input by name, so the" \
        "pipe rows feed the same pieces through a named FIFO."
    echo "Windows has no file-size limit signal; its rows are skipped."
    dir=(status=2 out= "err=Can't open input file: adir")
else
    dir=(status=1 'out=Error in reading from file: adir')
fi

# The report
t 'canonical header'
t 'shipped sample' file="$sample" out="$(report 2=4036 7=1 8=8000 9=16000 10=2 13=4000)"
t 'byte order, 32-bit' at=4:'\x01\x02\x03\x04' out="$(report 2=67305985)"
t 'byte order, 16-bit' at=22:'\x01\x02' out="$(report 7=513)"
t 'signed: FE FF is -2' at=20:'\xfe\xff' out="$(report 6=-2)"
t 'signed: FF FF FF FF is -1' at=40:'\xff\xff\xff\xff' out="$(report 13=-1)"
t 'most negative 16-bit' at=32:'\x00\x80' out="$(report 10=-32768)"
t 'most negative 32-bit' at=24:'\x00\x00\x00\x80' out="$(report 8=-2147483648)"
t 'largest 16-bit and 32-bit' at=34:'\xff\x7f' at=28:'\xff\xff\xff\x7f' \
    out="$(report 11=32767 9=2147483647)"
t 'zero prints as 0' at=16:'\0\0\0\0' out="$(report 5=0)"
t 'raw bytes in a code' at=8:'\0\xff\r\n' out="$(report '3=\0\xff\r\n')"
t 'NUL code' at=36:'\0\0\0\0' out="$(report '12=\0\0\0\0')"
t 'CR, LF and ^Z in a size' at=4:'\r\n\x1a\0' out="$(report 2=1706509)"
t 'RIFF of another form' at=8:'AVI ' out="$(report '3=AVI ')"
t 'nothing past the tag is checked' at=12:'LIST' at=36:'junk' \
    out="$(report 4=LIST 12=junk)"
t 'file larger than 4 GiB' size=5G

# Files shorter than the header: the missing bytes read as zero
t 'only the tag' size=4 out="$(report 2=0 '3=\0\0\0\0' '4=\0\0\0\0' 5=0 6=0 7=0 8=0 \
    9=0 10=0 11=0 '12=\0\0\0\0' 13=0)"
t 'cut inside the data size' size=41 out="$(report 13=232)"
t 'cut inside a code' size=38 out="$(report '12=da\0\0' 13=0)"
t 'shorter than the tag' size=3 out="$notriff" status=1
t 'empty file' size=0 out="$notriff" status=1

# Streams: a short read from a pipe or FIFO is what has arrived so far, not
# the end of the file
t 'pipe: tag apart from the rest' pipe=4
t 'pipe: cut inside numeric fields' pipe=1,26,42
t 'pipe: ends after 30 bytes' pipe=10 size=30 out="$(report 9=22664 10=0 11=0 \
    '12=\0\0\0\0' 13=0)"
t 'pipe: empty' pipe= size=0 out="$notriff" status=1
t 'pipe: whole' pipe=
t 'fifo: two pieces' fifo=20

# Names in any script are used as passed, byte for byte; on Windows they
# must reach the program whole, not in the ANSI code page
t 'Cyrillic name' name='Запись.wav'
t 'CJK name' name='日本語.wav'
t 'emoji and spaces' name='🎵 take 1.wav'
t 'CJK name, missing' out= err="Can't open input file: 日本語x.wav" status=2 -- '日本語x.wav'
t 'emoji, missing' out= err="Can't open input file: 🎵 take 2.wav" status=2 -- '🎵 take 2.wav'

# Windows opens a name as it was typed, never a best-fit rendering of it in
# the ANSI code page, which would open tone.wav for the fullwidth letters and
# tone/x.wav for U+2215
printf -- "$header" >tone.wav
mkdir tone && cp tone.wav tone/x.wav
t 'fullwidth letters, beside their best fit' name='ｔｏｎｅ.wav' at=0:RIFX out="$notriff" status=1
t 'division slash, beside its best fit' out= err="Can't open input file: tone∕x.wav" status=2 \
    -- 'tone∕x.wav'
if [[ $system == Windows ]]; then
    # A name Windows can hold but UTF-8 cannot: in the message the unpaired
    # surrogate becomes U+FFFD.
    t 'unpaired surrogate, missing' utf16='a\ud800b.wav' out= status=2 \
        err="Can't open input file: a\xef\xbf\xbdb.wav"
fi

# Not RIFF
t 'RIFX' at=0:RIFX out="$notriff" status=1
t 'riff' at=0:riff out="$notriff" status=1
t 'RF64' at=0:RF64 out="$notriff" status=1
t 'NUL inside the tag' at=3:'\0' out="$notriff" status=1

# Arguments
t 'no argument' out= err='No filename specified.\nUsage:wavpeek filename  ' status=1 --
t 'extra arguments ignored' -- case.wav missing.wav -x
t 'missing file' out= err="Can't open input file: no such/file %%s.wav" status=2 \
    -- 'no such/file %s.wav'
t 'empty name' out= err="Can't open input file: " status=2 -- ''
t 'wildcard taken as is' out= err="Can't open input file: *.wav" status=2 -- '*.wav'
t 'directory' "${dir[@]}" -- adir
if [[ $system != Windows ]]; then
    # open() of a UNIX socket's path fails (ENXIO) as any open failure does
    perl -MIO::Socket::UNIX -e 'IO::Socket::UNIX->new(Local => "sock", Listen => 1) or die'
    t 'socket' out= err="Can't open input file: sock" status=2 -- sock
fi
if [[ $(id -u) != 0 ]]; then
    # root reads a file whatever its mode
    touch locked && chmod 000 locked
    t 'unreadable file' out= err="Can't open input file: locked" status=2 -- locked
fi

# On a terminal the report and each message go out as they do to a file, in
# one write
t 'terminal: the report' tty=out
t 'terminal: a message on standard error' tty=err out= err="Can't open input file: nope.wav" \
    status=2 -- nope.wav
t 'terminal: a message on standard output' tty=out at=0:RIFX out="$notriff" status=1

# A terminal is shown the bytes of a code or a name that it would act on as
# \xHH, and printable text, UTF-8 in any script, as it is; a file or a pipe
# gets every byte as it stands
t 'terminal: controls in the codes' tty=out at=8:'\e[2J' at=36:'\a\0\x7f\x9b' \
    out="$(report '3=\\x1b[2J' '12=\\x07\\x00\\x7f\\x9b')"
extensible=(at=16:'\x28\0\0\0' at=20:'\xfe\xff' at=36:'\x16\0\x18\0')
t 'terminal: an extensible format chunk' tty=out "${extensible[@]}" \
    out="$(report 5=40 6=-2 '12=\\x16\\x00\\x18\\x00')"
t 'file: an extensible format chunk' "${extensible[@]}" out="$(report 5=40 6=-2 '12=\x16\0\x18\0')"
osc52=$'\e]52;c;ZWNobyBwd25lZAo=\a.wav'
t 'terminal: a missing name that sets the clipboard' tty=err out= status=2 \
    err="Can't open input file: \\\\x1b]52;c;ZWNobyBwd25lZAo=\\\\x07.wav" -- "$osc52"
t 'file: a missing name that sets the clipboard' out= status=2 \
    err="Can't open input file: \e]52;c;ZWNobyBwd25lZAo=\a.wav" -- "$osc52"
t 'terminal: C1 in UTF-8, bytes that are not UTF-8' tty=out at=8:'\xc2\x9b\xc3\xa9' \
    at=12:'\xe2\x82\xac\xff' at=36:'\xed\xa0\x80\xc3' \
    out="$(report '3=\\xc2\\x9b\xc3\xa9' '4=\xe2\x82\xac\\xff' '12=\\xed\\xa0\\x80\\xc3')"
# A Windows console is written in UTF-16, whatever its code page. (Wine's
# console draws a character outside the BMP, an emoji, as two U+FFFD.)
t 'terminal: a name in other scripts' tty=err out= status=2 \
    err="Can't open input file: Нет 日本語.wav" -- 'Нет 日本語.wav'
if [[ $system != Windows ]]; then
    # No Windows name holds a control character.
    forged=$'dir\e[31m\nChunk size: 99\n.wav'
    mkdir "$forged"
    t 'terminal: a directory that forges report lines' tty=out status=1 \
        out='Error in reading from file: dir\\x1b[31m\\x0aChunk size: 99\\x0a.wav' -- "$forged"
    t 'file: a directory that forges report lines' status=1 \
        out='Error in reading from file: dir\e[31m\nChunk size: 99\n.wav' -- "$forged"
    # A terminal named as the file is read, not taken as the controlling
    # terminal of a run without one
    t 'terminal as the file' tty=in
fi

# A write or a read cut short by a signal is made again
if [[ $system == Linux && ${#wavpeek[@]} == 1 ]] && command -v strace >/dev/null; then
    t 'read interrupted' inject=read
    t 'write interrupted' inject=write
    t 'write interrupted, not RIFF' inject=write at=0:RIFX out="$notriff" status=1
else
    echo "The rows that interrupt a call need strace and a binary that runs natively; skipped."
fi

# A report that cannot be written is a failure
t 'standard output full' to=full status=1
t 'standard output closed' to=closed status=1
t 'reader gone' to=gone status=1
t 'reader gone, not RIFF' at=0:RIFX to=gone status=1
t 'error paths keep their status' at=0:RIFX to=full status=1

# A write refused by a file-size limit fails like one to a full disk
if [[ $system != Windows ]]; then
    t 'file-size limit: report' limit=0 out= status=1
    t 'file-size limit: not RIFF' limit=0 at=0:RIFX out= status=1
    t 'file-size limit: cannot-open message' limit=0 out= status=2 -- missing.wav
    t 'file-size limit: usage message' limit=0 out= status=1 --
    # The limit falls after the sixth line: what fits goes out, then the
    # write fails.
    t 'file-size limit: appending' limit=1 append="$(printf '%912s' '')" status=1 \
        out='Audio File Format: RIFF\nChunk size: 1036\nFormat: WAVE\nFMT chunk: fmt \nChunk size: 16\nWave header format code: 1\n'
fi

echo "$passed passed, $failed failed"
((failed == 0))
