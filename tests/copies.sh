#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The facts that stand in more than one file, checked against their source,
# each failure naming the file that must change:
# - the report's labels and the sample report, in wavpeek.1.in and
#   README.md, against what wavpeek prints for examples/tone.wav;
# - the version, in every file that names a release file or a package of
#   it (wavpeek_VERSION-1_amd64.deb, Version: VERSION, wavpeek (VERSION-1)),
#   against CMakeLists.txt; CHANGELOG and every changelog entry
#   but the newest are the history, and a figure quoted from an old release
#   is history too (build/, any other build folder and a distribution's
#   debian/ are not looked at);
# - the one-line and the long description, in the example packaging,
#   against CMakeLists.txt and packaging/description.
#
# usage: copies.sh VERSION SUMMARY COMMAND...
#   VERSION  the project's version; SUMMARY its one-line description
#   COMMAND  runs wavpeek, through an emulator where there is one
set -u
version=$1 summary=$2
shift 2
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
    problem "wavpeek.1.in: its DESCRIPTION lists other labels than wavpeek prints:" "$starts"
example=$(perl -ne 'print if /^\$ wavpeek tone\.wav$/ .. /^\.EE$/' wavpeek.1.in | sed '1d;$d' | unescape)
[[ $example == "$report" ]] ||
    problem "wavpeek.1.in: its EXAMPLES report differs from wavpeek's (- the page, + wavpeek):" \
        "$(diff -u <(printf '%s\n' "$example") <(printf '%s\n' "$report") | sed 1,2d)"
# The README's sample, the first console block.
sample=$(perl -ne 'print if /^```console$/ .. /^```$/' README.md | sed -n '/^\$ wavpeek examples\/tone.wav$/,/^```$/p' | sed '1d;$d')
[[ $sample == "$report" ]] ||
    problem "README.md: its sample report differs from wavpeek's (- README, + wavpeek):" \
        "$(diff -u <(printf '%s\n' "$sample") <(printf '%s\n' "$report") | sed 1,2d)"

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
[[ -z $old ]] || problem "These files name another version than $version (CMakeLists.txt):" "$old"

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
