#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# wavpeek-fix under faults: killed (SIGKILL) at random instants and at the
# n-th of each system call that writes, renames or flushes, over a folder of
# a thousand files; on a full file system, a read-only one, a file grown
# while it is fixed; a dry run; what a killed run leaves, removed by the
# next. After each, every file must hold its original bytes or its fixed
# bytes, byte for byte, and nothing else may lie beside them but the
# temporary files that a kill leaves (.wavpeek-fix-*.tmp); a run after it
# must fix every file and leave none. Linux only (the mounts need root and
# a mount namespace of their own, unshare -m; strace picks the calls).
# The rounds run side by side, each in a folder of its own, as many at once
# as there are processors. The last line is "N passed, F failed, S skipped".
#
# usage: fix-faults.sh SYSTEM WAVPEEK_FIX WAVPEEK_CHECK
set -u
export LC_ALL=C
# LeakSanitizer cannot run under ptrace (strace), and a killed run leaks
# what it held.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
system=$1
fix=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
check=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
passed=0 failed=0 skipped=0
pass() { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)); echo "FAIL: $1"; shift; printf '  %s\n' "$@"; }
skip() { skipped=$((skipped + 1)); echo "skip: $1: $2"; }
finish() { echo "$passed passed, $failed failed, $skipped skipped"; ((failed == 0)); exit; }
if [[ $system != Linux ]]; then
    skip 'faults' "the faults are made with Linux's mounts and strace, not on $system"
    finish
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# The files: a LIST chunk before the audio (a new file, renamed over), sizes
# a stream left unset (the header rewritten in place), canonical (left
# alone) and float (refused), each with audio of its own; the same
# folder fixed once, for the fixed bytes of each.
make_files() {
    perl -e 'my ($dir, $n) = @ARGV; mkdir $dir;
        for my $i (1 .. $n) {
            my $kind = $i % 4; my $audio = join "", map { chr(($i * 31 + $_ * 7) % 256) } 1 .. 400 + $i % 37 * 4;
            my $fmt = "fmt " . pack "VvvVVvv", 16, $kind == 3 ? 3 : 1, 2, 22050, 88200, 4, 16;
            my $list = "LIST" . pack("V", 8) . "INFOabcd";
            my $body = $kind == 0 ? $fmt . $list . "data" . pack("V", length $audio) . $audio
                     : $kind == 1 ? $fmt . "data" . pack("V", 0) . $audio
                     : $fmt . "data" . pack("V", length $audio) . $audio;
            my $riff = $kind == 1 ? 0 : 4 + length $body;
            open my $f, ">:raw", sprintf("%s/f%04d.wav", $dir, $i) or die; print $f "RIFF", pack("V", $riff), "WAVE", $body;
        }' "$1" "$2"
}
make_files given 1000
cp -r given fixed
"$fix" -q fixed/*.wav >/dev/null 2>&1
[[ $(ls -A fixed | grep -vc '\.wav$') == 0 ]] || { fail 'the fixed copy' "a run left other files"; finish; }
# A few hundred of them, for the runs under strace.
mkdir few few-fixed
cp given/f0[0-2]*.wav few/ && cp fixed/f0[0-2]*.wav few-fixed/

# settled DIR [GIVEN FIXED]: every file of DIR its given bytes or its fixed
# bytes, nothing else in it but temporary files; a second run then fixes all
# and leaves only the files. Adds what is wrong to the array wrong. (One
# perl reads all the files of a side: a cmp a file cost a round over the
# thousand files two seconds.)
settled() {
    local dir=$1 given=${2:-$work/given} fixed=${3:-$work/fixed} left line
    wrong=()
    while IFS= read -r line; do wrong+=("$line"); done < <(perl "$work/same.pl" given "$dir" "$given" "$fixed")
    left=$(ls -A "$dir" | grep -v '\.wav$' | grep -vxE '\.wavpeek-fix-[0-9a-f]{16}\.tmp')
    [[ -z $left ]] || wrong+=("other files beside them: $left")
    "$fix" -q "$dir" >/dev/null 2>&1
    left=$(ls -A "$dir" | grep -v '\.wav$')
    [[ -z $left ]] || wrong+=("a second run left: $left")
    while IFS= read -r line; do wrong+=("$line"); done < <(perl "$work/same.pl" fixed "$dir" "$fixed")
    [[ $(ls "$dir" | wc -l) == $(ls "$fixed" | wc -l) ]] || wrong+=("another number of files than given")
}
# same.pl given DIR GIVEN FIXED: each *.wav of GIVEN that DIR lacks, or
# holds with neither its bytes nor those of FIXED's file of that name.
# same.pl fixed DIR FIXED: the first *.wav of FIXED whose bytes DIR's file
# of that name does not hold.
cat >same.pl <<'PERL'
use strict;
my ($side, $dir, $from, $other) = @ARGV;
sub bytes { open my $f, '<:raw', $_[0] or return undef; local $/; my $b = <$f>; defined $b ? $b : '' }
sub same { my ($a, $b) = (bytes($_[0]), bytes($_[1])); defined $a && defined $b && $a eq $b }
opendir my $list, $from or die "$from: $!\n";
for my $name (sort grep { /\.wav\z/ && !/\A\./ } readdir $list) {
    if ($side eq 'fixed') {
        next if same("$from/$name", "$dir/$name");
        print "after a second run $name is not its fixed bytes\n";
        last;
    }
    if (!-f "$dir/$name") {
        print "$name is gone\n";
    } elsif (!same("$dir/$name", "$from/$name") && !same("$dir/$name", "$other/$name")) {
        print "$name is neither its given bytes nor its fixed bytes\n";
    }
}
PERL

# The rounds run side by side, each in a folder of its own (jobs/N), as
# many at once as there are processors: a round takes a token from the
# FIFO slots before it starts and gives it back when it ends, as make's job
# server hands them out. What a round says goes to jobs/N.out and its
# counts to jobs/N.counts, which are read in the order the rounds were
# started once all have ended; a round that ends without its counts fails.
mkdir jobs
mkfifo jobs/slots
exec {slots}<>jobs/slots
processors=$(nproc 2>/dev/null) && ((processors > 0)) || processors=2
for ((i = 0; i < processors; i++)); do printf x; done >&"$slots"
rounds=()
# round NAME COMMAND...: COMMAND as a round of its own, once a slot is
# free; NAME is what fails if the round ends before its verdict. The
# programs the round runs do not hold the FIFO open.
round() {
    local name=$1 dir=jobs/${#rounds[@]} token
    shift
    rounds+=("$name")
    mkdir "$dir" || exit 1
    read -r -n 1 -u "$slots" token
    {
        (
            cd "$dir" || exit 1
            passed=0 failed=0 skipped=0
            "$@" {slots}>&-
            echo "$passed $failed $skipped" >"$work/$dir.counts"
        )
        printf x >&"$slots"
    } >"$dir.out" 2>&1 &
}
# rounds_end: once every round has ended, what each said, and its counts.
rounds_end() {
    local i p f s
    wait
    for i in "${!rounds[@]}"; do
        cat "jobs/$i.out"
        if [[ -f jobs/$i.counts ]] && read -r p f s <"jobs/$i.counts"; then
            passed=$((passed + p)) failed=$((failed + f)) skipped=$((skipped + s))
        else
            fail "${rounds[i]}" "the round ended before its verdict"
        fi
    done
}

# Killed at a random instant of a run over a folder of the thousand files.
killed_after() {
    local delay
    cp -r "$work/given" t
    delay=$(perl -e 'srand($ARGV[0]); printf "%.3f", rand 0.25' "$1")
    {
        "$fix" -q t >/dev/null 2>&1 &
        perl -e 'select undef, undef, undef, $ARGV[0]' "$delay"
        kill -KILL $!
        wait $!
    } 2>/dev/null
    settled t
    if ((${#wrong[@]})); then fail "killed after $delay s (round $1)" "${wrong[@]:0:5}"; else pass; fi
}
for r in $(seq 1 12); do
    round "killed at a random instant (round $r)" killed_after "$r"
done

# Killed at the n-th call of each kind that writes, names, renames or
# flushes (strace -e inject=CALL:signal=KILL). The first and second calls
# come in the few hundred files; the 77th and 150th need the thousand: the
# few hundred make 74 renames and 149 syncs, and a round whose call never
# comes is a run with no fault. (strace counts each thread's calls apart:
# the new files' copies, shared among the threads, may not reach a 77th in
# any one.)
killed_at() {
    local given=$work/few fixed=$work/few-fixed
    (($2 <= 2)) || given=$work/given fixed=$work/fixed
    cp -r "$given" t
    { strace -f -qq -o /dev/null -e trace="$1" -e inject="$1:signal=KILL:when=$2" \
        "$fix" -q t >/dev/null 2>&1; } 2>/dev/null
    settled t "$given" "$fixed"
    if ((${#wrong[@]})); then fail "killed at $1 number $2" "${wrong[@]:0:5}"; else pass; fi
}
if strace -qq -o /dev/null true 2>/dev/null; then
    for call in pwrite64 copy_file_range linkat renameat syncfs fsync openat; do
        for when in 1 2 77 150; do
            round "killed at $call number $when" killed_at "$call" "$when"
        done
    done
else
    skip 'killed at a call' 'strace is missing or cannot trace here'
fi

# A file grown while it is being fixed: a call made before the check that
# finds it as it was is held back a second, and the file grows meanwhile.
# Named, with a new file written beside it: the sync before the rename. In
# a folder, its header rewritten in place on one of the threads: that
# thread's second open, the one to write (its first is to read).
grown() {
    local given=$1 calls=$2 inject=$3 named=$4 status
    mkdir t && cp "$work/given/$given" t/a.wav
    strace -f -qq -o /dev/null -e trace="$calls" -e inject="$calls:delay_enter=1000000:$inject" \
        "$fix" "$named" >out 2>err &
    sleep 0.5
    printf 'more' >>t/a.wav
    wait $!
    status=$?
    { cat "$work/given/$given"; printf more; } >want
    if [[ $status == 2 && $(<err) == 'wavpeek-fix: t/a.wav: changed while being fixed' && ! -s out ]] &&
        cmp -s want t/a.wav && [[ $(ls -A t) == a.wav ]]; then
        pass
    else
        fail "a file grown while it is being fixed ($given, $named)" "status $status, stderr '$(<err)', stdout '$(<out)'" "$(ls -A t)"
    fi
}
if strace -qq -o /dev/null true 2>/dev/null; then
    round 'a file grown while a new file is written for it' grown f0004.wav syncfs,fsync when=1 t/a.wav
    round 'a file grown before its header is rewritten in place' grown f0001.wav openat when=2 t
else
    skip 'a file grown while it is being fixed' 'strace is missing or cannot trace here'
fi

# Every flush fails (syncfs and fsync give EIO): a new file that is not on
# the disk is not renamed over its old one, and a header rewritten in
# place that may not be is said; status 2 either way.
flush_fails() {
    local status want
    mkdir t && cp "$work/given/f0001.wav" "$work/given/f0004.wav" t/
    strace -f -qq -o /dev/null -e trace=syncfs,fsync -e inject=syncfs,fsync:error=EIO "$fix" -q t >out 2>err
    status=$?
    want='wavpeek-fix: t/f0004.wav: Input/output error
wavpeek-fix: the headers rewritten in place could not be flushed to the disk: Input/output error
2 files: 1 fixed, 0 canonical, 0 not fixed, 1 error'
    if [[ $status == 2 && $(<err) == "$want" && ! -s out ]] && cmp -s "$work/given/f0004.wav" t/f0004.wav &&
        cmp -s "$work/fixed/f0001.wav" t/f0001.wav && [[ $(ls -A t | tr '\n' ' ') == 'f0001.wav f0004.wav ' ]]; then
        pass
    else
        fail 'every flush fails' "status $status, stderr '$(<err)', stdout '$(<out)'" "$(ls -A t | tr '\n' ' ')"
    fi
}
if strace -qq -o /dev/null true 2>/dev/null; then
    round 'every flush fails' flush_fails
else
    skip 'every flush fails' 'strace is missing or cannot trace here'
fi

# hold FILE: FILE locked, as a running wavpeek-fix locks what it writes,
# by a process of its own (holder), until let_go. The holder is a shell
# that takes the lock, then becomes sleep: killed, it leaves nothing behind
# that holds the lock or the test's output (flock FILE sleep 30 left its
# sleep, and ctest waited for it half a minute).
hold() {
    local i
    (exec 9<"$1" && flock 9 && exec sleep 30) &
    holder=$!
    for ((i = 0; i < 500; i++)); do flock -n "$1" true 2>/dev/null || break; sleep 0.01; done
}
let_go() {
    kill "$holder" 2>/dev/null
    wait "$holder" 2>/dev/null
}

# A file that another wavpeek-fix is fixing is left to it: named, and
# found in a folder, where a thread opens it to be written and takes the
# lock.
busy() {
    local holder status
    mkdir t && cp "$work/given/f0004.wav" t/a.wav
    hold t/a.wav
    "$fix" "$1" >out 2>err
    status=$?
    let_go
    if [[ $status == 2 && $(<err) == 'wavpeek-fix: t/a.wav: being fixed by another wavpeek-fix' && ! -s out ]] &&
        cmp -s "$work/given/f0004.wav" t/a.wav && [[ $(ls -A t) == a.wav ]]; then
        pass
    else
        fail "a file another wavpeek-fix holds ($1)" "status $status, stderr '$(<err)', stdout '$(<out)'" "$(ls -A t)"
    fi
}
if command -v flock >/dev/null; then
    round 'a file another wavpeek-fix holds, named' busy t/a.wav
    round 'a file another wavpeek-fix holds, in a folder' busy t
else
    skip 'a file another wavpeek-fix holds' 'flock is missing'
fi

# What a killed run leaves is removed by the next run over its folder,
# but not what a running one holds.
stale() {
    local holder held=t/sub/.wavpeek-fix-fedcba9876543210.tmp
    mkdir -p t/sub && cp "$work/given/f0004.wav" t/sub/a.wav
    printf 'x' >t/sub/.wavpeek-fix-0123456789abcdef.tmp
    printf 'y' >"$held"
    hold "$held"
    "$fix" -q t >/dev/null 2>&1
    if [[ $(ls -A t/sub | tr '\n' ' ') == '.wavpeek-fix-fedcba9876543210.tmp a.wav ' ]]; then pass; else
        fail "a killed run's temporary file, and a running one's" "left: $(ls -A t/sub | tr '\n' ' ')"
    fi
    let_go
}
round "a killed run's temporary file, and a running one's" stale

# --dry-run writes nothing: the bytes and the times of the tree as they
# were, a killed run's temporary file too.
dry_run() {
    local before after status
    cp -r "$work/given" t && printf 'x' >t/.wavpeek-fix-0123456789abcdef.tmp
    before=$(find t -printf '%p %s %T@ %C@ %m\n' | sort; cat t/* t/.w* | cksum)
    "$fix" -n t >out 2>&1
    status=$?
    after=$(find t -printf '%p %s %T@ %C@ %m\n' | sort; cat t/* t/.w* | cksum)
    if [[ $before == "$after" && $status == 1 && $(grep -c ': would be fixed: ' out) == 500 ]]; then pass; else
        fail '--dry-run writes nothing' "status $status" "$(diff <(echo "$before") <(echo "$after") | head -5)"
    fi
}
round '--dry-run writes nothing' dry_run

# A full file system, and a read-only one: mounted in a namespace of the
# test's own, as root.
# A small tmpfs, the files on it, and a file that takes the rest of it: the
# new files of the LIST-chunk files find no room, the headers rewritten in
# place need none.
full() {
    local status
    mkdir small
    # shellcheck disable=SC2016
    unshare -m sh -c '
        mount -t tmpfs -o size=16m tmpfs small && cp -r "$2" small/t &&
            { cat /dev/zero >small/filler; } 2>/dev/null
        "$1" -q small/t >small.out 2>small.err; echo $? >status
        cp -r small/t full' sh "$fix" "$work/given"
    status=$(<status)
    settled full
    if [[ $status == 2 ]] && grep -q 'No space left on device' small.err && ((${#wrong[@]} == 0)); then pass; else
        fail 'a full file system' "status $status; $(head -n 2 small.err)" "${wrong[@]:0:5}"
    fi
}
read_only() {
    local status
    cp -r "$work/given" t
    # shellcheck disable=SC2016
    unshare -m sh -c 'mount --bind t t && mount -o remount,bind,ro t && "$1" -q t >ro.out 2>ro.err; echo $? >status' \
        sh "$fix"
    status=$(<status)
    if [[ $status == 2 ]] && grep -q 'Read-only file system' ro.err && diff -r "$work/given" t >/dev/null; then pass; else
        fail 'a read-only file system' "status $status; $(head -n 2 ro.err)"
    fi
}
if [[ $(id -u) != 0 ]]; then
    skip 'a full file system' 'mounting a file system of a set size needs root'
    skip 'a read-only file system' 'mounting one needs root'
elif ! unshare -m true 2>/dev/null; then
    skip 'a full file system' 'unshare -m cannot make a mount namespace here'
    skip 'a read-only file system' 'unshare -m cannot make a mount namespace here'
else
    round 'a full file system' full
    round 'a read-only file system' read_only
fi
rounds_end
finish
