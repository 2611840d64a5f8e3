# SPDX-License-Identifier: MIT
# bash completion for wavpeek, which takes one file name and has no options:
# file names only (--help is a file name to it too).
complete -o filenames -A file wavpeek
