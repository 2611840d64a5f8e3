#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Write common/unseen.h, the characters a terminal is shown as \\xHH, from
the Unicode Character Database.

usage: unseen.py [UCD] >common/unseen.h

UCD is the folder of the database's files, /usr/share/unicode by default
(Debian's unicode-data); UnicodeData.txt, PropList.txt and
DerivedCoreProperties.txt are read. The header holds, as ranges of code
points, every character of General_Category Cf (format), Cn (unassigned,
noncharacters too), Zl and Zp (the line and paragraph separators), and
every Default_Ignorable_Code_Point, but for what scripts and emoji need:
ZWNJ and ZWJ, the variation selectors (Variation_Selector) and the tags of
emoji flags. The same database gives the same bytes.
"""
import pathlib
import re
import sys

HIDDEN_CATEGORIES = {"Cf", "Cn", "Zl", "Zp"}
# Persian and the Indic scripts join and break their letters with ZWNJ and
# ZWJ, and emoji sequences are joined with ZWJ; the flags of England,
# Scotland and Wales are spelled in tags, TAG SPACE to CANCEL TAG. The
# variation selectors, which emoji and Mongolian need, are PropList.txt's.
KEPT = [(0x200C, 0x200D), (0xE0020, 0xE007F)]
LAST = 0x10FFFF


def fail(message):
    sys.stderr.write(f"unseen.py: {message}\n")
    sys.exit(1)


def read(ucd, name):
    path = ucd / name
    try:
        return path.read_text(encoding="utf-8")
    except OSError as problem:
        fail(f"{path}: {problem.strerror}")


def version(text, name):
    """The version a file of the database names on its first line."""
    match = re.match(r"# " + re.escape(name.removesuffix(".txt")) + r"-(\d+\.\d+\.\d+)\.txt", text)
    if not match:
        fail(f"{name} does not name its version on its first line")
    return match.group(1)


def categories(text):
    """The General_Category of every code point; Cn where UnicodeData.txt
    lists none. A range is a <..., First> line and a <..., Last> line."""
    category = ["Cn"] * (LAST + 1)
    first = None
    for line in text.splitlines():
        fields = line.split(";")
        code, name, value = int(fields[0], 16), fields[1], fields[2]
        if name.endswith(", First>"):
            first = code
            continue
        start = first if name.endswith(", Last>") else code
        first = None
        category[start:code + 1] = [value] * (code + 1 - start)
    return category


def with_property(text, wanted):
    """The ranges of the code points that have the binary property wanted."""
    ranges = []
    for line in text.splitlines():
        data = line.split("#", 1)[0].split(";")
        if len(data) == 2 and data[1].strip() == wanted:
            first, _, last = data[0].strip().partition("..")
            ranges.append((int(first, 16), int(last or first, 16)))
    if not ranges:
        fail(f"no code point has {wanted}")
    return ranges


def merged(hidden):
    """Ranges of first and last code point, in order, adjacent ones joined."""
    ranges = []
    for code, shown in enumerate(hidden):
        if not shown:
            continue
        if ranges and ranges[-1][1] == code - 1:
            ranges[-1][1] = code
        else:
            ranges.append([code, code])
    return ranges


def header(unicode, ranges):
    entries = [f"{{0x{first:04X}, 0x{last:04X}}}," for first, last in ranges]
    width = max(len(entry) for entry in entries) + 1
    rows = ["   " + "".join(" " + entry.ljust(width) for entry in entries[i:i + 4]).rstrip()
            for i in range(0, len(entries), 4)]
    return "\n".join([
        "// SPDX-License-Identifier: MIT",
        "// unseen.h: the characters a terminal is shown as \\xHH (text.h), from the",
        f"// Unicode Character Database of Unicode {unicode}: General_Category Cf (the",
        "// format characters, the bidirectional controls among them), Cn (unassigned,",
        "// and the noncharacters), Zl and Zp (the line and paragraph separators), and",
        "// every Default_Ignorable_Code_Point, which a terminal shows as nothing; but",
        "// ZWNJ and ZWJ (U+200C, U+200D), the variation selectors (Variation_Selector)",
        "// and the tags of emoji flags (U+E0020 to U+E007F), which Persian, the Indic",
        "// scripts, Mongolian and emoji need. Private use (Co) is shown as it is.",
        "// Written by common/unseen.py (tests/unseen.sh compares): a new version of",
        "// Unicode is its run on the new database, not an edit here.",
        "#ifndef WAVPEEK_UNSEEN_H",
        "#define WAVPEEK_UNSEEN_H",
        "",
        "#include <cstdint>",
        "",
        "// Pairs of first and last code point, in order, none adjacent to the next:",
        f"// {len(ranges)} ranges.",
        "constexpr std::uint32_t unseen[][2] = {",
        *rows,
        "};",
        "",
        "#endif",
        "",
    ])


def main():
    if len(sys.argv) > 2:
        fail("usage: unseen.py [UCD]")
    ucd = pathlib.Path(sys.argv[1] if len(sys.argv) == 2 else "/usr/share/unicode")
    data = read(ucd, "UnicodeData.txt")
    props = read(ucd, "PropList.txt")
    derived = read(ucd, "DerivedCoreProperties.txt")
    full = version(derived, "DerivedCoreProperties.txt")
    if version(props, "PropList.txt") != full:
        fail("PropList.txt and DerivedCoreProperties.txt are of different versions")
    # Unicode names a version by its first two numbers when the third is 0.
    unicode = full.removesuffix(".0") if full.count(".") == 2 else full

    category = categories(data)
    hidden = [value in HIDDEN_CATEGORIES for value in category]
    for first, last in with_property(derived, "Default_Ignorable_Code_Point"):
        hidden[first:last + 1] = [True] * (last + 1 - first)
    for first, last in KEPT + with_property(props, "Variation_Selector"):
        hidden[first:last + 1] = [False] * (last + 1 - first)
    sys.stdout.write(header(unicode, merged(hidden)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
