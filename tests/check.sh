#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Black-box tests of wavpeek-check: every row makes a file (or a tree of
# them), runs the built binary on it and compares standard output, standard
# error and the exit status byte for byte (the runner is tests/rows.sh).
# Every row that runs plainly runs again with --json, whose lines python3
# parses as JSON and compares with the text's verdicts (tests/json-lines.py).
# The last line is "N passed, F failed, S skipped".
#
# usage: check.sh SYSTEM PROCESSOR VERSION COMMAND...
#   SYSTEM     the target's CMAKE_SYSTEM_NAME; on Windows every newline is
#              CR LF, a backslash separates folders and names hold no
#              newline
#   PROCESSOR  the target's CMAKE_SYSTEM_PROCESSOR, named if it cannot run
#   VERSION    the project's version, which --version gives
#   COMMAND    runs wavpeek-check, through an emulator where there is one
table=tests/check.sh bare_status=2
version=$3
set -- "${@:1:2}" "${@:4}"
# shellcheck source=tests/rows.sh
. "$(dirname "$0")/rows.sh"

# The default file: 1,000 bytes of 16-bit stereo PCM at 22050 Hz after a
# canonical header, each field a different value.
header='RIFF\x0c\x04\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00\x22\x56\x00\x00\x88\x58\x01\x00\x04\x00\x10\x00data\xe8\x03\x00\x00'
audio=$(printf '%1000s' '')
default_in=$header$audio
ok='canonical: PCM, 16-bit, 2 channels, 22050 Hz, 0.01 s'
default_out="case.wav: $ok\n"
no='case.wav: not canonical:'

# What the host says of a missing file and of a failed write, and how a
# folder's path is joined to its entries' names (a printf format).
if [[ $system == Windows ]]; then
    s='\\' enoent='File not found' empty='Path not found' enospc='Disk full' ebadf='Invalid handle'
else
    s=/ enoent='No such file or directory' empty=$enoent enospc='No space left on device' ebadf='Bad file descriptor'
fi

# row_checks: the row again with --json, with the same status and messages;
# its lines are set aside for json-lines.py, which reads every row's in one
# run at the end (json_end): each must parse, hold nothing a terminal acts
# on, and give the verdicts of the text, in order.
mkdir json
json_rows=()
row_checks() {
    if [[ -z $python || " ${args[*]} " == *" --json "* ]]; then
        return
    fi
    local bound=() json=json/${#json_rows[@]} jstatus=
    [[ -z $bounded ]] || bound=(timeout 30)
    { "${bound[@]}" "${runner[@]}" --json "${args[@]}"; echo $? >got.jstatus; } >"$json.json" 2>got.jerr
    read -r jstatus <got.jstatus
    [[ $jstatus == "$got" ]] || why+=("with --json: status $jstatus, expected $got")
    # The same messages, without the count of files.
    if [[ -s got.err ]]; then
        grep -av '^[0-9]* files\{0,1\}: ' got.err | cmp -s - got.jerr
    else
        [[ ! -s got.jerr ]]
    fi || why+=("with --json: standard error differs from the text's, less its count of files")
    # A row that passed wrote what it expected: that text is set aside
    # beside its JSON (a row that failed leaves a .json that the next
    # overwrites, and no .text).
    if ((${#why[@]} == 0)); then
        expected_out >"$json.text"
        json_rows+=("$name")
    fi
}

# json_end: the rows set aside; one that fails now is failed, not passed.
json_end() {
    local line n
    ((${#json_rows[@]})) || return 0
    while IFS= read -r line; do
        n=${line%%:*}
        passed=$((passed - 1))
        fail "${json_rows[n]}" "with --json:${line#*:}"
    done < <(python_script json-lines.py "$system" json 2>&1)
}

# The verdict, rule by rule: the first that a file breaks is its reason,
# in words that say what is there and what a reader of fixed offsets needs
row 'canonical'
row 'the shipped sample' file="$sample" out="case.wav: canonical: PCM, 16-bit, 1 channel, 8000 Hz, 0.25 s\n"
row 'chunks after the audio' in="$header${audio}LIST\x04\x00\x00\x00abcd"
row 'a file of 44 bytes, no audio' in="$header" at=4:'\x24\0\0\0' at=40:'\0\0\0\0' \
    out="case.wav: canonical: PCM, 16-bit, 2 channels, 22050 Hz, 0.00 s\n"
row '8-bit mono' at=22:'\x01\x00' at=28:'\x22\x56\x00\x00' at=32:'\x01\x00\x08\x00' \
    out="case.wav: canonical: PCM, 8-bit, 1 channel, 22050 Hz, 0.05 s\n"
row '24-bit, 6 channels' at=22:'\x06\x00' at=28:'\x64\x0e\x06\x00' at=32:'\x12\x00\x18\x00' at=40:'\xde\x03' \
    out="case.wav: canonical: PCM, 24-bit, 6 channels, 22050 Hz, 0.00 s\n"
row 'RF64' at=0:RF64 out="$no starts with \"RF64\", not RIFF; no audio found: no ds64 chunk at offset 12 gives the sizes of an RF64 file\n" status=1
row 'riff' at=0:riff out="$no starts with \"riff\", not RIFF\n" status=1
row 'a text file' in='not a sound\n' out="$no starts with \"not \", not RIFF\n" status=1
row 'controls in the tag, to a pipe too' at=0:'\e[2J' out="$no starts with \"\\\\x1b[2J\", not RIFF\n" status=1
row 'empty' size=0 out="$no the file is 0 bytes, shorter than the 44-byte header\n" status=1
row 'shorter than the tag' size=3 out="$no the file is 3 bytes, shorter than the 44-byte header\n" status=1
row 'cut to 30 bytes' size=30 out="$no the file is 30 bytes, shorter than the 44-byte header; no audio found: a fmt  chunk at offset 12 runs past the end of the file (30 bytes)\n" status=1
row 'cut inside the data size' size=43 out="$no the file is 43 bytes, shorter than the 44-byte header; no audio found: the file ends inside a chunk at offset 36\n" status=1
row 'another form' at=8:'AVI ' out="$no form \"AVI \" at offset 8, not WAVE\n" status=1
row 'a line feed in the form' at=8:'W\nVE' out="$no form \"W\\\\x0aVE\" at offset 8, not WAVE\n" status=1
row 'JUNK at 12 (ffmpeg -rf64 auto)' at=12:JUNK out="$no a JUNK chunk at offset 12, not fmt; no audio found: no format chunk before the audio\n" status=1
row 'format chunk of 18 bytes, PCM' at=16:'\x12' out="$no format chunk is 18 bytes, not 16 (integer PCM); no audio found: a ta\\\\xe8\\\\x03 chunk at offset 38 runs past the end of the file (1044 bytes)\n" status=1
row 'format chunk of 40 bytes, extensible' at=16:'\x28' at=20:'\xfe\xff' \
    out="$no format chunk is 40 bytes, not 16 (extensible); no audio found: a      chunk at offset 60 runs past the end of the file (1044 bytes)\n" status=1
row 'format chunk size, unsigned' at=16:'\xff\xff\xff\xff' \
    out="$no format chunk is 4294967295 bytes, not 16 (integer PCM); no audio found: a fmt  chunk at offset 12 runs past the end of the file (1044 bytes)\n" status=1
row 'format chunk of 20 bytes, an unknown code' at=16:'\x14' at=20:'\x34\x12' \
    out="$no format chunk is 20 bytes, not 16 (format code 4660); no audio found: a \\\\xe8\\\\x03\\\\x00\\\\x00 chunk at offset 40 runs past the end of the file (1044 bytes)\n" status=1
# GStreamer's wavenc writes float, A-law and µ-law with a 16-byte format
# chunk: only the code tells them from PCM
row 'float, 16-byte format chunk' at=20:'\x03' out="$no format code 3 (float), not 1 (integer PCM); it holds float, 16-bit, 2 channels, 22050 Hz, 0.01 s from offset 44\n" status=1
row 'A-law, 16-byte format chunk' at=20:'\x06' out="$no format code 6 (A-law), not 1 (integer PCM); it holds A-law, 16-bit, 2 channels, 22050 Hz, 0.01 s from offset 44\n" status=1
row 'µ-law, 16-byte format chunk' at=20:'\x07' out="$no format code 7 (µ-law), not 1 (integer PCM); it holds µ-law, 16-bit, 2 channels, 22050 Hz, 0.01 s from offset 44\n" status=1
row 'extensible, 16-byte format chunk' at=20:'\xfe\xff' \
    out="$no format code 65534 (extensible), not 1 (integer PCM); it holds format code 65534, 16-bit, 2 channels, 22050 Hz, 0.01 s from offset 44\n" status=1
row 'an unknown format code' at=20:'\x34\x12' out="$no format code 4660, not 1 (integer PCM); it holds format code 4660, 16-bit, 2 channels, 22050 Hz, 0.01 s from offset 44\n" status=1
row 'no channels' at=22:'\0\0' out="$no 0 channels; it holds PCM, 16-bit, 0 channels, 22050 Hz, 0.01 s from offset 44\n" status=1
row 'sample rate 0' at=24:'\0\0\0\0' out="$no sample rate 0; it holds PCM, 16-bit, 2 channels, 0 Hz, 0.00 s from offset 44\n" status=1
row '12-bit samples' at=34:'\x0c\x00' out="$no sample size 12 bits, not 8, 16, 24 or 32; it holds PCM, 12-bit, 2 channels, 22050 Hz, 0.01 s from offset 44\n" status=1
row 'sample size, unsigned' at=34:'\xff\xff' out="$no sample size 65535 bits, not 8, 16, 24 or 32; it holds PCM, 65535-bit, 2 channels, 22050 Hz, 0.01 s from offset 44\n" status=1
row 'block alignment' at=32:'\x03\x00' out="$no block alignment 3, not 4 (2 channels of 16 bits); it holds PCM, 16-bit, 2 channels, 22050 Hz, 0.02 s from offset 44\n" status=1
row 'bytes per second' at=28:'\x87\x58\x01\x00' \
    out="$no 88199 bytes per second, not 88200 (22050 Hz times 4 bytes a frame); it holds PCM, 16-bit, 2 channels, 22050 Hz, 0.01 s from offset 44\n" status=1
# 131072 Hz times 32768 bytes is 2^32, which 32 bits would wrap to 0
row 'bytes per second, in 64 bits' at=22:'\x00\x20' at=24:'\x00\x00\x02\x00' at=28:'\0\0\0\0' \
    at=32:'\x00\x80\x20\x00' out="$no 0 bytes per second, not 4294967296 (131072 Hz times 32768 bytes a frame); it holds PCM, 32-bit, 8192 channels, 131072 Hz, 0.00 s from offset 44\n" \
    status=1
row 'LIST at 36 (ffmpeg)' at=36:LIST out="$no a LIST chunk at offset 36, not data; no audio found: no data chunk\n" status=1
row 'a code with controls at 36' at=36:'\x16\0\x18\0' \
    out="$no a \\\\x16\\\\x00\\\\x18\\\\x00 chunk at offset 36, not data; no audio found: no data chunk\n" status=1
row 'data size one past the end' size=1043 \
    out="$no data size 1000 runs past the end of the file (1043 bytes); it holds PCM, 16-bit, 2 channels, 22050 Hz, 0.01 s from offset 44\n" status=1
row 'data size FF FF FF FF' at=40:'\xff\xff\xff\xff' \
    out="$no data size 4294967295 runs past the end of the file (1044 bytes); it holds PCM, 16-bit, 2 channels, 22050 Hz, 0.01 s from offset 44\n" status=1
row "sox's placeholder (to a pipe)" at=40:'\x00\xf0\xff\x7f' \
    out="$no data size 2147479552 runs past the end of the file (1044 bytes); it holds PCM, 16-bit, 2 channels, 22050 Hz, 0.01 s from offset 44\n" status=1
row 'data size 0, audio after it (a stream)' at=40:'\0\0\0\0' \
    out="$no data size 0, but 1000 bytes follow: a size left unset by a stream; it holds PCM, 16-bit, 2 channels, 22050 Hz, 0.01 s from offset 44\n" status=1
# Sparse files: more than 2 GiB of audio, and the largest data size of
# whole frames that a RIFF size can hold (the RIFF size FF FF FF FF, the
# file 8 bytes more)
row 'more than 2 GiB of audio' at=4:'\x24\x00\x00\x80' at=40:'\x00\x00\x00\x80' size=2147483692 \
    out="case.wav: canonical: PCM, 16-bit, 2 channels, 22050 Hz, 24347.89 s\n"
row 'the largest data size a RIFF size holds' at=4:'\xff\xff\xff\xff' at=40:'\xd8\xff\xff\xff' \
    size=4294967303 out="case.wav: canonical: PCM, 16-bit, 2 channels, 22050 Hz, 48695.77 s\n"
row 'the largest data size a RIFF size holds, one past' at=4:'\xff\xff\xff\xff' at=40:'\xdc\xff\xff\xff' \
    size=4294967303 out="$no data size 4294967260 runs past the end of the file (4294967303 bytes); it holds PCM, 16-bit, 2 channels, 22050 Hz, 48695.77 s from offset 44\n" status=1

# Names: a name given is checked whatever it is called, - is a file named -
row 'a name given, not *.wav' name=take.txt out="take.txt: $ok\n"
# (A Windows program's standard input is the file itself in the rows, not
# a pipe.)
if [[ $system != Windows ]]; then
    row '- is standard input' pipe= out="-: $ok\n" -- -
    row 'standard input in pieces' pipe=10,30,44 out="-: $ok\n" -- -
fi
row 'a file named - is ./-' name=- out="./-: $ok\n" -- ./-
row 'missing' out= err="wavpeek-check: missing.wav: $enoent\n" status=2 -- missing.wav
row 'an empty name' out= err="wavpeek-check: : $empty\n" status=2 -- ''
row 'in order given, 2 over 1, the count' status=2 at=0:RIFX \
    make='cp case.wav t/b.wav' \
    out="t/b.wav: not canonical: starts with \"RIFX\", not RIFF\n" \
    err="wavpeek-check: missing.wav: $enoent\n2 files: 0 canonical, 1 not canonical, 1 error\n" \
    -- t/b.wav missing.wav
row 'names in other scripts' name='Запись 日本語 🎵.wav' out="Запись 日本語 🎵.wav: $ok\n"
if [[ $system != Windows ]]; then
    # As sha256sum writes them: a newline or a backslash as \n and \\, the
    # line begun with a backslash, so that each line is one name
    row 'a newline in a name, to a pipe' name=$'a\nb.wav' out="\\\\a\\\\nb.wav: $ok\n"
    row 'a backslash in a name, to a pipe' name='a\b.wav' out="\\\\a\\\\\\\\b.wav: $ok\n"
    row 'a newline in a missing name, on standard error' out= status=2 \
        err="\\\\wavpeek-check: x\\\\ny.wav: $enoent\n" -- $'x\ny.wav'
    row 'a newline in a folder with no WAVE file, on standard error' make=$'mkdir \'t/a\nb\'' out= \
        err="\\\\wavpeek-check: t/a\\\\nb: no WAVE file in this folder\n0 files: 0 canonical, 0 not canonical, 0 errors\n" \
        -- $'t/a\nb'
    row 'controls in a name go to a pipe as they are' name=$'\e]0;x\a.wav' out="\e]0;x\a.wav: $ok\n"
    row 'terminal: a newline and controls in a name' tty=out name=$'a\nb\e[2J\\.wav' \
        out="a\\\\x0ab\\\\x1b[2J\\\\.wav: $ok\n"
    row 'terminal: a name that sets the clipboard, on standard error' tty=err out= status=2 \
        err="wavpeek-check: \\\\x1b]52;c;ZWNobyBwd25lZAo=\\\\x07.wav: $enoent\n" -- $'\e]52;c;ZWNobyBwd25lZAo=\a.wav'
    row 'a name that is not UTF-8' name=$'bad\xff.wav' out="bad\xff.wav: $ok\n"
    row 'terminal: a name that is not UTF-8' tty=out name=$'bad\xff.wav' out="bad\\\\xff.wav: $ok\n"
else
    row 'a backslash in a name is a folder' name='t\a.wav' out="t\\\\a.wav: $ok\n"
    # A DOS device name is the file of that name, given or found in a walk
    row 'device names, given and walked' make='cp case.wav t/aux.wav && cp case.wav t/CON.wav && cp case.wav t/conin$.wav' \
        out="t\\\\aux.wav: $ok\nt\\\\CON.wav: $ok\nt\\\\CON.wav: $ok\nt\\\\aux.wav: $ok\nt\\\\conin\$.wav: $ok\n" \
        err='5 files: 5 canonical, 0 not canonical, 0 errors\n' -- 't\aux.wav' 't\CON.wav' t
fi
# (A line stays within 80 columns: a console wraps a longer one.)
row 'terminal: bidi controls and a language tag in a missing name' tty=err out= status=2 \
    err="wavpeek-check: x\\\\xe2\\\\x80\\\\xaey\\\\xf3\\\\xa0\\\\x80\\\\x81.wav: $enoent\n" \
    -- "$(printf 'x\xe2\x80\xaey\xf3\xa0\x80\x81.wav')"
if [[ $system != Windows ]]; then # (a line over 80 columns, which wine's console wraps)
    row 'terminal: a code in a reason' tty=out at=36:'\x16\0\x18\0' \
        out="$no a \\\\x16\\\\x00\\\\x18\\\\x00 chunk at offset 36, not data; no audio found: no data chunk\n" status=1
fi
# Unicode 15.0's format characters and unassigned code points, which a
# terminal shows as nothing or as a box: the Arabic number sign U+0600, the
# interlinear annotation anchor U+FFF9, the Egyptian hieroglyph joiner
# U+13430, the unassigned U+E1000 and the noncharacter U+10FFFF; in a name
# to a pipe as they are (and in --json as \uXXXX), in a code of a reason
# as \xHH there too. A private-use character (U+E000), a CJK ideograph
# (U+65E5) and a variation selector (U+FE0F) show as they are.
# (A line stays within 80 columns: a console wraps a longer one.)
row 'terminal: format characters in a missing name' tty=err out= status=2 \
    err="wavpeek-check: \\\\xd8\\\\x80\\\\xef\\\\xbf\\\\xb9\\\\xf0\\\\x93\\\\x90\\\\xb0.wav: $enoent\n" \
    -- $'\xd8\x80\xef\xbf\xb9\xf0\x93\x90\xb0.wav'
row 'terminal: unassigned code points in a missing name' tty=err out= status=2 \
    err="wavpeek-check: \\\\xf3\\\\xa1\\\\x80\\\\x80\\\\xf4\\\\x8f\\\\xbf\\\\xbf.wav: $enoent\n" \
    -- $'\xf3\xa1\x80\x80\xf4\x8f\xbf\xbf.wav'
hidden=$'\xd8\x80\xef\xbf\xb9\xf0\x93\x90\xb0\xf3\xa1\x80\x80\xf4\x8f\xbf\xbf.wav'
row 'format characters and unassigned code points in a name, to a pipe' name="$hidden" out="$hidden: $ok\n"
row 'an unassigned code point in a code of a reason, to a pipe too' at=36:'\xf3\xa1\x80\x80' \
    out="$no a \\\\xf3\\\\xa1\\\\x80\\\\x80 chunk at offset 36, not data; no audio found: no data chunk\n" status=1
row 'terminal: private use, CJK and a variation selector in a name' tty=out \
    name=$'\xee\x80\x80\xe6\x97\xa5\xe2\x9c\x8c\xef\xb8\x8f.wav' out="\xee\x80\x80\xe6\x97\xa5\xe2\x9c\x8c\xef\xb8\x8f.wav: $ok\n"
if [[ $system != Windows ]]; then
    # (Wine's console draws a character outside the BMP as two U+FFFD.)
    row 'terminal: ZWJ in an emoji sequence in a name' tty=out \
        name=$'\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb.wav' out="\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb.wav: $ok\n"
fi

# Never waited on: a FIFO, a device, a socket, named or reached through a
# link, is no regular file, whether its open succeeds or fails: an error,
# since it was never checked
if [[ $system != Windows ]]; then
    row 'a FIFO, named' bounded=yes make='mkfifo t/f.wav' out= err="wavpeek-check: t/f.wav: not a regular file\n" \
        status=2 -- t/f.wav
    row 'a link to /dev/null' bounded=yes make='ln -s /dev/null t/null.wav' \
        out= err="wavpeek-check: t/null.wav: not a regular file\n" \
        status=2 -- t/null.wav
    row 'a link to /dev/tty' bounded=yes make='ln -s /dev/tty t/tty.wav' \
        out= err="wavpeek-check: t/tty.wav: not a regular file\n" \
        status=2 -- t/tty.wav
    row 'terminal: a link to /dev/tty, which opens' bounded=yes tty=out make='ln -s /dev/tty t/tty.wav' \
        out= err="wavpeek-check: t/tty.wav: not a regular file\n" \
        status=2 -- t/tty.wav
    row '/dev/stdin, a pipe' bounded=yes pipe= out= err="wavpeek-check: /dev/stdin: not a regular file\n" \
        status=2
    if perl -MIO::Socket::UNIX -e 'IO::Socket::UNIX->new(Local => "sock.wav", Listen => 1) or die "$!\n"' 2>/dev/null; then
        row 'a socket, whose open fails' out= err="wavpeek-check: sock.wav: not a regular file\n" \
        status=2 -- sock.wav
    else
        skip 'a socket' "this host will not make a UNIX socket here"
    fi
    row 'a dangling link' make='ln -s nowhere t/x.wav' out= err="wavpeek-check: t/x.wav: $enoent\n" status=2 \
        -- t/x.wav
    row 'a FIFO found in a walk is an error, never waited on' bounded=yes \
        make='mkfifo t/f.wav && cp case.wav t/g.wav' out="t/g.wav: $ok\n" status=2 \
        err='wavpeek-check: t/f.wav: not a regular file\n2 files: 1 canonical, 0 not canonical, 1 error\n' -- t
fi

# Folders: walked at any depth for *.wav and *.wave in any case, each
# folder's entries in the order of their bytes, sub-folders in their place,
# dot names too; links inside skipped; anything else named left alone
row 'a walk' make='mkdir -p t/sub/deep t/.dot t/x.wav.d && cd t && tee B.WAV a.wav b.Wave Z.wav .hidden.wav \
sub/deep/x.wav sub/c.wav .dot/y.wav x.wav.d/z.wav notes.txt a.wav.bak é.wav <../case.wav >/dev/null' \
    out="t${s}.dot${s}y.wav: $ok\nt${s}.hidden.wav: $ok\nt${s}B.WAV: $ok\nt${s}Z.wav: $ok\nt${s}a.wav: $ok\nt${s}b.Wave: $ok\nt${s}sub${s}c.wav: $ok\nt${s}sub${s}deep${s}x.wav: $ok\nt${s}x.wav.d${s}z.wav: $ok\nt${s}é.wav: $ok\n" \
    err='10 files: 10 canonical, 0 not canonical, 0 errors\n' -- t
row 'a folder named with a slash at its end' make='cp case.wav t/a.wav' out="t/a.wav: $ok\n" err="1 file: 1 canonical, 0 not canonical, 0 errors\n" -- t/
row 'an empty folder' make='mkdir t/empty' out= \
    err='wavpeek-check: t/empty: no WAVE file in this folder\n0 files: 0 canonical, 0 not canonical, 0 errors\n' \
    -- t/empty
row 'a folder without wave files' make='cp case.wav t/a.txt' out= \
    err='wavpeek-check: t: no WAVE file in this folder\n0 files: 0 canonical, 0 not canonical, 0 errors\n' -- t
row 'one folder named: the count too' make='cp case.wav t/a.wav' out="t${s}a.wav: $ok\n" \
    err='1 file: 1 canonical, 0 not canonical, 0 errors\n' -- t
if [[ $system != Windows ]]; then
    row 'links inside a folder are skipped' make='mkdir t/d && cp case.wav t/d/a.wav && ln -s a.wav t/d/l.wav &&
        ln -s . t/d/loop && ln -s ../../case.wav t/d/m.wav' out="t/d/a.wav: $ok\n" err="1 file: 1 canonical, 0 not canonical, 0 errors\n" -- t/d
    row 'a link named to a folder is walked' make='mkdir t/d && cp case.wav t/d/a.wav && ln -s d t/l' \
        out="t/l/a.wav: $ok\n" err="1 file: 1 canonical, 0 not canonical, 0 errors\n" -- t/l
fi
row 'an unreadable folder, and the walk goes on' as=nobody \
    make='mkdir t/a t/b && cp case.wav t/b/x.wav && chmod 000 t/a' status=2 out="t/b/x.wav: $ok\n" \
    err='wavpeek-check: t/a: Permission denied\n1 file: 1 canonical, 0 not canonical, 0 errors, 1 folder not walked\n' -- t
row 'an unreadable file' as=nobody make='cp case.wav t/x.wav && chmod 000 t/x.wav' status=2 out= \
    err='wavpeek-check: t/x.wav: Permission denied\n' -- t/x.wav

# The walk at any depth, and never out of the tree: it holds a few folders
# open whatever the depth, its memory is that of the path, a link is
# skipped with no word whenever it was swapped in, and a folder that holds
# itself is not walked again.
#
# tree.pl make N NAME [every]: in t, N folders one in the other, each named
# NAME, case.wav as x.wav in the last and, with every, as e.wav in each one
# above it; tree.pl remove [FOLDER]: t (or FOLDER) removed one folder at a
# time (rm -rf recurses once a level in some userlands, and holds each level
# open). tree.pl path N NAME S: the path of the last folder from t, joined
# by S.
cat >tree.pl <<'PERL'
use strict;
use Cwd;
my ($what, $n, $name, $every) = @ARGV;
if ($what eq 'path') {
    print "t", "$every$name" x $n;
    exit 0;
}
if ($what eq 'make') {
    open my $in, '<:raw', 'case.wav' or die "$!\n";
    my $wav = do { local $/; <$in> };
    my $put = sub { open my $out, '>:raw', $_[0] or die "$!\n"; print {$out} $wav; close $out or die "$!\n" };
    chdir 't' or die "$!\n";
    for (1 .. $n) {
        $put->('e.wav') if $every;
        mkdir $name or die "$!\n";
        chdir $name or die "$!\n";
    }
    $put->('x.wav');
    exit 0;
}
# below: the first folder in the current one (none where it holds none),
# then all its entries.
sub below {
    opendir my $folder, '.' or die "$!\n";
    my @entries = grep { $_ ne '.' && $_ ne '..' } readdir $folder;
    closedir $folder;
    my ($sub) = grep { -d $_ && !-l $_ } @entries;
    ($sub, @entries);
}
# Every 5,000 levels the folder is cut off, moved up beside the top one,
# and the pieces are removed side by side: where each removal waits on the
# disk (one told of freed blocks, discard), 100,000 one after the other
# took 20 s.
my $top = $n // 't';
my $base = getcwd();
chdir $top or exit 0;
my @pieces = ($top);
for (my $depth = 1; ; $depth++) {
    my ($sub) = below();
    last if !defined $sub;
    if ($depth % 5000) {
        chdir $sub or die "$!\n";
        next;
    }
    my $piece = "$top." . @pieces;
    rename $sub, "$base/$piece" or die "$!\n";
    push @pieces, $piece;
    chdir "$base/$piece" or die "$!\n";
}
for my $piece (@pieces) {
    my $pid = fork // die "$!\n";
    next if $pid;
    chdir "$base/$piece" or die "$!\n";
    my @path;
    for (;;) {
        my ($sub, @entries) = below();
        if (defined $sub) {
            chdir $sub or die "$!\n";
            push @path, $sub;
            next;
        }
        unlink @entries;
        last if !@path;
        chdir '..' or die "$!\n";
        rmdir pop @path or die "$!\n";
    }
    chdir '..' && rmdir $piece or die "$!\n";
    exit 0;
}
my $failed = 0;
while (wait != -1) { $failed ||= $? }
exit($failed ? 1 : 0);
PERL
# deep_rows N LEVELS...: the expected lines of a tree of N folders named d
# with e.wav in each (tree.pl make N d every), and t/z.wav.
deep_lines() {
    local n=$1 lines='' k
    lines="$(perl tree.pl path "$n" d "$s")${s}x.wav: $ok\n"
    for ((k = n - 1; k >= 0; k--)); do
        lines+="$(perl tree.pl path "$k" d "$s")${s}e.wav: $ok\n"
    done
    printf '%s' "${lines}t${s}z.wav: $ok\n"
}
# limited LIMITS ROW...: the row with the program run under these ulimit
# settings (a shell command), its helpers without them.
limited() {
    local saved=("${program[@]}")
    program=(sh -c "$1"' && exec "$@"' limited "${program[@]}")
    shift
    row "$@"
    program=("${saved[@]}")
}
# Deeper than the folders held open: each folder above is opened again
# when the walk comes back to it, checked to be the one it left.
row 'a tree deeper than the folders the walk holds open' make='perl tree.pl make 40 d every && cp case.wav t/z.wav' \
    out="$(deep_lines 40)" err='42 files: 42 canonical, 0 not canonical, 0 errors\n' -- t
perl tree.pl remove
# 100,000 levels: the walk's memory the path's (its names, 200 kB), and 64
# descriptors. Under qemu 30,000 (past the 25,000 at which the recursive
# walk of 1.6 overflowed its stack): 100,000 take 10 s a run on arm64, and
# twice that on the slower targets. Under wine every open costs its server
# a realpath() of the whole path, a readlink of each folder above: a tree
# of 1,000 levels takes it half a minute.
levels=100000
((${#program[@]} == 1)) || levels=30000
deepest="$(perl tree.pl path "$levels" d "$s")${s}x.wav: $ok\nt${s}z.wav: $ok\n"
if [[ $system == Windows ]]; then
    skip 'a tree 100,000 deep' "under wine each open reads every folder above it again (realpath() in its server)"
else
    # Where the program cannot start in 64 MiB (an emulator, which maps the
    # guest's address space; AddressSanitizer's shadow memory) only the
    # descriptors are limited.
    memory='ulimit -v 65536 && ' within=' and 64 MiB'
    if ! (ulimit -v 65536 && "${program[@]}" --version) >/dev/null 2>&1; then
        memory= within=
    fi
    limited "${memory}ulimit -n 64" "a tree $levels deep, in 64 descriptors$within" \
        make="perl tree.pl make $levels d && cp case.wav t/z.wav" out="$deepest" \
        err='2 files: 2 canonical, 0 not canonical, 0 errors\n' -- t
    # Removed while the rows go on: a file system may take many seconds
    # over 100,000 folders (online discard). The table waits for it at its
    # end.
    if mv t deep; then perl tree.pl remove deep & fi
fi
# A path longer than the 32,767 UTF-16 units of a command line, each
# character three bytes in UTF-8 (U+3042): the whole name in messages.
long=$(printf '\343\201\202%.0s' $(seq 85))
row 'a path of 34,000 characters' make="perl tree.pl make 400 $long" \
    out="$(perl tree.pl path 400 "$long" "$s")${s}x.wav: $ok\n" err='1 file: 1 canonical, 0 not canonical, 0 errors\n' -- t
perl tree.pl remove
if [[ $system != Windows ]]; then
    # A bind mount of the tree inside itself (root, in a mount namespace of
    # the row's own).
    if [[ $(id -u) != 0 ]]; then
        skip 'a folder that holds itself, through a bind mount' "a bind mount needs root"
    elif ! unshare -m true 2>/dev/null; then
        skip 'a folder that holds itself, through a bind mount' "unshare -m fails here"
    else
        saved=("${program[@]}")
        program=(unshare -m sh -c 'mount --bind t t/a/loop && exec "$@"' bind "${program[@]}")
        row 'a folder that holds itself, through a bind mount' \
            make='mkdir -p t/a/loop && cp case.wav t/a/x.wav' out="t/a/x.wav: $ok\n" status=2 \
            err='wavpeek-check: t/a/loop: the same folder as one that holds it (a bind mount): not walked again\n1 file: 1 canonical, 0 not canonical, 0 errors, 1 folder not walked\n' \
            -- t
        program=("${saved[@]}")
    fi
fi
# A folder and a file swapped for links out of the tree and back, by a loop
# in the background, while one run walks the tree 300 times: what it
# prints lies in the tree, and a link is never said (only a name missing
# for the moment of a swap). Under wine the links are the host's: wine 8
# makes none (CreateSymbolicLinkW does nothing, FSCTL_SET_REPARSE_POINT is
# not supported), shows a link to a folder as a reparse point and a link to
# a file as that file, and follows both on every open whatever the flags.
# What tells a link there is the name of what the open reached, which its
# server takes from realpath() just after its open(): a link to a file
# swapped back in between is read, and no call of Windows' tells it. So
# under wine only the folder is swapped.
race() {
    local i names=() got status loops=0 stray file=1
    [[ $system != Windows ]] || file=0
    rm -rf t outside held race.stop
    mkdir -p t/sub outside/sub held
    cp case.wav t/sub/in.wav && cp case.wav t/x.wav
    printf 'RIFX' | cat - case.wav >outside/o.wav && cp outside/o.wav outside/sub/secret.wav
    perl -e 'my $file = shift; my $end = time + 120; my $n = 0;
        while (time < $end && !-e "race.stop") {
            rename "t/sub", "held/sub"; symlink "../outside/sub", "t/sub";
            if ($file) { rename "t/x.wav", "held/x.wav"; symlink "../outside/o.wav", "t/x.wav" }
            unlink "t/sub"; rename "held/sub", "t/sub";
            if ($file) { unlink "t/x.wav"; rename "held/x.wav", "t/x.wav" }
            $n++;
        }
        open my $f, ">", "race.loops"; print {$f} "$n\n"' "$file" &
    local swapper=$!
    for ((i = 0; i < 300; i++)); do names+=(t); done
    timeout 120 "${program[@]}" "${names[@]}" >race.out 2>race.err
    status=$?
    : >race.stop
    wait "$swapper"
    read -r loops <race.loops
    # Every line one of those the tree holds, or a name missing.
    stray=$(tr -d '\r' <race.out | grep -av -e "^t${s}sub${s}in.wav: $ok\$" -e "^t${s}x.wav: $ok\$"
        tr -d '\r' <race.err | grep -av -e "^wavpeek-check: t${s}sub: $enoent\$" -e "^wavpeek-check: t${s}sub: $empty\$" \
            -e "^wavpeek-check: t${s}x.wav: $enoent\$" -e "^wavpeek-check: t${s}x.wav: $empty\$" \
            -e '^wavpeek-check: t: no WAVE file in this folder$' -e '^[0-9]* files\{0,1\}: ')
    if [[ ($status == 0 || $status == 2) && -z $stray && $loops -gt 0 ]]; then
        passed=$((passed + 1))
    else
        fail 'links swapped in while the tree is walked' "status $status, $loops swaps; lines outside the tree:" \
            "$(head -n 5 <<<"$stray")"
    fi
    rm -rf t outside held race.*
}
race

cp "$sample" tone.wav

# What a reader that walks the chunks finds, after the reason: the audio's
# format, where it starts and how long it is, or why none was found
fmtbody='\x01\x00\x02\x00\x22\x56\x00\x00\x88\x58\x01\x00\x04\x00\x10\x00'
list_in="RIFF\x2e\x04\x00\x00WAVEfmt \x10\x00\x00\x00${fmtbody}LIST\x1a\x00\x00\x00INFOISFT\x0e\x00\x00\x00Lavf60.16.100\x00data\xe8\x03\x00\x00$audio"
ext_in="RIFF\x24\x04\x00\x00WAVEfmt \x28\x00\x00\x00\xfe\xff\x02\x00\x22\x56\x00\x00\x88\x58\x01\x00\x04\x00\x10\x00\x16\x00\x0c\x00\x03\x00\x00\x00\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71data\xe8\x03\x00\x00$audio"
rf64_in="RF64\xff\xff\xff\xffWAVEds64\x1c\x00\x00\x00\x30\x04\x00\x00\x00\x00\x00\x00\xe8\x03\x00\x00\x00\x00\x00\x00\xfa\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00fmt \x10\x00\x00\x00${fmtbody}data\xff\xff\xff\xff$audio"
holds='PCM, 16-bit, 2 channels, 22050 Hz, 0.01 s'
row 'a LIST chunk before the audio (ffmpeg)' in="$list_in" status=1 \
    out="$no a LIST chunk at offset 36, not data; it holds $holds from offset 78\n"
row 'extensible PCM, 12 valid bits of 16' in="$ext_in" status=1 \
    out="$no format chunk is 40 bytes, not 16 (extensible); it holds PCM, 16-bit (12 valid), 2 channels, 22050 Hz, 0.01 s from offset 68\n"
row 'RF64, its sizes in ds64' in="$rf64_in" status=1 \
    out="$no starts with \"RF64\", not RIFF; it holds $holds from offset 80\n"
row 'more than 65536 chunks before the audio' status=1 \
    make="perl -e 'print \"RIFF\\xff\\xff\\xff\\xffWAVE\", \"JUNK\\0\\0\\0\\0\" x 65537' >t/many.wav" \
    out="t/many.wav: not canonical: a JUNK chunk at offset 12, not fmt; no audio found: more than 65536 chunks before the audio\n" \
    -- t/many.wav
row 'a chunk whose size runs past the end' in="RIFF\x24\x00\x00\x00WAVELIST\xf0\xff\xff\xff" status=1 \
    out="$no the file is 20 bytes, shorter than the 44-byte header; no audio found: a LIST chunk at offset 12 runs past the end of the file (20 bytes)\n"
# Damaged sizes, which the rules of the header catch
row 'RIFF size 0' at=4:'\0\0\0\0' status=1 \
    out="$no RIFF size 0, less than 36 plus the data size (1000); it holds $holds from offset 44\n"
row 'RIFF size FF FF FF FF' at=4:'\xff\xff\xff\xff' status=1 \
    out="$no RIFF size 4294967295 runs past the end of the file (1044 bytes, 8 of them before it); it holds $holds from offset 44\n"
row 'a data size of part of a frame' at=40:'\xe7\x03' status=1 \
    out="$no data size 999, not a whole number of 4-byte frames; it holds $holds from offset 44\n"
row 'a file of 1 byte' size=1 status=1 out="$no the file is 1 byte, shorter than the 44-byte header\n"

# What the files are expected to hold
row 'as expected' -- -r 22050 -c 2 -b 16 case.wav
row 'not the rate expected' status=1 out="case.wav: not as expected: 22050 Hz, not 16000; it holds $holds from offset 44\n" \
    -- --rate=16000 case.wav
row 'not the channels, bits and rate expected' status=1 \
    out="case.wav: not as expected: 16-bit, not 8, 2 channels, not 1, 22050 Hz, not 8000; it holds $holds from offset 44\n" \
    -- -r8000 -c 1 --bits 8 case.wav
row 'shorter than the minimum' status=1 \
    out="case.wav: not as expected: 0.01 s, shorter than 1.50 s; it holds $holds from offset 44\n" -- --min-duration=1.5 case.wav
row 'longer than the maximum' status=1 make='cp tone.wav t/' \
    out="t/tone.wav: not as expected: 0.25 s, longer than 0.10 s; it holds PCM, 16-bit, 1 channel, 8000 Hz, 0.25 s from offset 44\n" \
    -- --max-duration=.1 t/tone.wav
row 'the last of a repeated option' -- -r 16000 -r 22050 case.wav
row 'a file not canonical keeps its reason' at=36:LIST status=1 \
    out="$no a LIST chunk at offset 36, not data; no audio found: no data chunk\n" -- -r 16000 case.wav
for wrong in "rate:-r:sixteen" "rate:--rate:0" "number of channels:-c:-1" "number of bits:--bits:1.5" \
    "duration:--min-duration:1.2.3" "encoding:-e:wav" "number of jobs:-j:many"; do
    IFS=: read -r what opt value <<<"$wrong"
    row "invalid $what: $value" out= status=2 \
        err="wavpeek-check: invalid $what: '$value'\nTry 'wavpeek-check --help' for more information.\n" \
        -- --any-layout "$opt" "$value" case.wav
done
row 'a minimum above the maximum' out= status=2 \
    err="wavpeek-check: the minimum duration is above the maximum\nTry 'wavpeek-check --help' for more information.\n" \
    -- --min-duration=2 --max-duration=1 case.wav
row 'an encoding that cannot be canonical' out= status=2 \
    err="wavpeek-check: only pcm can be canonical: --encoding takes another with --any-layout\nTry 'wavpeek-check --help' for more information.\n" \
    -- -e float case.wav

# --any-layout: judged as a reader that walks the chunks reads the file
row '--any-layout: a LIST chunk in the way' in="$list_in" out="case.wav: readable: $holds from offset 78\n" \
    -- --any-layout case.wav
row '--any-layout: a size left unset' at=40:'\0\0\0\0' status=1 \
    out="case.wav: not readable: data size 0, but 1000 bytes follow: a size left unset by a stream; it holds $holds from offset 44\n" \
    -- --any-layout case.wav
row '--any-layout: no audio' at=36:LIST status=1 out="case.wav: not readable: no audio found: no data chunk\n" \
    -- --any-layout case.wav
row '--any-layout: float, as expected' at=20:'\x03' out="case.wav: readable: float, 16-bit, 2 channels, 22050 Hz, 0.01 s from offset 44\n" \
    -- --any-layout -e float case.wav
row '--any-layout: not the encoding expected' status=1 \
    out="case.wav: not as expected: PCM, not alaw; it holds $holds from offset 44\n" -- --any-layout -e alaw case.wav
row '--any-layout: the count' make='cp case.wav t/a.wav && printf "RIFF" >t/b.wav' status=1 \
    out="t${s}a.wav: readable: $holds from offset 44\nt${s}b.wav: not readable: no audio found: the file ends within the 12 bytes of the RIFF header\n" \
    err='2 files: 1 readable, 1 not readable, 0 errors\n' -- --any-layout t

# --summary: the formats, their durations, the reasons and the errors
row '--summary' make='cp case.wav t/a.wav && cp case.wav t/b.wav && cp tone.wav t/c.wav && printf "RIFX" >t/d.wav' \
    status=2 out="t${s}a.wav: $ok\nt${s}b.wav: $ok\nt${s}c.wav: canonical: PCM, 16-bit, 1 channel, 8000 Hz, 0.25 s\nt${s}d.wav: not canonical: starts with \"RIFX\", not RIFF\nsummary: 5 files\n  PCM, 16-bit, 2 channels, 22050 Hz: 2 files, 0.02 s\n  PCM, 16-bit, 1 channel, 8000 Hz: 1 file, 0.25 s\n  no audio found: 1 file\n  not canonical: starts with \"RIFX\", not RIFF: 1 file\n  errors: 1 file\n" \
    err="wavpeek-check: missing.wav: $enoent\n5 files: 3 canonical, 1 not canonical, 1 error\n" -- --summary t missing.wav
row '--summary with -q and expectations' make='cp case.wav t/a.wav && cp tone.wav t/c.wav' status=1 \
    out="t${s}c.wav: not as expected: 1 channel, not 2, 8000 Hz, not 22050; it holds PCM, 16-bit, 1 channel, 8000 Hz, 0.25 s from offset 44\nsummary: 2 files\n  PCM, 16-bit, 2 channels, 22050 Hz: 1 file, 0.01 s\n  PCM, 16-bit, 1 channel, 8000 Hz: 1 file, 0.25 s\n  not as expected: more than one: 1 file\n" \
    err='2 files: 1 canonical, 0 not canonical, 1 not as expected, 0 errors\n' -- -q --summary -c 2 -r 22050 t

# With --json an error is an object in its place, and still said on
# standard error
row '--json: an error in its place' out='{"name":"missing.wav","canonical":null,"reason":null,"file_size":null,"riff_id":null,"riff_size":null,"form_id":null,"fmt_id":null,"fmt_size":null,"format_code":null,"channels":null,"sample_rate":null,"byte_rate":null,"block_align":null,"bits_per_sample":null,"data_id":null,"data_size":null,"readable":null,"expected":null,"verdict":null,"audio":null,"no_audio":null,"chunks":null,"error":"'"$enoent"'"}\n' \
    err="wavpeek-check: missing.wav: $enoent\n" status=2 -- --json missing.wav
# Any number of jobs gives the bytes of one
row '-j 16: the bytes of -j 1' make="$(printf 'mkdir -p t/a t/b && tee t/a/1.wav t/b/2.wav t/3.wav <case.wav >/dev/null')" \
    out="t${s}3.wav: $ok\nt${s}a${s}1.wav: $ok\nt${s}b${s}2.wav: $ok\n" err='3 files: 3 canonical, 0 not canonical, 0 errors\n' \
    -- -j 16 t
# -j held to what the open-file limit allows, as the default is: 9
# descriptors hold one thread's file beside the walk's folders and what the
# runner leaves open, not the files of the threads that run at once where
# there are four processors or more (with fewer, two run, and fit)
if [[ $system == Windows ]]; then
    skip '-j 16 under 9 descriptors' 'Windows reads on one thread whatever -j says'
elif ! (ulimit -n 9 && "${program[@]}" --version) >/dev/null 2>&1; then
    skip '-j 16 under 9 descriptors' "the program does not start under ulimit -n 9 here"
else
    limited 'ulimit -n 9' '-j 16 under 9 descriptors' make='mkdir -p t/a t/b &&
        perl -e "open my \$in, q(<:raw), q(case.wav) or die; local \$/; my \$wav = <\$in>;
            for my \$d (qw(a b)) { for (1 .. 200) { open my \$out, q(>:raw), qq(t/\$d/\$_.wav) or die; print \$out \$wav } }"' \
        out= err='400 files: 400 canonical, 0 not canonical, 0 errors\n' -- -q -j 16 t
fi
# Options, as GNU tools take them: anywhere before --, long ones by any
# unambiguous start
row '-q: canonical files say nothing' out= -- -q case.wav
row '-q after the name' out= -- case.wav -q
row '--qu and -q: only what is not canonical' at=0:RIFX make='cp case.wav t/x.wav && cp tone.wav t/y.wav' \
    out="t${s}x.wav: not canonical: starts with \"RIFX\", not RIFF\n" status=1 \
    err='2 files: 1 canonical, 1 not canonical, 0 errors\n' -- --qu t
row '--json' out='{"name":"case.wav","canonical":true,"reason":null,"file_size":1044,"riff_id":"RIFF","riff_size":1036,"form_id":"WAVE","fmt_id":"fmt ","fmt_size":16,"format_code":1,"channels":2,"sample_rate":22050,"byte_rate":88200,"block_align":4,"bits_per_sample":16,"data_id":"data","data_size":1000,"readable":true,"expected":null,"verdict":"canonical","audio":{"encoding":"PCM","format_code":1,"extensible":false,"channels":2,"sample_rate":22050,"byte_rate":88200,"block_align":4,"bits_per_sample":16,"valid_bits":16,"channel_mask":null,"offset":44,"data_size":1000,"data_size_is":"declared","bytes":1000,"duration":0.01},"no_audio":null,"chunks":[{"id":"fmt ","offset":12,"size":16}],"error":null}\n' \
    -- --json case.wav
row '--json: a short file, controls and bytes that are not UTF-8' in='RIFF\x01\x00\x00\x00W\x1bV\xff' \
    out='{"name":"case.wav","canonical":false,"reason":"the file is 12 bytes, shorter than the 44-byte header","file_size":12,"riff_id":"RIFF","riff_size":1,"form_id":"W\\u001bV\\ufffd","form_id_bytes":[87,27,86,255],"fmt_id":null,"fmt_size":null,"format_code":null,"channels":null,"sample_rate":null,"byte_rate":null,"block_align":null,"bits_per_sample":null,"data_id":null,"data_size":null,"readable":false,"expected":null,"verdict":"not canonical","audio":null,"no_audio":"form \\"W\\\\x1bV\\\\xff\\" at offset 8, not WAVE","chunks":[],"error":null}\n' \
    status=1 -- --json case.wav
row '-- ends the options' name=-q out="-q: $ok\n" -- -- -q
row 'an unknown option' out= status=2 \
    err="wavpeek-check: unrecognized option '--jsn'\nTry 'wavpeek-check --help' for more information.\n" -- --jsn case.wav
row 'an unknown short option' out= status=2 \
    err="wavpeek-check: invalid option -- 'x'\nTry 'wavpeek-check --help' for more information.\n" -- -qx case.wav
row 'an option that takes no argument' out= status=2 \
    err="wavpeek-check: option '--json' doesn't allow an argument\nTry 'wavpeek-check --help' for more information.\n" \
    -- --js=1 case.wav
row 'no name' out= status=2 \
    err="wavpeek-check: no file or folder named\nTry 'wavpeek-check --help' for more information.\n" -- -q
# --help and --version go to standard output, status 0 (their words are
# checked against the manual page by tests/copies.sh)
help_and_version 'Usage: wavpeek-check [OPTION]... FILE|FOLDER...' "wavpeek-check (wavpeek) $version"

# copies FIRST LAST: a make= command that fills t with copies of the file,
# fFIRST.wav to fLAST.wav, in one process.
copies() {
    printf 'for i in $(seq %d %d); do set -- "$@" t/f$i.wav; done; tee "$@" <case.wav >/dev/null' "$1" "$2"
}

# A report that cannot be written in full: status 2, one message, and what
# went out is what came first
row 'standard output full' to=full status=2 err="wavpeek-check: write error: $enospc\n"
row 'standard output closed' to=closed status=2 err="wavpeek-check: write error: $ebadf\n"
row '--help to a full disk' to=full status=2 err="wavpeek-check: write error: $enospc\n" -- --help
row '--version, standard output closed' to=closed status=2 err="wavpeek-check: write error: $ebadf\n" -- --version
# More lines than the buffer holds: the write fails while the lines are
# put together, and is said all the same.
row 'standard output full, many lines' to=full status=2 err="wavpeek-check: write error: $enospc\n" \
    make="$(copies 1 100)" -- t
if [[ $system != Windows ]]; then
    row 'reader gone' to=gone status=2 err='wavpeek-check: write error: Broken pipe\n'
    # 40 lines of 64 bytes, under a limit of 1 KiB: the first 1,024 bytes.
    listing=
    for i in $(seq 10 49); do listing+="t/f$i.wav: $ok"$'\n'; done
    row 'file-size limit' limit=1 make="$(copies 10 49)" status=2 \
        out="${listing:0:1024}" err='wavpeek-check: write error: File too large\n' -- t
fi

json_end
wait
rows_end
