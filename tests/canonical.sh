#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's canonical(), pasted as a user pastes it, on every kind of
# file it must judge: each row makes one file, runs the function on it under
# sh (and again under busybox sh where busybox is installed) and compares
# the line it prints and its status. Rows whose file a tool makes (ffmpeg,
# sox, espeak-ng, python3) are skipped where the tool is missing. Each run
# is bounded, so a function that waits on a FIFO fails instead of hanging.
# The last line is "N passed, F failed, S skipped".
#
# usage: canonical.sh WAVPEEK
set -u
wavpeek=$(realpath "$1")
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/files"
ln -s "$wavpeek" "$work/bin/wavpeek"
# The README's block that defines it.
perl -ne 'if (/^```sh$/) { $in = 1; $block = ""; next }
    if ($in && /^```$/) { $in = 0; print $block if $block =~ /^canonical\(\) \(/; next }
    $block .= $_ if $in' "$top/README.md" >"$work/canonical.sh"
[[ -s $work/canonical.sh ]] || { echo "README.md defines no canonical()"; exit 1; }
shells=(sh)
command -v busybox >/dev/null && shells+=("busybox sh")
cd "$work/files" || exit 1

# A canonical header of 1,000 bytes of 16-bit stereo PCM, then its data.
header='RIFF\xf0\x03\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00\x44\xac\x00\x00\x10\xb1\x02\x00\x04\x00\x10\x00data\xe8\x03\x00\x00'
data=$(printf '%1000s' '')
passed=0 failed=0 skipped=0

# run_canonical SHELL CALL [ARG...]: CALL (canonical "$@", or with a glob)
# under SHELL with the function defined, wavpeek on PATH and ARGs as its
# arguments, bounded; what it prints, and its status.
run_canonical() {
    local shell=$1 call=$2
    shift 2
    # shellcheck disable=SC2086
    PATH=$work/bin:$PATH timeout 10 $shell -c '. "$1"; shift; '"$call" sh "$work/canonical.sh" "$@" 2>&1
}

# row NAME EXPECTED MAKE [FILE]: MAKE (a shell command) makes FILE (x.wav
# unless named) in an empty folder; canonical FILE must print
# "FILE: EXPECTED", with status 0 for "canonical" and 1 otherwise. A MAKE
# that fails skips the row: its tool is missing here.
row() {
    local name=$1 expected=$2 make=$3 file=${4:-x.wav} shell got status want=1
    [[ $expected == canonical ]] && want=0
    rm -rf ./* ./.[!.]* 2>/dev/null
    if ! (set -o pipefail && eval "$make") >/dev/null 2>&1 </dev/null; then
        skipped=$((skipped + 1))
        echo "skip: $name: its file cannot be made here"
        return
    fi
    for shell in "${shells[@]}"; do
        got=$(run_canonical "$shell" 'canonical "$@"' "$file")
        status=$?
        local shown_file
        shown_file=$(printf '%s' "$file" | tr '\n' '?')
        if [[ $got == "$shown_file: $expected" && $status == "$want" ]]; then
            passed=$((passed + 1))
        else
            failed=$((failed + 1))
            printf 'FAIL: %s (%s)\n  expected: %s (status %d)\n  got:      %s (status %d)\n' \
                "$name" "$shell" "$shown_file: $expected" "$want" "$got" "$status"
        fi
    done
}

# put BYTES [OFFSET:BYTES]...: x.wav, the printf format BYTES with the
# later pieces written over it at their offsets.
put() {
    printf -- "$1" >x.wav
    shift
    local p
    for p; do
        printf -- "${p#*:}" | perl -e 'open my $f, "+<:raw", "x.wav" or die; seek $f, $ARGV[0], 0;
            local $/; print $f <STDIN>' "${p%%:*}"
    done
}

row 'canonical' canonical "put '$header$data'"
row 'canonical, other chunks after the data' canonical "put '${header}${data}LIST\x04\x00\x00\x00abcd'"
row 'empty' 'not canonical: not RIFF' ': >x.wav'
row 'not RIFF' 'not canonical: not RIFF' "put '$header$data' 0:RIFX"
row 'another form' 'not canonical: form is not WAVE' "put '$header$data' '8:AVI '"
row 'JUNK at 12' 'not canonical: no fmt chunk at offset 12' "put '$header$data' 12:JUNK"
row 'format chunk of 18 bytes' 'not canonical: format chunk is not 16 bytes' \
    "put '$header$data' '16:\x12'"
row 'LIST at 36' 'not canonical: no data chunk at offset 36' "put '$header$data' 36:LIST"
row 'a line feed in the form' 'not canonical: form is not WAVE' "put '$header$data' '8:W\nVE'"
row 'cut to 30 bytes' 'not canonical: shorter than 44 bytes' "put '$header'; perl -e 'truncate \"x.wav\", 30'"
row 'cut inside the data size' 'not canonical: shorter than 44 bytes' "put '$header'; perl -e 'truncate \"x.wav\", 42'"
row 'negative data size' 'not canonical: negative data size' "put '$header$data' '40:\xff\xff\xff\xff'"
row 'data past the end' 'not canonical: data size past the end of the file' "put '$header'"
row 'a FIFO' 'not canonical: not a regular file' 'mkfifo x.wav'
row 'a folder' 'not canonical: not a regular file' 'mkdir x.wav'
row 'a dangling link' 'not canonical: not a regular file' 'ln -s nowhere x.wav'
row 'missing' 'not canonical: no such file' ':'
row 'a link to a terminal' 'not canonical: not a regular file' 'ln -s /dev/tty x.wav'
row 'a name with spaces' canonical "put '$header$data'; mv x.wav 'take 1 .wav'" 'take 1 .wav'
row 'a name with a newline' canonical "put '$header$data'; mv x.wav 'a
b.wav'" 'a
b.wav'
row 'a name with a leading dash' canonical "put '$header$data'; mv x.wav ./-x.wav" -x.wav
row 'a name with a backslash and a percent sign' canonical "put '$header$data'; mv x.wav 'a\\n%s.wav'" \
    'a\n%s.wav'

# Files as the tools write them, from the shipped sample.
tone=$top/examples/tone.wav
row 'ffmpeg, its default: a LIST chunk' 'not canonical: no data chunk at offset 36' \
    "ffmpeg -i '$tone' x.wav"
row 'ffmpeg, bit-exact' canonical "ffmpeg -i '$tone' -fflags +bitexact -flags +bitexact -map_metadata -1 x.wav"
row 'ffmpeg, RF64' 'not canonical: not RIFF' "ffmpeg -i '$tone' -rf64 always x.wav"
row 'ffmpeg, A-law' 'not canonical: format chunk is not 16 bytes' "ffmpeg -i '$tone' -c:a pcm_alaw x.wav"
row 'sox, 24-bit: extensible' 'not canonical: format chunk is not 16 bytes' "sox '$tone' -b 24 x.wav"
row 'sox -t wavpcm, 24-bit, 6 channels' canonical "sox '$tone' -t wavpcm -b 24 -c 6 x.wav"
row 'sox to a pipe: placeholder sizes' 'not canonical: data size past the end of the file' \
    "sox -n -b 16 -t wav - synth 0.1 sine 440 | cat >x.wav"
row 'espeak-ng' canonical 'espeak-ng -w x.wav hello'
row "Python's wave" canonical "python3 -c 'import wave
w = wave.open(\"x.wav\", \"wb\"); w.setnchannels(1); w.setsampwidth(2); w.setframerate(8000)
w.writeframes(bytes(1600)); w.close()'"

# Several files: one line each, and the status says whether all were.
rm -rf ./*
printf -- "$header$data" >a.wav
cp a.wav b.wav
for shell in "${shells[@]}"; do
    for set in 'a.wav b.wav:0' 'a.wav missing.wav b.wav:1'; do
        # shellcheck disable=SC2086
        got=$(run_canonical "$shell" 'canonical "$@"' ${set%:*})
        status=$?
        lines=$(wc -l <<<"$got")
        if [[ $status == "${set#*:}" && $lines == $(wc -w <<<"${set%:*}") ]]; then
            passed=$((passed + 1))
        else
            failed=$((failed + 1))
            printf 'FAIL: %s (%s): status %d, %d lines:\n%s\n' "${set%:*}" "$shell" "$status" "$lines" "$got"
        fi
    done
done
# An empty folder: the pattern comes back as it is, and is missing.
rm -rf ./*
for shell in "${shells[@]}"; do
    got=$(run_canonical "$shell" 'canonical *.wav')
    status=$?
    if [[ $got == '*.wav: not canonical: no such file' && $status == 1 ]]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        printf 'FAIL: an empty glob (%s): %s (status %d)\n' "$shell" "$got" "$status"
    fi
done

echo "$passed passed, $failed failed, $skipped skipped"
((failed == 0))
