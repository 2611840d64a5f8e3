# SPDX-License-Identifier: MIT
# bash completion for wavpeek-fix: its options before --, a file after -o,
# and the names of files and folders.
_wavpeek_fix() {
    local cur=${COMP_WORDS[COMP_CWORD]} i
    for ((i = 1; i < COMP_CWORD; i++)); do
        [[ ${COMP_WORDS[i]} == -- ]] && break
    done
    if [[ $cur == -* && $i == "$COMP_CWORD" ]]; then
        mapfile -t COMPREPLY < <(compgen -W '-n --dry-run -o --output= --backup --drop-chunks -q --quiet --json --help --version --' -- "$cur")
        [[ ${COMPREPLY[0]-} == --output= ]] && compopt -o nospace 2>/dev/null
        return
    fi
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}
complete -F _wavpeek_fix wavpeek-fix
