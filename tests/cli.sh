#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Black-box tests of wavpeek: every row writes a header, runs the built binary
# on it and compares standard output, standard error and the exit status
# byte for byte (the runner is tests/rows.sh). The last line is
# "N passed, F failed, S skipped".
#
# usage: cli.sh SYSTEM PROCESSOR COMMAND...
#   SYSTEM     the target's CMAKE_SYSTEM_NAME; on Windows every newline is
#              CR LF and a directory cannot be opened
#   PROCESSOR  the target's CMAKE_SYSTEM_PROCESSOR, named if it cannot run
#   COMMAND    runs wavpeek, through an emulator where there is one
table=tests/cli.sh bare_status=1
# shellcheck source=tests/rows.sh
. "$(dirname "$0")/rows.sh"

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
default_in=$header
default_out=$(report)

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
        skip socket "this host will not make a UNIX socket here"
    fi
fi
touch locked && chmod 000 locked
row 'unreadable file' as=nobody out= err="Can't open input file: locked" status=2 -- locked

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
# terminal_and_file NAME AT... -- TERMINAL FILE: the row on a terminal
# ("terminal: NAME"), whose report is TERMINAL, and to a file ("file:
# NAME"), whose report is FILE; AT... are its at= keys.
terminal_and_file() {
    local name=$1 at=()
    shift
    while [[ $1 != -- ]]; do at+=("$1"); shift; done
    row "terminal: $name" tty=out "${at[@]}" out="$2"
    row "file: $name" "${at[@]}" out="$3"
}
terminal_and_file 'an extensible format chunk' at=16:'\x28\0\0\0' at=20:'\xfe\xff' at=36:'\x16\0\x18\0' -- \
    "$(report 5=40 6=-2 '12=\\x16\\x00\\x18\\x00')" "$(report 5=40 6=-2 '12=\x16\0\x18\0')"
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
terminal_and_file 'line and paragraph separators in the codes' at=8:'\xe2\x80\xa8W' at=36:'d\xe2\x80\xa9' -- \
    "$(report '3=\\xe2\\x80\\xa8W' '12=d\\xe2\\x80\\xa9')" "$(report '3=\xe2\x80\xa8W' '12=d\xe2\x80\xa9')"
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
# The deprecated LANGUAGE TAG (U+E0001) and an unassigned code point of the
# tag block (U+E0080) show as nothing; the tags of a flag stay (below)
tags='x\xf3\xa0\x80\x81y\xf3\xa0\x82\x80z.wav'
row 'terminal: a missing name with a language tag and an unassigned tag' tty=err out= status=2 \
    err="Can't open input file: x\\\\xf3\\\\xa0\\\\x80\\\\x81y\\\\xf3\\\\xa0\\\\x82\\\\x80z.wav" -- "$(printf "$tags")"
row 'file: a missing name with bidi controls' out= status=2 \
    err="Can't open input file: $bidi" -- "$(printf "$bidi")"
# Unicode 15.0's format characters (Cf) and unassigned code points (Cn),
# which a terminal shows as nothing or as a box: the Arabic number sign
# U+0600, the interlinear annotation anchor U+FFF9, the Egyptian hieroglyph
# joiner U+13430; the unassigned U+E1000 and the noncharacter U+10FFFF. A
# file gets every byte as it is.
terminal_and_file 'format characters in the codes' at=8:'\xd8\x80ab' at=12:'\xef\xbf\xb9x' at=36:'\xf0\x93\x90\xb0' -- \
    "$(report '3=\\xd8\\x80ab' '4=\\xef\\xbf\\xb9x' '12=\\xf0\\x93\\x90\\xb0')" \
    "$(report '3=\xd8\x80ab' '4=\xef\xbf\xb9x' '12=\xf0\x93\x90\xb0')"
terminal_and_file 'unassigned code points in the codes' at=8:'\xf3\xa1\x80\x80' at=36:'\xf4\x8f\xbf\xbf' -- \
    "$(report '3=\\xf3\\xa1\\x80\\x80' '12=\\xf4\\x8f\\xbf\\xbf')" "$(report '3=\xf3\xa1\x80\x80' '12=\xf4\x8f\xbf\xbf')"
# What shows as it is beside them: a private-use character (U+E000), a CJK
# ideograph (U+65E5), a keycap's base with its variation selector (U+FE0F)
row 'terminal: private use, CJK and a variation selector in the codes' tty=out at=8:'\xee\x80\x80x' \
    at=12:'\xe6\x97\xa5x' at=36:'#\xef\xb8\x8f' out="$(report '3=\xee\x80\x80x' '4=\xe6\x97\xa5x' '12=#\xef\xb8\x8f')"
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
    # Past the BMP too: a private-use character of plane 15 (U+F0000) and
    # a CJK ideograph of Extension B (U+20000) as they are, beside an
    # unassigned code point (U+E1000) and ZWJ in an emoji sequence
    beyond='\xf3\xb0\x80\x80\xf0\xa0\x80\x80\xf3\xa1\x80\x80\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb.wav'
    row 'terminal: a missing name with private use, CJK, ZWJ and an unassigned code point' tty=err out= \
        status=2 err="Can't open input file: \xf3\xb0\x80\x80\xf0\xa0\x80\x80\\\\xf3\\\\xa1\\\\x80\\\\x80\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb.wav" \
        -- "$(printf "$beyond")"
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

rows_end
