# SPDX-License-Identifier: MIT
# The canonical check of wavpeek 1.5.0's README, a POSIX shell function over
# wavpeek, awk, wc and tr, kept here only to be measured beside
# wavpeek-check, which replaced it (bench/run). Its verdicts are 1.5.0's,
# not wavpeek-check's.
canonical() (
    status=0
    for f; do
        if [ ! -e "$f" ] && [ ! -L "$f" ]; then
            why='no such file'
        elif [ ! -f "$f" ]; then
            why='not a regular file'
        else
            why=$(wavpeek "$f" 2>&1 | awk -v size="$(wc -c <"$f")" '
                function no(reason) { if (why == "") why = reason }
                NR == 1 && /^Can.t open input file: / { no("cannot be opened") }
                NR == 1 && /^Error in reading from file: / { no("cannot be read") }
                NR == 1 && /^Audio file is not in RIFF format\.$/ { no("not RIFF") }
                NR == 1 && size + 0 < 44 { no("shorter than 44 bytes") }
                NR == 3 && $0 != "Format: WAVE" { no("form is not WAVE") }
                NR == 4 && $0 != "FMT chunk: fmt " { no("no fmt chunk at offset 12") }
                NR == 5 && $0 != "Chunk size: 16" { no("format chunk is not 16 bytes") }
                NR == 12 && $0 != "Chunk ID: data" { no("no data chunk at offset 36") }
                NR == 13 { data = substr($0, 12) + 0
                           if (data < 0) no("negative data size")
                           else if (44 + data > size + 0) no("data size past the end of the file") }
                END { print why }')
        fi
        name=$(printf '%s' "$f" | tr '\n' '?')
        if [ -z "$why" ]; then
            printf '%s: canonical\n' "$name"
        else
            printf '%s: not canonical: %s\n' "$name" "$why"
            status=1
        fi
    done
    exit "$status"
)
