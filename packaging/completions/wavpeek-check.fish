# SPDX-License-Identifier: MIT
# fish completion for wavpeek-check: its options, and files and folders.
complete -c wavpeek-check -F
complete -c wavpeek-check -s q -l quiet -d 'Print only the files that are not canonical, and errors'
complete -c wavpeek-check -l json -d 'Print one JSON object a line'
complete -c wavpeek-check -l help -d 'Display the help and exit'
complete -c wavpeek-check -l version -d 'Output version information and exit'
