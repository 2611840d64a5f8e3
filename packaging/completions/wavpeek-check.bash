# SPDX-License-Identifier: MIT
# bash completion for wavpeek-check: its options before --, and the names of
# files and folders.
_wavpeek_check() {
    local cur=${COMP_WORDS[COMP_CWORD]} i
    for ((i = 1; i < COMP_CWORD; i++)); do
        [[ ${COMP_WORDS[i]} == -- ]] && break
    done
    if [[ $cur == -* && $i == "$COMP_CWORD" ]]; then
        mapfile -t COMPREPLY < <(compgen -W '-q --quiet --json --help --version --' -- "$cur")
        return
    fi
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}
complete -F _wavpeek_check wavpeek-check
