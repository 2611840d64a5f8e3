#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The completions, loaded as each shell loads them: wavpeek's offer file
# names only, never an option (it has none: --help is a file name to it);
# wavpeek-check's offer its options before --, every one of them one that
# its --help lists, and file names after --. bash always; fish where it is
# installed (under CI=true it must be). zsh's are read by tests/copies.sh.
# The last line is "N passed, F failed, S skipped".
#
# usage: completions.sh WAVPEEK_CHECK WAVPEEK_FIX
set -u
export LC_ALL=C
check=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
fix=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
top=$(cd "$(dirname "$0")/.." && pwd)
completions=$top/packaging/completions
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch ./--loud.wav quiet.wav
options=$("$check" --help | tr -d '\r' | grep -E '^ +-' | grep -oE -- '--?[a-z][a-z-]*' | sort -u)
fix_options=$("$fix" --help | tr -d '\r' | grep -E '^ +-' | grep -oE -- '--?[a-z][a-z-]*' | sort -u)
passed=0 failed=0 skipped=0
# expect NAME WANT GOT: the offers GOT, one a line, are WANT.
expect() {
    if [[ $3 == "$2" ]]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        printf 'FAIL: %s\n  offered: %s\n  expected: %s\n' "$1" "$(echo $3)" "$(echo $2)"
    fi
}

# bash: the completion each file registers, run on a word.
bash_offers() {
    bash --norc -c '. "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); rule=$(complete -p "$1")
        if [[ $rule == *" -F "* ]]; then f=${rule#* -F }; ${f%% *}; printf "%s\n" "${COMPREPLY[@]}"
        else rule=${rule#complete }; eval "compgen ${rule% *} -- \"\${COMP_WORDS[COMP_CWORD]}\""; fi' \
        sh "$@" | sort
}
expect 'bash: wavpeek --' './--loud.wav' "$(bash_offers "$completions/wavpeek.bash" wavpeek ./--)"
expect 'bash: wavpeek -, file names only' '' "$(bash_offers "$completions/wavpeek.bash" wavpeek -- | grep -v '\.wav$')"
expect 'bash: wavpeek-check --' "$(printf '%s\n' $(grep -- '^--' <<<"$options") -- | sort)" \
    "$(bash_offers "$completions/wavpeek-check.bash" wavpeek-check --)"
expect 'bash: wavpeek-check -- q' 'quiet.wav' "$(bash_offers "$completions/wavpeek-check.bash" wavpeek-check -- q)"
expect 'bash: wavpeek-check -- --' '' "$(bash_offers "$completions/wavpeek-check.bash" wavpeek-check -- -- | grep -v '\.wav$')"
# wavpeek-fix's --output takes its file after an =.
expect 'bash: wavpeek-fix --' "$(printf '%s\n' $(grep -- '^--' <<<"$fix_options" | sed 's/^--output$/--output=/') -- | sort)" \
    "$(bash_offers "$completions/wavpeek-fix.bash" wavpeek-fix --)"
expect 'bash: wavpeek-fix -o q' 'quiet.wav' "$(bash_offers "$completions/wavpeek-fix.bash" wavpeek-fix -o q)"
# (bash breaks --output=q into three words at the =.)
expect 'bash: wavpeek-fix --output=q' 'quiet.wav' "$(bash_offers "$completions/wavpeek-fix.bash" wavpeek-fix --output = q)"

# fish: its own completion search, our folder first, nothing of the user's.
if command -v fish >/dev/null; then
    # fish loads a command's completions only for a command it finds.
    mkdir "$work/bin"
    ln -s "$check" "$work/bin/wavpeek-check"
    ln -s "$check" "$work/bin/wavpeek"
    ln -s "$fix" "$work/bin/wavpeek-fix"
    fish_offers() {
        PATH=$work/bin:$PATH HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data \
            fish -c "set -p fish_complete_path '$completions'; complete -C '$1'" | cut -f1 | sort
    }
    expect 'fish: wavpeek -' '' "$(fish_offers 'wavpeek -' | grep -v '\.wav$')"
    expect 'fish: wavpeek-check --' "$(grep -- '^--' <<<"$options")" "$(fish_offers 'wavpeek-check --' | grep -v '\.wav$')"
    expect 'fish: wavpeek-check -' "$options" "$(fish_offers 'wavpeek-check -' | grep -v '\.wav$')"
    expect 'fish: wavpeek-fix -' "$fix_options" "$(fish_offers 'wavpeek-fix -' | grep -v '\.wav$')"
elif [[ ${CI:-} == true ]]; then
    failed=$((failed + 1))
    echo "FAIL: fish is not installed, and CI installs it (.ci/run)"
else
    skipped=$((skipped + 1))
    echo "skip: fish: it is not installed"
fi
echo "$passed passed, $failed failed, $skipped skipped"
((failed == 0))
