#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Check wavpeek-check's --json lines against its text lines, for tests/check.sh.

usage: json-lines.py SYSTEM FOLDER

FOLDER holds, for each row N, N.text (the text output) and N.json (the
--json output of the same run). Each line of N.json must be one valid JSON
object (no NaN, no lone
surrogate), hold no byte that a terminal acts on, and give the name, the
verdict and the reason of the same line of TEXT: "NAME: canonical: ...",
"NAME: not canonical: REASON; it holds ...", "NAME: readable: ...", "NAME:
not readable: ..." or "NAME: not as expected: ...", where on any SYSTEM but
Windows a line that
begins with a backslash holds the name with \\n and \\\\ for a newline and a
backslash. Prints "N: what differs" for each row that fails, with status 1.
"""
import json
import pathlib
import re
import sys

WORDS = ["not canonical", "canonical", "not readable", "readable", "not as expected"]
KEYS = ["readable", "expected", "verdict", "audio", "no_audio", "chunks", "error"]
FIELDS = ["riff_id", "riff_size", "form_id", "fmt_id", "fmt_size", "format_code", "channels",
          "sample_rate", "byte_rate", "block_align", "bits_per_sample", "data_id", "data_size"]


def unsafe():
    """What a terminal acts on, or shows as nothing, never raw in a line:
    the C0 and C1 controls and DEL, and the ranges of common/unseen.h, the
    table both programs hold."""
    header = pathlib.Path(__file__).resolve().parent.parent / "common" / "unseen.h"
    table = re.search(r"unseen\[\]\[2\] = \{(.*?)\n\};", header.read_text(encoding="utf-8"), re.S)
    ranges = re.findall(r"\{0x([0-9A-F]+), 0x([0-9A-F]+)\}", table.group(1) if table else "")
    if not ranges:
        raise SystemExit(f"{header}: no table of ranges")
    return re.compile("[\\x00-\\x1f\\x7f-\\x9f" + "".join(f"\\U{int(first, 16):08x}-\\U{int(last, 16):08x}"
                                                     for first, last in ranges) + "]")


UNSAFE = unsafe()


def text_verdicts(path, system):
    verdicts = []
    with open(path, "rb") as text:
        for raw in text.read().split(b"\n")[:-1]:
            line = raw[:-1] if raw.endswith(b"\r") and system == "Windows" else raw
            if line.startswith(b"summary: "):
                break  # --summary's lines, after every file's
            found = [(line.find(b": " + w.encode() + b": "), w) for w in WORDS]
            found = [(at, w) for at, w in found if at >= 0]
            if not found:
                raise ValueError(f"a text line with no verdict: {raw!r}")
            at, words = min(found)
            name, rest = line[:at], line[at + len(words) + 4:].decode("utf-8")
            if system != "Windows" and name.startswith(b"\\"):
                escapes = {b"n": b"\n", b"r": b"\r"}
                name = re.sub(rb"\\(.)", lambda m: escapes.get(m.group(1), m.group(1)), name[1:])
            reason = re.split("; it holds |; no audio found: ", rest)[0] if words == "not canonical" else None
            verdicts.append((name, words, reason))
    return verdicts


def reject(constant):
    raise ValueError(f"{constant} is not JSON")


def exact(obj, key):
    """The bytes a string member stands for: KEY_bytes where it is given."""
    if obj.get(key + "_bytes") is not None:
        return bytes(obj[key + "_bytes"])
    return obj[key].encode("utf-8")


def json_verdicts(path, system):
    verdicts = []
    with open(path, "rb") as lines:
        for number, raw in enumerate(lines.read().split(b"\n")[:-1], 1):
            line = raw.decode("utf-8")  # strict: bytes that are not UTF-8 fail
            if system == "Windows":
                line = line.removesuffix("\r")
            if UNSAFE.search(line):
                raise ValueError(f"line {number} holds a character a terminal acts on: {line!r}")
            obj = json.loads(line, parse_constant=reject)
            if not isinstance(obj, dict):
                raise ValueError(f"line {number} is not an object")
            for key, value in obj.items():
                if isinstance(value, str):
                    value.encode("utf-8")  # a lone surrogate fails
            if "summary" in obj:
                if not isinstance(obj["summary"], dict) or len(obj) != 1:
                    raise ValueError(f"line {number}: a summary with more: {line}")
                continue
            missing = [k for k in ["name", "canonical", "reason", "file_size"] + FIELDS + KEYS if k not in obj]
            if missing:
                raise ValueError(f"line {number} lacks {missing}")
            if obj["error"] is not None:
                # An error in its place: a name and the error, nothing else.
                if not isinstance(obj["error"], str) or any(obj[k] is not None for k in obj
                                                            if k not in ("name", "name_bytes", "error")):
                    raise ValueError(f"line {number}: an error with a verdict: {line}")
                continue
            if obj["verdict"] not in WORDS:
                raise ValueError(f"line {number}: verdict {obj['verdict']!r}")
            if not isinstance(obj["canonical"], bool) or (obj["reason"] is None) != obj["canonical"]:
                raise ValueError(f"line {number}: canonical and reason disagree: {line}")
            for key in ["file_size"] + FIELDS:
                value = obj[key]
                if key.endswith("_id"):
                    if value is not None and len(exact(obj, key)) != 4:
                        raise ValueError(f"line {number}: {key} is not four bytes")
                elif value is not None and not (isinstance(value, int) and value >= 0):
                    raise ValueError(f"line {number}: {key} is not an unsigned number")
            if obj["audio"] is not None and (obj["no_audio"] is not None or not isinstance(obj["audio"], dict)):
                raise ValueError(f"line {number}: audio and no_audio disagree: {line}")
            reason = obj["reason"] if obj["verdict"] == "not canonical" else None
            verdicts.append((exact(obj, "name"), obj["verdict"], reason))
    return verdicts


def main():
    system, folder = sys.argv[1:]
    failed = False
    for text in sorted(pathlib.Path(folder).glob("*.text"), key=lambda p: int(p.stem)):
        try:
            want, got = text_verdicts(text, system), json_verdicts(text.with_suffix(".json"), system)
            if want != got:
                raise ValueError(f"the text says {want}, the JSON {got}")
        except (ValueError, UnicodeError) as problem:
            print(f"{text.stem}: {problem}")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
