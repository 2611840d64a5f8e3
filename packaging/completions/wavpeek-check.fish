# SPDX-License-Identifier: MIT
# fish completion for wavpeek-check: its options, and files and folders.
complete -c wavpeek-check -F
complete -c wavpeek-check -s q -l quiet -d 'Print only the files that do not pass, and errors'
complete -c wavpeek-check -l json -d 'Print one JSON object a line'
complete -c wavpeek-check -s r -l rate -x -d 'Expect this sample rate (Hz)'
complete -c wavpeek-check -s c -l channels -x -d 'Expect this many channels'
complete -c wavpeek-check -s b -l bits -x -d 'Expect this many bits a sample'
complete -c wavpeek-check -s e -l encoding -x -a 'pcm float alaw mulaw' -d 'Expect this encoding'
complete -c wavpeek-check -l min-duration -x -d 'Expect at least this many seconds'
complete -c wavpeek-check -l max-duration -x -d 'Expect at most this many seconds'
complete -c wavpeek-check -l any-layout -d 'Judge files as a reader that walks the chunks'
complete -c wavpeek-check -l summary -d 'End with the formats, durations and reasons found'
complete -c wavpeek-check -s j -l jobs -x -d 'Read files on this many threads'
complete -c wavpeek-check -l help -d 'Display the help and exit'
complete -c wavpeek-check -l version -d 'Output version information and exit'
