#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Black-box tests of wavpeek-fix: every row makes a file (or a tree of
# them), runs the built binary on it and compares standard output, standard
# error and the exit status byte for byte (the runner is tests/rows.sh).
# Each row that runs plainly is checked after its run, on the file it
# fixed: the built wavpeek-check must call it canonical, its audio must be
# the original's (their SHA-256 the same), every chunk that stood before
# the audio must be found after it (but with --drop-chunks), and a file
# that was not to change must hold its original bytes.
# The last line is "N passed, F failed, S skipped".
#
# usage: fix.sh SYSTEM PROCESSOR VERSION WAVPEEK_CHECK COMMAND...
#   SYSTEM         the target's CMAKE_SYSTEM_NAME
#   PROCESSOR      the target's CMAKE_SYSTEM_PROCESSOR
#   VERSION        the project's version, which --version gives
#   WAVPEEK_CHECK  the built wavpeek-check, run as COMMAND runs wavpeek-fix
#   COMMAND        runs wavpeek-fix, through an emulator where there is one
table=tests/fix.sh bare_status=2
version=$3 check_binary=$4
set -- "${@:1:2}" "${@:5}"
[[ $check_binary == /* ]] || check_binary=$PWD/$check_binary
# shellcheck source=tests/rows.sh
. "$(dirname "$0")/rows.sh"
checker=("${program[@]:0:${#program[@]}-1}" "$check_binary")

# The default file: 1,000 bytes of 16-bit stereo PCM at 22050 Hz, after a
# LIST chunk that ffmpeg puts before them. The audio's bytes differ along
# it, so that audio moved by a byte or two shows.
fmt='fmt \x10\x00\x00\x00\x01\x00\x02\x00\x22\x56\x00\x00\x88\x58\x01\x00\x04\x00\x10\x00'
list='LIST\x04\x00\x00\x00INFO'
audio=$(perl -e 'print map { chr 65 + ($_ * 7 + int($_ / 13)) % 26 } 0 .. 999')
data='data\xe8\x03\x00\x00'
canonical="RIFF\x0c\x04\x00\x00WAVE${fmt}${data}${audio}"
default_in="RIFF\x18\x04\x00\x00WAVE${fmt}${list}${data}${audio}"
default_out='case.wav: fixed: moved a LIST chunk after the audio\n'
printf -- "$canonical" >canonical.wav
if [[ $system == Windows ]]; then
    s='\\' enoent='File not found'
else
    s=/ enoent='No such file or directory'
fi

# fixed.pl, for row_checks. A row's file may be a sparse one of gigabytes,
# whose holes read as pages of zeros that the kernel makes and caches (a
# slurp, a SHA-256 or cmp of 5 GiB takes seconds): the bytes are compared
# where either file holds data (SEEK_DATA, SEEK_HOLE), and where both have
# a hole both read as zeros.
# fixed.pl same A B: exits 0 where the two files hold the same bytes.
# fixed.pl audio GIVEN FIXED DROPPED: what is wrong with FIXED, the fix of
# GIVEN: its audio (its data size's bytes at 44) not GIVEN's, or (unless
# DROPPED is 1) the chunks before GIVEN's audio not after FIXED's.
cat >fixed.pl <<'PERL'
use strict;
use Digest::SHA;
my $block = 1 << 22;
# The whence of SEEK_DATA and SEEK_HOLE (Linux's; elsewhere all is read).
my %whence = $^O eq 'linux' ? (data => 3, hole => 4) : ();
sub open_raw { open my $f, '<:raw', $_[0] or die "$_[0]: $!\n"; $f }
# part FILE OFFSET LENGTH: those bytes, fewer where the file ends first.
sub part {
    my ($f, $offset, $length) = @_;
    my $got = '';
    sysseek $f, $offset, 0 or return '';
    while (length $got < $length) {
        my $want = $length - length $got;
        sysread $f, $got, $want < $block ? $want : $block, length $got or last;
    }
    $got;
}
# seek_to FILE data|hole OFFSET END: where the data (or the hole) at or
# after OFFSET starts, END at the most; where the system cannot tell, all
# is data (OFFSET, and END for a hole).
sub seek_to {
    my ($f, $kind, $offset, $end) = @_;
    return $kind eq 'data' ? $offset : $end if !$whence{$kind};
    my $at = sysseek $f, $offset, $whence{$kind};
    defined $at && $at < $end ? $at + 0 : $end;
}
# same_parts A AT B AT LENGTH: whether A and B each hold LENGTH bytes from
# their offsets, and the same ones.
sub same_parts {
    my ($a, $from_a, $b, $from_b, $length) = @_;
    return 0 if -s $a < $from_a + $length || -s $b < $from_b + $length;
    my $done = 0;
    while ($done < $length) {
        my $data_a = seek_to($a, 'data', $from_a + $done, $from_a + $length) - $from_a;
        my $data_b = seek_to($b, 'data', $from_b + $done, $from_b + $length) - $from_b;
        $done = $data_a < $data_b ? $data_a : $data_b;
        last if $done >= $length;
        my $hole_a = seek_to($a, 'hole', $from_a + $done, $from_a + $length) - $from_a;
        my $hole_b = seek_to($b, 'hole', $from_b + $done, $from_b + $length) - $from_b;
        my $end = $hole_a > $hole_b ? $hole_a : $hole_b;
        for (; $done < $end; $done += $block) {
            my $n = $end - $done < $block ? $end - $done : $block;
            return 0 if part($a, $from_a + $done, $n) ne part($b, $from_b + $done, $n);
        }
        $done = $end;
    }
    1;
}
sub sha256 {
    my ($f, $offset, $length) = @_;
    my $sha = Digest::SHA->new(256);
    for (my $done = 0; $done < $length; $done += $block) {
        my $n = $length - $done < $block ? $length - $done : $block;
        my $x = part($f, $offset + $done, $n);
        $sha->add($x);
        last if length $x < $n;
    }
    $sha->hexdigest;
}
my $what = shift;
if ($what eq 'same') {
    open my $a, '<:raw', $ARGV[0] or exit 1;
    open my $b, '<:raw', $ARGV[1] or exit 1;
    exit(-s $a == -s $b && same_parts($a, 0, $b, 0, -s $a) ? 0 : 1);
}
my ($given, $fixed, $dropped) = (open_raw($ARGV[0]), open_raw($ARGV[1]), $ARGV[2]);
my ($given_size, $fixed_size) = (-s $given, -s $fixed);
my $n = unpack('V', part($fixed, 40, 4)) // 0;
my ($at, $before) = (12, '');
while ($at + 8 <= $given_size) {
    my ($id, $size) = unpack 'a4 V', part($given, $at, 8);
    if ($id eq 'data') {
        if (!same_parts($given, $at + 8, $fixed, 44, $n)) {
            my $was = $given_size - ($at + 8);
            my $now = $fixed_size - 44;
            print 'the audio changed: SHA-256 ', sha256($given, $at + 8, $was < $n ? $was : $n), ' before, ',
                sha256($fixed, 44, $now < $n ? $now : $n), " after\n";
        }
        print "the chunks before the audio are not after it\n"
            if !$dropped and index(part($fixed, 44 + $n, $fixed_size - (44 + $n)), $before) < 0;
        exit;
    }
    $before .= part($given, $at, 8 + $size + ($size & 1)) if $id ne 'fmt ' and $id ne 'ds64';
    $at += 8 + $size + ($size & 1);
}
print "no data chunk in the given file\n";
PERL

# row_checks: the file the run left, against the one it was given (kept
# as t/.given by keep, below). Where the run fixed it, wavpeek-check calls
# it canonical, its audio is the given file's and the chunks before the
# given file's audio are after the new one's; where it did not, it holds
# the given bytes.
row_checks() {
    [[ -f t/.given ]] || return 0
    local result=case.wav output= i said
    for ((i = 0; i < ${#args[@]}; i++)); do
        case ${args[i]} in
        -o) output=${args[i + 1]} ;;
        -o?*) output=${args[i]#-o} ;;
        --output=*) output=${args[i]#*=} ;;
        esac
    done
    result=${output:-${args[-1]}}
    if [[ $(<got.out) == *": fixed: "* || $(<got.out) == *'"fixed":true'* ]] || ! perl fixed.pl same t/.given "$result"; then
        said=$("${checker[@]}" -- "$result" 2>&1 | tr -d '\r')
        [[ $said == "$result: canonical: "* ]] || why+=("wavpeek-check says: $said")
        said=$(perl fixed.pl audio t/.given "$result" "$(grep -c -- --drop-chunks <<<"${args[*]}")")
        [[ -z $said ]] || why+=("$said")
        [[ $(<got.out) != *"not fixed"* && $(<got.out) != *"would be fixed"* ]] ||
            why+=("$result changed, and the line says it was not fixed")
    fi
    [[ -z $output ]] || perl fixed.pl same t/.given case.wav || why+=("case.wav changed, and --output was given")
    [[ " ${args[*]} " != *" --backup "* ]] || perl fixed.pl same t/.given case.wav~ ||
        why+=("case.wav~ does not hold the original")
    [[ ! -f t/.link || -L t/l.wav ]] || why+=("t/l.wav is no longer a symbolic link")
}

# fix NAME KEY=VALUE... [-- ARG...]: a row whose given file is kept for
# row_checks (before any make= of its own).
keep='cp case.wav t/.given'
fix() {
    local name=$1 made=no a=()
    shift
    while (($#)) && [[ $1 != -- ]]; do
        if [[ $1 == make=* ]]; then a+=("make=$keep && ${1#make=}") made=yes; else a+=("$1"); fi
        shift
    done
    [[ $made == yes ]] || a+=("make=$keep")
    row "$name" "${a[@]}" "$@"
}

# What is fixed, each change said
fix 'a LIST chunk before the audio (ffmpeg)'
fix 'JUNK at 12 (ffmpeg -rf64 auto), bext and LIST' \
    in="RIFF\x46\x04\x00\x00WAVEJUNK\x1c\x00\x00\x00$(printf '\\x00%.0s' {1..28})${fmt}bext\x02\x00\x00\x00ab${list}${data}${audio}" \
    out='case.wav: fixed: moved JUNK, bext and LIST chunks after the audio\n'
fix 'five chunks before the audio' \
    in="RIFF\x44\x04\x00\x00WAVE${fmt}${list}${list}${list}${list}PEAK\x00\x00\x00\x00${data}${audio}" \
    out='case.wav: fixed: moved 5 chunks after the audio\n'
fix 'a chunk with an odd size keeps its pad byte' \
    in="RIFF\x16\x04\x00\x00WAVE${fmt}abcd\x01\x00\x00\x00z\x00${data}${audio}" \
    out='case.wav: fixed: moved a abcd chunk after the audio\n'
fix 'controls in a chunk id, shown as on a terminal' \
    in="RIFF\x18\x04\x00\x00WAVE${fmt}\e[2J\x04\x00\x00\x00INFO${data}${audio}" \
    out='case.wav: fixed: moved a \\x1b[2J chunk after the audio\n'
fix 'a format chunk of 18 bytes, integer PCM' \
    in="RIFF\x0e\x04\x00\x00WAVEfmt \x12\x00\x00\x00\x01\x00\x02\x00\x22\x56\x00\x00\x88\x58\x01\x00\x04\x00\x10\x00\x00\x00${data}${audio}" \
    out='case.wav: fixed: format chunk 18 -> 16 bytes\n'
ext24='fmt \x28\x00\x00\x00\xfe\xff\x01\x00\x40\x1f\x00\x00\xc0\x5d\x00\x00\x03\x00\x18\x00\x16\x00\x14\x00\x04\x00\x00\x00\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71'
fix 'extensible PCM: 24 bits, 20 valid, front centre (ffmpeg -c:a pcm_s24le)' \
    in="RIFF\x23\x04\x00\x00WAVE${ext24}data\xe7\x03\x00\x00${audio:0:999}" \
    out='case.wav: fixed: format chunk 40 -> 16 bytes; channel mask 0x4 dropped; valid bits 20 of 24 dropped\n'
ext6='fmt \x28\x00\x00\x00\xfe\xff\x06\x00\x40\x1f\x00\x00\x00\x77\x01\x00\x0c\x00\x10\x00\x16\x00\x10\x00\x3f\x00\x00\x00\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71'
fix 'extensible PCM: 6 channels (5.1), with a LIST chunk' \
    in="RIFF\x20\x04\x00\x00WAVE${ext6}${list}data\xd8\x03\x00\x00${audio:0:984}" \
    out='case.wav: fixed: moved a LIST chunk after the audio; format chunk 40 -> 16 bytes; channel mask 0x3F dropped\n'
# Only the header changes: rewritten in place
fix 'block alignment' in="$canonical" at=32:'\x03\x00' out='case.wav: fixed: block alignment 3 -> 4\n'
fix 'bytes per second' in="$canonical" at=28:'\x87\x58\x01\x00' \
    out='case.wav: fixed: bytes per second 88199 -> 88200\n'
fix 'data size 0, audio after it (a stream)' in="$canonical" at=4:'\0\0\0\0' at=40:'\0\0\0\0' \
    out='case.wav: fixed: data size 0 -> 1000; RIFF size 0 -> 1036\n'
fix 'placeholder sizes and a partial frame (sox to a pipe)' in="$canonical" at=4:'\xff\xff\xff\xff' \
    at=40:'\x00\xf0\xff\x7f' size=1046 out='case.wav: fixed: data size 2147479552 -> 1000; RIFF size 4294967295 -> 1038\n'
fix 'data size past the end (a file cut short)' in="$canonical" size=1043 \
    out='case.wav: fixed: data size 1000 -> 996; RIFF size 1036 -> 1035\n'
fix 'a data size that is not whole frames' in="$canonical" at=40:'\xe6\x03\x00\x00' \
    out='case.wav: fixed: data size 998 -> 996\n'
fix 'RIFF size past the end' in="$canonical" at=4:'\x00\x10\x00\x00' out='case.wav: fixed: RIFF size 4096 -> 1036\n'
fix 'sizes unset after a LIST chunk (ffmpeg to a pipe)' at=4:'\xff\xff\xff\xff' at=52:'\xff\xff\xff\xff' size=1058 \
    out='case.wav: fixed: moved a LIST chunk after the audio; data size 4294967295 -> 1000; RIFF size 4294967295 -> 1050\n'
# 8-bit mono: an odd number of bytes of audio, then the chunk moved after
# it one pad byte on
mono8='fmt \x10\x00\x00\x00\x01\x00\x01\x00\x22\x56\x00\x00\x22\x56\x00\x00\x01\x00\x08\x00'
fix 'an odd-sized audio chunk, a pad byte before the chunk moved' \
    in="RIFF\x17\x04\x00\x00WAVE${mono8}${list}data\xe7\x03\x00\x00${audio:0:999}" \
    out='case.wav: fixed: moved a LIST chunk after the audio\n'
ds64='ds64\x1c\x00\x00\x00\x30\x04\x00\x00\x00\x00\x00\x00\xe8\x03\x00\x00\x00\x00\x00\x00\xfa\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
fix 'RF64 under 4 GiB (ffmpeg -rf64 always)' in="RF64\xff\xff\xff\xffWAVE${ds64}${fmt}data\xff\xff\xff\xff${audio}" \
    out='case.wav: fixed: RF64 -> RIFF, ds64 dropped\n'
fix 'a ds64 chunk in a RIFF file: moved as any other, not dropped' \
    in="RIFF\x24\x04\x00\x00WAVE${fmt}ds64\x04\x00\x00\x00abcd${list}${data}${audio}" \
    out='case.wav: fixed: moved ds64 and LIST chunks after the audio\n'
fix 'BW64 under 4 GiB, with a LIST chunk' in="BW64\xff\xff\xff\xffWAVE${ds64}${fmt}${list}data\xff\xff\xff\xff${audio}" \
    at=20:'\x3c\x04' out='case.wav: fixed: BW64 -> RIFF, ds64 dropped; moved a LIST chunk after the audio\n'
# Sparse: more than 2 GiB of audio whose sizes a stream left unset, fixed
# in place; 4 GiB and more refused
fix 'sizes unset, 3 GiB of audio, in place' in="$canonical" at=4:'\0\0\0\0' at=40:'\0\0\0\0' size=3221225516 \
    out='case.wav: fixed: data size 0 -> 3221225472; RIFF size 0 -> 3221225508\n'
fix 'RF64 over 4 GiB' in="RF64\xff\xff\xff\xffWAVE${ds64}${fmt}data\xff\xff\xff\xff" \
    at=20:'\x48\x00\x00\x40\x01\x00\x00\x00\x00\x00\x00\x40\x01' size=5368709200 status=1 \
    out='case.wav: not fixed: an RF64 file of 5368709200 bytes, more than the 4 GiB a RIFF file holds\n'
fix 'sizes unset, 5 GiB of audio' in="$canonical" at=4:'\0\0\0\0' at=40:'\0\0\0\0' size=5368709164 status=1 \
    out='case.wav: not fixed: 5368709120 bytes of audio, more than the 4 GiB a RIFF file holds\n'

# Canonical already: left alone
fix 'canonical' in="$canonical" out='case.wav: canonical\n'
fix 'the shipped sample' file="$sample" out='case.wav: canonical\n'

# What is not fixed, and why; the audio to convert, with the README's recipe
sox='-t wavpcm -e signed-integer -b 16 OUT.wav'
fix 'float, a 16-byte format chunk (GStreamer)' in="$canonical" at=20:'\x03' status=1 \
    out="case.wav: not fixed: format code 3 (float): convert it, e.g. sox case.wav $sox\n"
fix 'float, an 18-byte format chunk and fact (sox)' status=1 \
    in="RIFF\x1a\x04\x00\x00WAVEfmt \x12\x00\x00\x00\x03\x00\x02\x00\x22\x56\x00\x00\x88\x58\x01\x00\x04\x00\x10\x00\x00\x00fact\x04\x00\x00\x00\xfa\x00\x00\x00${data}${audio}" \
    out="case.wav: not fixed: format code 3 (float): convert it, e.g. sox case.wav $sox\n"
fix 'A-law' in="$canonical" at=20:'\x06' status=1 \
    out="case.wav: not fixed: format code 6 (A-law): convert it, e.g. sox case.wav $sox\n"
fix 'µ-law' in="$canonical" at=20:'\x07' status=1 \
    out="case.wav: not fixed: format code 7 (µ-law): convert it, e.g. sox case.wav $sox\n"
fix 'MP3' in="$canonical" at=20:'\x55' status=1 \
    out="case.wav: not fixed: format code 85 (MP3): convert it, e.g. sox case.wav $sox\n"
fix 'an unknown format code' in="$canonical" at=20:'\x34\x12' status=1 \
    out="case.wav: not fixed: format code 4660: convert it, e.g. sox case.wav $sox\n"
fix 'extensible float' in="RIFF\x20\x04\x00\x00WAVE${ext6}${list}data\xd8\x03\x00\x00${audio:0:984}" at=44:'\x03' \
    status=1 out="case.wav: not fixed: extensible format, sub-format 3 (float): convert it, e.g. sox case.wav $sox\n"
fix '12-bit samples' in="$canonical" at=34:'\x0c\x00' status=1 \
    out="case.wav: not fixed: sample size 12 bits, not 8, 16, 24 or 32: convert it, e.g. sox case.wav $sox\n"
fix '20-bit samples' in="$canonical" at=34:'\x14\x00' status=1 \
    out="case.wav: not fixed: sample size 20 bits, not 8, 16, 24 or 32: convert it, e.g. sox case.wav ${sox/16/24}\n"
fix 'valid bits past the container' in="RIFF\x23\x04\x00\x00WAVE${ext24}data\xe7\x03\x00\x00${audio:0:999}" \
    at=38:'\x20' status=1 out="case.wav: not fixed: valid bits 32, more than the 24-bit container's\n"
fix 'no channels' in="$canonical" at=22:'\0\0' status=1 out='case.wav: not fixed: 0 channels\n'
fix 'sample rate 0' in="$canonical" at=24:'\0\0\0\0' status=1 out='case.wav: not fixed: sample rate 0\n'
fix 'not RIFF' in='not a sound file, not at all, longer than the header\n' status=1 \
    out='case.wav: not fixed: it starts with "not ", not RIFF, RF64 or BW64\n'
fix 'no data chunk' in="RIFF\x24\x00\x00\x00WAVE${fmt}" status=1 out='case.wav: not fixed: no data chunk\n'
fix 'a chunk before the audio runs past the end' in="RIFF\x18\x04\x00\x00WAVE${fmt}LIST\x00\x10\x00\x00INFO" \
    status=1 out='case.wav: not fixed: a LIST chunk at offset 36 runs past the end of the file (48 bytes)\n'

# The options
fix '--dry-run writes nothing' out='case.wav: would be fixed: moved a LIST chunk after the audio\n' -- -n case.wav
fix '--dry-run, not fixed' in="$canonical" at=20:'\x03' status=1 \
    out="case.wav: not fixed: format code 3 (float): convert it, e.g. sox case.wav $sox\n" -- --dry case.wav
fix '--drop-chunks' out='case.wav: fixed: dropped a LIST chunk\n' -- --drop-chunks case.wav
fix '--output' -- -o t/out.wav case.wav
fix '--output=, the input after' -- case.wav --output=t/out.wav
fix '--output replaces a file' make='echo old >t/out.wav' -- -ot/out.wav case.wav
fix '--output, a fix of the header alone' in="$canonical" at=4:'\0\0\0\0' at=40:'\0\0\0\0' \
    out='case.wav: fixed: data size 0 -> 1000; RIFF size 0 -> 1036\n' -- -o t/out.wav case.wav
fix '--output, canonical: a copy' in="$canonical" out='case.wav: canonical\n' \
    -- -o t/out.wav case.wav
row '--output, not fixed: nothing written' in="$canonical" at=20:'\x03' status=1 \
    out="case.wav: not fixed: format code 3 (float): convert it, e.g. sox case.wav $sox\n" \
    make='test ! -e t/out.wav' -- -o t/out.wav case.wav
# (Windows has no name for standard input: the runner feeds a FIFO there.)
[[ $system == Windows ]] ||
    fix '--output - reads standard input to its end' pipe=0,40,1000 at=4:'\xff\xff\xff\xff' at=52:'\xff\xff\xff\xff' \
    out='-: fixed: moved a LIST chunk after the audio; data size 4294967295 -> 1000; RIFF size 4294967295 -> 1048\n' \
    -- -o t/out.wav -
row '--output is the input' out= status=2 \
    err="wavpeek-fix: --output is the input itself: 'case.wav'\nTry 'wavpeek-fix --help' for more information.\n" \
    -- -o case.wav case.wav
row '--output, two inputs' out= status=2 \
    err="wavpeek-fix: --output takes one input\nTry 'wavpeek-fix --help' for more information.\n" \
    -- -o t/out.wav case.wav case.wav
row '- without --output' out= status=2 \
    err="wavpeek-fix: - (standard input) is read only with --output\nTry 'wavpeek-fix --help' for more information.\n" -- -
fix '--backup' make=: -- --backup case.wav
fix '--backup of a fix in place' in="$canonical" at=32:'\x03\x00' out='case.wav: fixed: block alignment 3 -> 4\n' \
    make='echo older >case.wav~' -- --backup case.wav
fix '-q: the files fixed say nothing' out= -- -q case.wav
fix '--json' out='{"name":"case.wav","canonical":true,"fixed":true,"changes":["moved a LIST chunk after the audio"],"reason":null,"error":null}\n' \
    -- --json case.wav
fix '--json, not fixed' in="$canonical" at=20:'\x06' status=1 \
    out='{"name":"case.wav","canonical":false,"fixed":false,"changes":[],"reason":"format code 6 (A-law)","error":null}\n' \
    -- --js case.wav
row '--json, an error' out='{"name":"missing.wav","canonical":false,"fixed":false,"changes":[],"reason":null,"error":"'"$enoent"'"}\n' \
    err="wavpeek-fix: missing.wav: $enoent\n" status=2 -- --json missing.wav
row 'an unknown option' out= status=2 \
    err="wavpeek-fix: unrecognized option '--fast'\nTry 'wavpeek-fix --help' for more information.\n" -- --fast case.wav
row 'an ambiguous option' out= status=2 \
    err="wavpeek-fix: option '--d' is ambiguous\nTry 'wavpeek-fix --help' for more information.\n" -- --d case.wav
row '--output without its file' out= status=2 \
    err="wavpeek-fix: option '--output' requires an argument\nTry 'wavpeek-fix --help' for more information.\n" -- --output
row 'no name' out= status=2 \
    err="wavpeek-fix: no file or folder named\nTry 'wavpeek-fix --help' for more information.\n" -- -q
fix '-- ends the options' name=-n.wav out='-n.wav: fixed: moved a LIST chunk after the audio\n' \
    make='cp -- -n.wav t/.given' -- -- -n.wav
help_and_version 'Usage: wavpeek-fix [OPTION]... FILE|FOLDER...' "wavpeek-fix (wavpeek) $version"
if [[ $system == Windows ]]; then enospc='Disk full'; else enospc='No space left on device'; fi
row '--help to a full disk' to=full status=2 err="wavpeek-fix: write error: $enospc\n" -- --help

# Many files: one line each, in the order given, and the count
row 'three files, the count' make="cp case.wav t/a.wav && cp canonical.wav t/b.wav && printf RIFF >t/c.wav" \
    out="t/a.wav: fixed: moved a LIST chunk after the audio\nt/b.wav: canonical\nt/c.wav: not fixed: the file ends within the 12 bytes of the RIFF header\n" \
    err="wavpeek-fix: missing.wav: $enoent\n4 files: 1 fixed, 1 canonical, 1 not fixed, 1 error\n" status=2 \
    -- t/a.wav t/b.wav t/c.wav missing.wav
row 'the count of a dry run' make="cp case.wav t/a.wav && cp case.wav t/b.wav" \
    out="t/a.wav: would be fixed: moved a LIST chunk after the audio\nt/b.wav: would be fixed: moved a LIST chunk after the audio\n" \
    err="2 files: 2 would be fixed, 0 canonical, 0 not fixed, 0 errors\n" -- -n t/a.wav t/b.wav

# Folders, walked as wavpeek-check walks them: at any depth for *.wav and
# *.wave in any case, in the order of their names' bytes, dot names too;
# links inside skipped; a FIFO an error, never waited on
row 'a walk' bounded=yes make='mkdir -p t/sub/deep t/.dot && cp case.wav t/a.wav && cp case.wav t/sub/B.WAV &&
    cp case.wav t/sub/deep/c.wave && cp canonical.wav t/.dot/d.wav && cp case.wav t/notes.txt' \
    out="t${s}.dot${s}d.wav: canonical\nt${s}a.wav: fixed: moved a LIST chunk after the audio\nt${s}sub${s}B.WAV: fixed: moved a LIST chunk after the audio\nt${s}sub${s}deep${s}c.wave: fixed: moved a LIST chunk after the audio\n" \
    err='4 files: 3 fixed, 1 canonical, 0 not fixed, 0 errors\n' -- t
if [[ $system != Windows ]]; then
    row 'links inside a folder are skipped' make='mkdir t/d && cp case.wav t/d/a.wav && ln -s a.wav t/d/l.wav' \
        out="t/d/a.wav: fixed: moved a LIST chunk after the audio\n" -- t/d
    row 'a FIFO found in a walk' bounded=yes make='mkfifo t/f.wav && cp canonical.wav t/g.wav' \
        out="t/g.wav: canonical\n" err='wavpeek-fix: t/f.wav: not a regular file\n2 files: 0 fixed, 1 canonical, 0 not fixed, 1 error\n' \
        status=2 -- t
fi
# A folder's files read ahead of their lines on several threads: a new
# file written, a header rewritten in place, a file left alone, one refused
# and one whose plan has more pieces than a thread keeps beside it (the
# chunks moved lie between ds64 chunks that go), said in their names' order.
printf -- "RIFF\x00\x00\x00\x00WAVE${fmt}data\x00\x00\x00\x00${audio}" >stream.wav
printf -- "RIFF\x0c\x04\x00\x00WAVEfmt \x10\x00\x00\x00\x03\x00\x02\x00\x22\x56\x00\x00\x10\xb1\x02\x00\x08\x00\x20\x00${data}${audio}" >float.wav
printf -- "RF64\xff\xff\xff\xffWAVE${ds64/\\x30\\x04/\\x20\\x05}$(for i in 1 2 3 4 5 6 7 8 9 10; do printf '%s' "${list}ds64\\x04\\x00\\x00\\x00abcd"; done)${fmt}data\xff\xff\xff\xff${audio}" >pieces.wav
row 'a folder of every kind' make='mkdir t/d && cp case.wav t/d/a.wav && cp stream.wav t/d/b.wav &&
    cp canonical.wav t/d/c.wav && cp float.wav t/d/d.wav && cp pieces.wav t/d/e.wav' \
    out="t/d${s}a.wav: fixed: moved a LIST chunk after the audio\nt/d${s}b.wav: fixed: data size 0 -> 1000; RIFF size 0 -> 1036\nt/d${s}c.wav: canonical\nt/d${s}d.wav: not fixed: format code 3 (float): convert it, e.g. sox t/d${s}d.wav -t wavpcm -e signed-integer -b 16 OUT.wav\nt/d${s}e.wav: fixed: RF64 -> RIFF, ds64 dropped; moved 10 chunks after the audio\n" \
    err='5 files: 3 fixed, 1 canonical, 1 not fixed, 0 errors\n' status=1 -- t/d
# Hard links in a folder, read side by side: the first name is fixed and
# the other then found canonical, in every pair, as one thread finds them.
# The second names lie a hundred files on, on other threads than the first.
if [[ $system != Windows ]]; then
    pairs='' want='' others=''
    for ((i = 100; i < 200; i++)); do
        pairs+="cp stream.wav t/h/a$i.wav && ln t/h/a$i.wav t/h/b$i.wav && "
        want+="t/h/a$i.wav: fixed: data size 0 -> 1000; RIFF size 0 -> 1036\n"
        others+="t/h/b$i.wav: canonical\n"
    done
    row 'hard links in a folder: the first name fixed' make="mkdir t/h && ${pairs}true" out="$want$others" \
        err='200 files: 100 fixed, 100 canonical, 0 not fixed, 0 errors\n' -- t/h
fi
row 'an empty folder' make='mkdir t/empty' out= err="wavpeek-fix: t/empty: no WAVE file in this folder\n" -- t/empty
row '--output, a folder' make='mkdir t/d' out= status=2 \
    err="wavpeek-fix: --output takes a file, not a folder: 't/d'\nTry 'wavpeek-fix --help' for more information.\n" \
    -- -o t/out.wav t/d

# Names, as wavpeek-check shows them
row 'names in other scripts' name='Запись 日本語 🎵.wav' \
    out='Запись 日本語 🎵.wav: fixed: moved a LIST chunk after the audio\n'
if [[ $system != Windows ]]; then
    row 'a newline in a name, to a pipe' name=$'a\nb.wav' out='\\a\\nb.wav: fixed: moved a LIST chunk after the audio\n'
    row 'terminal: a newline and controls in a name' tty=out name=$'a\nb\e[2J.wav' \
        out='a\\x0ab\\x1b[2J.wav: fixed: moved a LIST chunk after the audio\n'
    row 'terminal: the name in the recipe' tty=out name=$'a\e[2J.wav' in="$canonical" at=20:'\x03' status=1 \
        out="a\\\\x1b[2J.wav: not fixed: format code 3 (float): convert it, e.g. sox a\\\\x1b[2J.wav $sox\n"
fi

# Links, hard and symbolic; files that are not regular; files that cannot
# be written
if [[ $system != Windows ]]; then
    fix 'a hard link: not fixed in place' make='ln case.wav t/other.wav' status=1 \
        out='case.wav: not fixed: 1 other hard link: use -o\n'
    fix 'two hard links, --output' make='ln case.wav t/other.wav && ln case.wav t/third.wav' -- -o t/out.wav case.wav
    fix 'a hard link, a fix in place' in="$canonical" at=32:'\x03\x00' make='ln case.wav t/other.wav' \
        out='case.wav: fixed: block alignment 3 -> 4\n'
    fix 'a symbolic link: its file fixed, the link kept' make='ln -s ../case.wav t/l.wav && touch t/.link' \
        out='t/l.wav: fixed: moved a LIST chunk after the audio\n' -- t/l.wav
    row 'a FIFO' bounded=yes make='mkfifo t/f.wav' out= err='wavpeek-fix: t/f.wav: not a regular file\n' status=2 -- t/f.wav
    row 'a link to /dev/null' bounded=yes make='ln -s /dev/null t/n.wav' out= \
        err='wavpeek-fix: t/n.wav: not a regular file\n' status=2 -- t/n.wav
fi
row 'missing' out= err="wavpeek-fix: missing.wav: $enoent\n" status=2 -- missing.wav
fix 'a file this user may not write' as=nobody make='chmod 444 case.wav' out= \
    err='wavpeek-fix: case.wav: Permission denied\n' status=2
fix 'a folder this user may not write' as=nobody make='cp case.wav t/x.wav && chmod 666 t/x.wav && cp t/x.wav t/.given' \
    out= err='wavpeek-fix: t/x.wav: Permission denied\n' status=2 -- t/x.wav
fix 'a folder this user may not write, a fix in place' as=nobody in="$canonical" at=32:'\x03\x00' \
    make='cp case.wav t/x.wav && chmod 666 t/x.wav && cp t/x.wav t/.given' out='t/x.wav: fixed: block alignment 3 -> 4\n' \
    -- t/x.wav

json_end() { :; }
rows_end
