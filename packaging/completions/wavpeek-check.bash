# SPDX-License-Identifier: MIT
# bash completion for wavpeek-check: its options before --, the values of
# --encoding, and the names of files and folders.
_wavpeek_check() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} i
    for ((i = 1; i < COMP_CWORD; i++)); do
        [[ ${COMP_WORDS[i]} == -- ]] && break
    done
    if [[ $i == "$COMP_CWORD" ]]; then
        case $prev in
        -e | --encoding)
            mapfile -t COMPREPLY < <(compgen -W 'pcm float alaw mulaw' -- "$cur")
            return
            ;;
        -r | --rate | -c | --channels | -b | --bits | -j | --jobs | --min-duration | --max-duration)
            return
            ;;
        esac
    fi
    if [[ $cur == -* && $i == "$COMP_CWORD" ]]; then
        mapfile -t COMPREPLY < <(compgen -W '-q --quiet --json -r --rate -c --channels -b --bits -e --encoding --min-duration --max-duration --any-layout --summary -j --jobs --help --version --' -- "$cur")
        return
    fi
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}
complete -F _wavpeek_check wavpeek-check
