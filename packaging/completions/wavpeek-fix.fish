# SPDX-License-Identifier: MIT
# fish completion for wavpeek-fix: its options, and files and folders.
complete -c wavpeek-fix -F
complete -c wavpeek-fix -s n -l dry-run -d 'Say what would be done, and write nothing'
complete -c wavpeek-fix -s o -l output -r -F -d 'Write the fixed file to FILE'
complete -c wavpeek-fix -l backup -d 'Keep the original as NAME~'
complete -c wavpeek-fix -l drop-chunks -d 'Drop the chunks before the audio'
complete -c wavpeek-fix -s q -l quiet -d 'Print only the files not fixed, and errors'
complete -c wavpeek-fix -l json -d 'Print one JSON object a line'
complete -c wavpeek-fix -l help -d 'Display the help and exit'
complete -c wavpeek-fix -l version -d 'Output version information and exit'
