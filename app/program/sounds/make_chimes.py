#!/usr/bin/env python3
"""Writes chimes.wav, the reminder's default sound: three bell-like tones
(E6, C6, G5), each a sum of decaying partials, 22,050 Hz 16-bit mono.
Run from this folder; the output is the same byte for byte every time."""
import math
import struct
import wave

RATE = 22050
NOTES = [(1318.5, 0.0), (1046.5, 0.35), (784.0, 0.7)]  # frequency, start (s)
LENGTH = 2.0
PARTIALS = [(1.0, 1.0), (2.0, 0.4), (3.01, 0.2), (4.2, 0.1)]  # ratio, weight

samples = []
for i in range(int(RATE * LENGTH)):
    t = i / RATE
    value = 0.0
    for freq, start in NOTES:
        if t < start:
            continue
        u = t - start
        for ratio, weight in PARTIALS:
            value += weight * math.exp(-3.0 * u * ratio) * math.sin(2 * math.pi * freq * ratio * u)
    samples.append(max(-32767, min(32767, int(round(value * 6000)))))

with wave.open("chimes.wav", "wb") as out:
    out.setnchannels(1)
    out.setsampwidth(2)
    out.setframerate(RATE)
    out.writeframes(b"".join(struct.pack("<h", s) for s in samples))
