#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The facts that stand in more than one file, checked against their source,
# each failure naming the file that must change and the others that hold
# the fact:
# - the report's labels and the sample report, in wavpeek.1.in and
#   README.md, against what wavpeek prints for examples/tone.wav;
# - the version of Unicode whose table of the characters a terminal is
#   shown as \xHH the programs hold, in README.md and both manual pages,
#   against common/unseen.h (the rule, not the list, is in each);
# - wavpeek-check's and wavpeek-fix's options, in their manual pages and the
#   completions of bash, zsh and fish, against their --help; and that
#   wavpeek's completions offer none;
# - wavpeek-check's JSON members and the examples of its reasons, in its
#   manual page, against the members it prints for examples/tone.wav and
#   the templates of common/verdict.cpp and common/chunks.cpp;
# - the programs of the README's table of real files, against what .ci/run
#   installs for it;
# - why the binaries are static, in lintian's and rpmlint's files, against
#   packaging/README.md;
# - the version, in every file that names a release file or a package of
#   it (wavpeek_VERSION-0_amd64.deb, Version: VERSION, wavpeek (VERSION-1)),
#   against CMakeLists.txt; CHANGELOG and every changelog entry
#   but the newest are the history, and a figure quoted from an old release
#   is history too (build/, any other build folder and a distribution's
#   debian/ are not looked at);
# - the one-line and the long description, in the example packaging,
#   against CMakeLists.txt and packaging/description.
#
# usage: copies.sh VERSION SUMMARY WAVPEEK_CHECK WAVPEEK_FIX COMMAND...
#   VERSION        the project's version; SUMMARY its one-line description
#   WAVPEEK_CHECK  the wavpeek-check binary, run as COMMAND runs wavpeek
#   WAVPEEK_FIX    the wavpeek-fix binary, likewise
#   COMMAND        runs wavpeek, through an emulator where there is one
set -u
export LC_ALL=C
version=$1 summary=$2 check_binary=$3 fix_binary=$4
shift 4
check=("${@:1:$#-1}" "$check_binary")
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top" || exit 1
problems=0
problem() { problems=$((problems + 1)); printf '%s\n' "$@"; }

report=$("$@" examples/tone.wav | tr -d '\r')
[[ $(wc -l <<<"$report") -eq 13 ]] || { echo "wavpeek gave no report of examples/tone.wav:"; echo "$report"; exit 1; }

# The manual page: the labels that DESCRIPTION lists, and the EXAMPLES
# report, as groff prints them.
unescape() { perl -pe 's/\\ / /g; s/\\-/-/g; s/\\e/\\/g'; }
labels=$(perl -ne 'print "$1\n" if /^\.SH DESCRIPTION/ .. /^\.PP/ and /^\.B "(.*)"$/' wavpeek.1.in)
starts=$(paste -d '|' <(printf '%s\n' "$labels") <(printf '%s\n' "$report") |
    perl -ne 'chomp; my ($l, $r) = split /\|/, $_, 2; print "label \"$l\" is not how \"$r\" starts\n"
        unless defined $r && length $l && substr($r, 0, length $l) eq $l')
[[ -z $starts && $(wc -l <<<"$labels") -eq 13 ]] ||
    problem "wavpeek.1.in: its DESCRIPTION lists other labels than wavpeek prints (their source; README.md lists them too):" "$starts"
example=$(perl -ne 'print if /^\$ wavpeek tone\.wav$/ .. /^\.EE$/' wavpeek.1.in | sed '1d;$d' | unescape)
[[ $example == "$report" ]] ||
    problem "wavpeek.1.in: its EXAMPLES report differs from wavpeek's, the source (README.md shows it too; - the page, + wavpeek):" \
        "$(diff -u <(printf '%s\n' "$example") <(printf '%s\n' "$report") | sed 1,2d)"
# The README's sample of wavpeek-check, in the same block.

# wavpeek-check's JSON members: those it prints (the audio's too), and those
# its manual page names in --json's paragraph.
printed=$("${check[@]}" --json examples/tone.wav | tr -d '\r' |
    perl -ne 'print "$1\n" while /"([a-z_]+)":/g' | sort -u)
named=$(sed -n '/^Print one JSON object a line instead:$/,/^\.TP$/p' wavpeek-check.1.in |
    sed -n 's/^\.BR\{0,1\} \([a-z][a-z_]*\).*/\1/p' | grep -vx -e wavpeek | sort -u)
[[ -n $printed && $printed == "$named" ]] ||
    problem "wavpeek-check.1.in: the JSON members of --json differ from what wavpeek-check --json prints (+ the page):" \
        "$(diff -u <(echo "$printed") <(echo "$named") | sed 1,2d)"
# The manual page's examples of reasons, each an instance of one of the
# templates of the verdict's rules and of the chunk walk's problems, a
# {name} in a template standing for any words.
examples=$(sed -n '/^in words that say what is there/,/^\.EE/p; /^that say what is there and what the reader needs:/,/^\.EE/p' wavpeek-check.1.in |
    sed -n '/^\.EX/,/^\.EE/p' | grep -v '^\.E[XE]')
[[ -n $examples ]] || problem "wavpeek-check.1.in: no examples of reasons found"
while IFS= read -r example; do
    [[ -z $example ]] && continue
    EXAMPLE=$example perl -e 'my $e = $ENV{EXAMPLE}; $e =~ s/\\-/-/g;
        my @t;
        for my $f (@ARGV) { open my $fh, "<", $f or die "$f: $!\n"; local $/; my $text = <$fh>;
            push @t, $1 while $text =~ /"((?:[^"\\]|\\.)*)"/g }
        for my $t (@t) { my $re = quotemeta $t; $re =~ s/\\\{[^}]*?\\\}/.+/g; $re =~ s/\\\\"/"/g;
            exit 0 if $e =~ /^$re$/ }
        exit 1' common/verdict.cpp common/chunks.cpp ||
        problem "wavpeek-check.1.in: the reason '$example' is no template's of common/verdict.cpp (the source)"
done <<<"$examples"
checked=$("${check[@]}" examples/tone.wav | tr -d '\r')
shown=$(perl -ne 'print if /^```console$/ .. /^```$/' README.md |
    perl -ne 'if (/^\$ wavpeek-check examples\/tone\.wav$/) { $on = 1; next } $on = 0 if /^(\$ |```)/; print if $on')
[[ $shown == "$checked" ]] ||
    problem "README.md: its sample of wavpeek-check differs from what wavpeek-check says, the source (- README, + wavpeek-check):" \
        "$(diff -u <(printf '%s\n' "$shown") <(printf '%s\n' "$checked") | sed 1,2d)"
# The README's sample, the first console block.
sample=$(perl -ne 'print if /^```console$/ .. /^```$/' README.md |
    perl -ne 'if (/^\$ wavpeek examples\/tone\.wav$/) { $on = 1; next } $on = 0 if /^(\$ |```)/; print if $on')
[[ $sample == "$report" ]] ||
    problem "README.md: its sample report differs from wavpeek's, the source (wavpeek.1.in shows it too; - README, + wavpeek):" \
        "$(diff -u <(printf '%s\n' "$sample") <(printf '%s\n' "$report") | sed 1,2d)"

# The version of Unicode of the characters shown as \xHH: common/unseen.h's,
# and every one the README and the manual pages name.
unicode=$(perl -ne 'if (/Unicode (\d+(?:\.\d+)+)/) { print $1; exit }' common/unseen.h)
[[ -n $unicode ]] || problem "common/unseen.h: names no version of Unicode (common/unseen.py writes it)"
for doc in README.md wavpeek.1.in wavpeek-check.1.in; do
    named=$(grep -oE 'Unicode [0-9]+(\.[0-9]+)+' "$doc" | sort -u)
    [[ $named == "Unicode $unicode" ]] ||
        problem "$doc: names ${named:-no version of Unicode} for the characters shown as \\xHH, not Unicode $unicode, common/unseen.h's (its source; README.md, wavpeek.1.in and wavpeek-check.1.in name it)"
done

# The README's list of what each line says, against the labels.
readme_labels=$(sed -n '/^## What the report says/,/^## /p' README.md | sed -n 's/^[0-9]*\. `\([^`]*\)`.*/\1/p')
printed=$(cut -d: -f1 <<<"$report" | sed 's/^Number of channels .*/Number of channels/; s/$/:/; s/^Number of channels:$/Number of channels/')
[[ $readme_labels == "$printed" ]] ||
    problem "README.md: its list of what each line says names other labels than wavpeek prints, their source (wavpeek.1.in lists them too):" \
        "$(diff -u <(printf '%s\n' "$readme_labels") <(printf '%s\n' "$printed") | sed 1,2d)"

# The options of wavpeek-check and wavpeek-fix: --help's, each manual
# page's, the completions'.
options() { grep -oE -- '(^|[^a-z-])--?[a-z][a-z-]*' | grep -oE -- '--?[a-z][a-z-]*' | sort -u; }
completions=packaging/completions
for tool in "wavpeek-check|$check_binary" "wavpeek-fix|$fix_binary"; do
    name=${tool%%|*}
    help=$("${check[@]:0:${#check[@]}-1}" "${tool#*|}" --help | tr -d '\r')
    help_options=$(grep -E '^ +-' <<<"$help" | options)
    [[ -n $help_options ]] || problem "$name --help lists no option"
    page_options=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$name.1.in" | grep '^\.B' | sed 's/\\-/-/g' | options | grep -vx -- --)
    declare -A offered=(
        [$name.1.in]=$page_options
        [$completions/$name.bash]=$(grep -o "compgen -W '[^']*'" "$completions/$name.bash" | options)
        [$completions/_$name]=$(sed -n '/^_arguments/,/[^\\]$/p' "$completions/_$name" |
            sed 's/^_arguments -s -S//; s/\[[^]]*\]//g; s/:[^ ]*//g' | tr ',{}' '   ' | options)
        [$completions/$name.fish]=$(sed -n "s/^complete -c $name//p" "$completions/$name.fish" |
            perl -ne 'print "-$1\n" while /-s (\w)/g; print "--$1\n" while /-l ([\w-]+)/g' | sort -u)
    )
    for file in "${!offered[@]}"; do
        [[ ${offered[$file]} == "$help_options" ]] ||
            problem "$file: offers other options than $name --help (the source; the manual page and the completions of bash, zsh and fish list them too):" \
                "$(diff -u <(printf '%s\n' "$help_options") <(printf '%s\n' "${offered[$file]}") | sed 1,2d)"
    done
    unset offered
done
for file in $completions/wavpeek.bash $completions/_wavpeek $completions/wavpeek.fish; do
    if grep -v '^#' "$file" | grep -qE -- ' -[sl] |--[a-z]|compgen -W'; then
        problem "$file: offers an option, and wavpeek has none (--help is a file name to it)"
    fi
done

# The programs of the table of real files, against what CI installs.
table_programs=$(sed -n '/^| Written by |/,/^$/p' README.md | sed '1,2d; /^$/d' |
    perl -ne 's/^\| //; print((split / (?<!\\)\| /)[0], "\n")' | grep -o '`[^`]*`' | tr -d '`' |
    perl -ne 's/\\\|/|/g; s/\x27[^\x27]*\x27//g; s/"[^"]*"//g;
        for (split /\s*(?:\|\||&&|\||;)\s*/) { print "$1\n" if /^\s*([^\s\/]+)(\s|$)/ }' |
    grep -vxE 'cat|echo|head' | sort -u)
installed=$(sed -n '/^real_files=(/,/^)/p' .ci/run | sed -n 's/^ *"\([^:]*\):.*/\1/p' | sort -u)
[[ $table_programs == "$installed" ]] ||
    problem ".ci/run: its real_files are not the programs of README.md's table of real files (their source):" \
        "$(diff -u <(printf '%s\n' "$table_programs") <(printf '%s\n' "$installed") | sed 1,2d)"

# Why the binaries are static: packaging/README.md's sentence, in each file
# that overrides the linters' tag for it.
reason=$(sed -n '/^Why static: /,/^$/p' packaging/README.md | sed 's/^Why static: //' | tr -s ' \n' '  ' | sed 's/ $//')
[[ -n $reason ]] || problem "packaging/README.md: no paragraph 'Why static: ...'"
for file in packaging/lintian-overrides-static packaging/lintian-overrides-static-pie packaging/rpmlintrc; do
    comments=$(grep '^#' "$file" | sed 's/^# *//' | tr -s ' \n' '  ')
    [[ $comments == *"$reason"* ]] ||
        problem "$file: does not give packaging/README.md's reason for the static link (the other overrides give it too):" "  $reason"
done

# The version wherever a file names a release's file or package.
old=$(perl -MFile::Find -e '
    my $version = shift;
    find({ no_chdir => 1, wanted => sub {
        # Not the history, a git folder, build/ or another build folder (it
        # has a CMakeCache.txt), or a packaging folder that a distribution
        # adds.
        if (m{^\./(\.git|debian|build)$} || -e "$_/CMakeCache.txt") { $File::Find::prune = 1; return }
        return unless -f && -T && $_ ne "./CHANGELOG";
        open my $f, "<", $_ or return;
        my $entries = 0;
        while (my $line = <$f>) {
            # Of a changelog only the newest entry, the first, names this
            # release; the older ones are its history.
            next if $line =~ /^wavpeek \(|^\* .* - \d/ and $entries++;
            while ($line =~ /(?:wavpeek[-_]|^Version:\s*|^wavpeek \(|^\* .* - )(\d+\.\d+\.\d+)/g) {
                print substr($_, 2), ":$.: $1\n" if $1 ne $version;
            }
        }
    } }, ".")' "$version" | sort)
[[ -z $old ]] || problem "These files name another version than $version (CMakeLists.txt, the source; packaging/README.md's release steps list every place):" "$old"

# The descriptions of the example packaging.
words() { tr -s ' \n' '  ' | sed 's/^ //; s/ $//'; }
long=$(words <packaging/description)
control=packaging/distro/debian/control recipe=packaging/distro/fedora/wavpeek.spec
[[ $(sed -n 's/^Description: //p' "$control") == "$summary" ]] ||
    problem "$control: its Description is not \"$summary\" (CMakeLists.txt)"
[[ $(sed -n '/^Description: /,/^$/p' "$control" | sed '1d; s/^ //' | words) == "$long" ]] ||
    problem "$control: its long description is not packaging/description's"
[[ $(sed -n 's/^Summary: *//p' "$recipe") == "${summary^}" ]] ||
    problem "$recipe: its Summary is not \"${summary^}\" (CMakeLists.txt)"
[[ $(sed -n '/^%description$/,/^%/p' "$recipe" | sed '1d;$d' | words) == "$long" ]] ||
    problem "$recipe: its %description is not packaging/description's"

((problems == 0)) && echo "every copy agrees with its source"
((problems == 0))
