# SPDX-License-Identifier: MIT
# fish completion for wavpeek, which takes one file name and has no options:
# file names only, in place of what fish would make from the manual page.
complete -c wavpeek -F
