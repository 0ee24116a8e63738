#!/usr/bin/env python3
"""Renders the showcase's score to a 44100 Hz 16-bit stereo WAV file:

    synth.py score.txt showcase.wav

Four parts, each a small instrument made here: pads playing the bar's chord (two slightly
detuned voices, one each side), a filtered bass line, a lead with vibrato and an echo that
answers from the other side, and drums (a kick with a falling pitch, a snare of tone and
filtered noise, a short hi-hat). Every note rises and falls over a few milliseconds so that
nothing clicks; the mix is scaled to a peak of -1 dBFS and faded out over its last second.
Plain Python 3: the same score always gives the same file.
"""
import array
import math
import random
import re
import sys
import wave

RATE = 44100
TABLE_SIZE = 4096
MASK = TABLE_SIZE - 1

NOTE_NAMES = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def note_number(name):
    """MIDI note number of a name such as A4, G#4 or Bb3 (A4 = 69)."""
    semitone = NOTE_NAMES[name[0]]
    rest = name[1:]
    while rest and rest[0] in "#b":
        semitone += 1 if rest[0] == "#" else -1
        rest = rest[1:]
    return 12 * (int(rest) + 1) + semitone


def frequency(number):
    return 440.0 * 2.0 ** ((number - 69) / 12.0)


def chord_notes(chord):
    """Root (as a pitch class) and the triad's intervals of a chord name: Am, F, G#m, Bb."""
    root = NOTE_NAMES[chord[0]]
    rest = chord[1:]
    if rest[:1] in ("#", "b"):
        root += 1 if rest[0] == "#" else -1
        rest = rest[1:]
    third = 3 if rest == "m" else 4
    return root % 12, (0, third, 7)


# ---- the score ----

class Score:
    def __init__(self):
        self.tempo = 120.0
        self.drums = {}  # name -> {instrument: pattern}
        self.bass = {}  # name -> pattern
        self.lead = {}  # name -> [(note number or None, steps)]
        self.bars = []  # (chord, bass, drums, lead)


def read_score(path):
    score = Score()
    with open(path) as text:
        for number, line in enumerate(text, 1):
            # A comment starts with "#" after a space; G#4 is a note.
            words = re.split(r"(?:^|\s)#", line)[0].split()
            if not words:
                continue
            kind = words[0]
            where = "%s:%d" % (path, number)
            if kind == "tempo":
                score.tempo = float(words[1])
            elif kind == "drums":
                parts = dict(zip(words[2::2], words[3::2]))
                for pattern in parts.values():
                    assert len(pattern) == 16, where + ": a drum pattern has 16 steps"
                score.drums[words[1]] = parts
            elif kind == "bass":
                assert len(words[2]) == 16, where + ": a bass pattern has 16 steps"
                score.bass[words[1]] = words[2]
            elif kind == "lead":
                notes = []
                for item in words[2:]:
                    name, steps = item.split(":")
                    notes.append((None if name == "r" else note_number(name), int(steps)))
                assert sum(s for _, s in notes) == 16, where + ": a lead phrase fills 16 steps"
                score.lead[words[1]] = notes
            elif kind == "bar":
                chord, bass, drums, lead = words[1:5]
                for name, table in ((bass, score.bass), (drums, score.drums), (lead, score.lead)):
                    assert name == "-" or name in table, where + ": no pattern " + name
                score.bars.append((chord, bass, drums, lead))
            else:
                raise SystemExit(where + ": unknown line " + kind)
    return score


# ---- instruments ----

def wave_table(harmonics):
    """One cycle of a sum of sines: harmonics is a list of (number, amplitude)."""
    table = array.array("d", [0.0]) * TABLE_SIZE
    for i in range(TABLE_SIZE):
        x = 2.0 * math.pi * i / TABLE_SIZE
        table[i] = sum(a * math.sin(k * x) for k, a in harmonics)
    peak = max(abs(v) for v in table)
    for i in range(TABLE_SIZE):
        table[i] /= peak
    return table


# A mellow saw (harmonics falling faster than 1/k) for pads and bass, a hollow square for
# the lead, and a sine for the vibrato.
SAW = wave_table([(k, 0.85 ** k / k) for k in range(1, 13)])
SQUARE = wave_table([(k, 0.8 ** k / k) for k in range(1, 12, 2)])
SINE = wave_table([(1, 1.0)])


class Mix:
    def __init__(self, seconds):
        self.length = int(seconds * RATE)
        self.left = array.array("d", [0.0]) * self.length
        self.right = array.array("d", [0.0]) * self.length

    def add(self, samples, start, amp, pan):
        """Adds a mono buffer at sample `start`, panned (0 left, 0.5 centre, 1 right)."""
        gain_left = amp * math.cos(pan * math.pi / 2)
        gain_right = amp * math.sin(pan * math.pi / 2)
        left, right = self.left, self.right
        end = min(self.length, start + len(samples))
        for i in range(start, end):
            v = samples[i - start]
            left[i] += v * gain_left
            right[i] += v * gain_right


def envelope_value(i, attack, decay, sustain):
    if i < attack:
        return i / attack
    if i < attack + decay:
        return 1.0 - (1.0 - sustain) * (i - attack) / decay
    return sustain


def tone(table, hz, seconds, attack, decay, sustain, release, vibrato=0.0, cutoff=0.0):
    """One note: a wave table played at `hz` for `seconds`, then its release; an ADSR
    envelope, optional vibrato (depth as a fraction of the pitch) and a one-pole low-pass."""
    held = int(seconds * RATE)
    fall = int(release * RATE)
    a = max(1, int(attack * RATE))
    d = max(1, int(decay * RATE))
    out = array.array("d", [0.0]) * (held + fall)
    step = hz * TABLE_SIZE / RATE
    lfo_step = 5.5 * TABLE_SIZE / RATE
    vibrato_start = int(0.15 * RATE)
    phase = 0.0
    lfo = 0.0
    smooth = 0.0
    k = 1.0 - math.exp(-2.0 * math.pi * cutoff / RATE) if cutoff else 1.0
    at_release = envelope_value(held, a, d, sustain)
    for i in range(held + fall):
        e = envelope_value(i, a, d, sustain) if i < held else at_release * (1.0 - (i - held) / fall)
        v = table[int(phase) & MASK]
        if vibrato and i > vibrato_start:
            phase += step * (1.0 + vibrato * SINE[int(lfo) & MASK])
            lfo += lfo_step
        else:
            phase += step
        smooth += k * (v - smooth)
        out[i] = smooth * e
    return out


def drum(kind, rng):
    """One drum hit as a mono buffer, made once and reused."""
    if kind == "kick":
        n = int(0.35 * RATE)
        out = array.array("d", [0.0]) * n
        phase = 0.0
        for i in range(n):
            t = i / RATE
            phase += 2.0 * math.pi * (45.0 + 80.0 * math.exp(-t / 0.03)) / RATE
            out[i] = math.sin(phase) * math.exp(-t / 0.16) * min(1.0, i / 44.0)
        return out
    if kind == "snare":
        n = int(0.22 * RATE)
        out = array.array("d", [0.0]) * n
        smooth = 0.0
        for i in range(n):
            t = i / RATE
            smooth += 0.45 * (rng.uniform(-1.0, 1.0) - smooth)
            body = math.sin(2.0 * math.pi * 185.0 * t) * math.exp(-t / 0.045)
            out[i] = (0.55 * body + 0.6 * smooth * math.exp(-t / 0.06)) * min(1.0, i / 44.0)
        return out
    if kind == "hat":
        n = int(0.07 * RATE)
        out = array.array("d", [0.0]) * n
        smooth = 0.0
        for i in range(n):
            t = i / RATE
            noise = rng.uniform(-1.0, 1.0)
            smooth += 0.6 * (noise - smooth)
            out[i] = (noise - smooth) * math.exp(-t / 0.014) * min(1.0, i / 22.0)
        return out
    raise SystemExit("unknown drum " + kind)


DRUM_LEVEL = {"kick": 0.9, "snare": 0.42, "hat": 0.12}
DRUM_PAN = {"kick": 0.5, "snare": 0.47, "hat": 0.62}


# ---- rendering ----

def render(score):
    bar_seconds = 4 * 60.0 / score.tempo
    step_seconds = bar_seconds / 16
    seconds = len(score.bars) * bar_seconds
    mix = Mix(seconds)
    echo = Mix(seconds)  # the lead once more, to be delayed
    rng = random.Random(20261213)
    hits = {kind: drum(kind, rng) for kind in DRUM_LEVEL}
    step = lambda bar, s: int(round((bar * 16 + s) * step_seconds * RATE))

    notes_made = {}

    def note(key, make):
        if key not in notes_made:
            notes_made[key] = make()
        return notes_made[key]

    for bar, (chord, bass, drums, lead) in enumerate(score.bars):
        last_bar = bar == len(score.bars) - 1
        if chord != "-":
            root, intervals = chord_notes(chord)
            # Pads: the triad above F3, so the voicing stays close from chord to chord.
            base = 53 + (root - 5) % 12
            for interval in intervals:
                number = base + interval
                if number > 64:
                    number -= 12
                for cents, pan in ((-5.0, 0.2), (5.0, 0.8)):
                    hz = frequency(number) * 2.0 ** (cents / 1200.0)
                    pad = note(("pad", number, cents, last_bar), lambda: tone(
                        SAW, hz, bar_seconds - 0.1, 0.25, 0.6, 0.8, 1.2 if last_bar else 0.45,
                        cutoff=1800.0))
                    mix.add(pad, step(bar, 0), 0.075, pan)
        if bass != "-":
            root, intervals = chord_notes(chord)
            root_number = 33 + (root - 9) % 12  # from A1 up
            offsets = {"R": 0, "5": 7, "8": 12, "b": 10}
            pattern = score.bass[bass]
            s = 0
            while s < 16:
                if pattern[s] in offsets:
                    length = 1
                    while s + length < 16 and pattern[s + length] == "-":
                        length += 1
                    number = root_number + offsets[pattern[s]]
                    seconds_held = length * step_seconds * 0.85
                    line = note(("bass", number, length), lambda: tone(
                        SAW, frequency(number), seconds_held, 0.006, 0.12, 0.7, 0.06,
                        cutoff=420.0))
                    mix.add(line, step(bar, s), 0.55, 0.5)
                    s += length
                else:
                    s += 1
        if drums != "-":
            for kind, pattern in score.drums[drums].items():
                for s, mark in enumerate(pattern):
                    if mark in "xo":
                        level = DRUM_LEVEL[kind] * (1.0 if mark == "x" else 0.5)
                        mix.add(hits[kind], step(bar, s), level, DRUM_PAN[kind])
        if lead != "-":
            s = 0
            for number, length in score.lead[lead]:
                if number is not None:
                    seconds_held = length * step_seconds * 0.9
                    melody = note(("lead", number, length), lambda: tone(
                        SQUARE, frequency(number), seconds_held, 0.012, 0.15, 0.7, 0.14,
                        vibrato=0.004 if length >= 4 else 0.0, cutoff=3200.0))
                    mix.add(melody, step(bar, s), 0.2, 0.42)
                    echo.add(melody, step(bar, s), 0.2, 0.42)
                s += length

    # The lead's echo: three steps later, quieter, from the other side.
    delay = int(round(3 * step_seconds * RATE))
    for i in range(delay, mix.length):
        mix.left[i] += 0.3 * echo.right[i - delay]
        mix.right[i] += 0.3 * echo.left[i - delay]
    return mix


def master(mix):
    """Peak at -1 dBFS, then a fade over the last second; 16-bit samples, interleaved."""
    peak = max(max(abs(v) for v in mix.left), max(abs(v) for v in mix.right))
    gain = 10 ** (-1.0 / 20.0) / peak
    fade = RATE
    samples = array.array("h", [0]) * (2 * mix.length)
    for i in range(mix.length):
        g = gain * min(1.0, (mix.length - 1 - i) / fade)
        samples[2 * i] = int(round(mix.left[i] * g * 32767))
        samples[2 * i + 1] = int(round(mix.right[i] * g * 32767))
    if sys.byteorder == "big":
        samples.byteswap()
    return samples


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: synth.py SCORE OUT.wav")
    samples = master(render(read_score(sys.argv[1])))
    with wave.open(sys.argv[2], "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(samples.tobytes())


if __name__ == "__main__":
    main()
