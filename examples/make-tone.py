#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Write examples/tone.wav: a quarter second of 440 Hz at 8 kHz, mono, 16-bit PCM.

Python's wave module writes the canonical 44-byte header that wavpeek reads,
so the sample doubles as a known-good input. Run from the top of the tree.
"""
import math
import struct
import wave

RATE = 8000
FRAMES = RATE // 4

with wave.open("examples/tone.wav", "wb") as out:
    out.setnchannels(1)
    out.setsampwidth(2)
    out.setframerate(RATE)
    out.writeframes(b"".join(
        struct.pack("<h", round(8000 * math.sin(2 * math.pi * 440 * n / RATE)))
        for n in range(FRAMES)))
