#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus/: the recorded program output in
tests/Terminal/data as it is, and the reproducers of faults once found, laid
out as the targets read their input (FuzzedDataProvider: numbers from the
end, data from the front). Run again after adding a reproducer."""
import pathlib

root = pathlib.Path(__file__).resolve().parent
data = root.parent / "tests" / "Terminal" / "data"


class Plan:
    def __init__(self):
        self.front = bytearray()
        self.tail = bytearray()  # in the order the target consumes it

    def int(self, value, lo, hi):
        span, offset, width = hi - lo, 0, 0
        while offset < 64 and (span >> offset) > 0:
            offset += 8
            width += 1
        self.tail += (value - lo).to_bytes(width, "big")
        return self

    def bytes(self, b):
        self.front += b
        return self

    def encoded(self):
        return bytes(self.front) + bytes(reversed(self.tail))


def terminal(rows, cols, steps, fast=True):
    p = Plan().int(rows, 1, 40).int(cols, 1, 120).int(1 if fast else 0, 0, 255)
    for step in steps:
        if isinstance(step, tuple):
            p.int(0, 0, 255).int(step[0], 1, 60).int(step[1], 1, 150)
        else:
            p.int(200, 0, 255).int(len(step), 1, 1024).bytes(step)
    return p.encoded()


def chunks(parts):
    p = Plan()
    for part in parts:
        p.int(len(part), 1, 512).bytes(part)
    return p.encoded()


def split(rows, cols, stream, sizes=(64,)):
    """A stream for the split fuzzer, in reads of the sizes given in turn."""
    p = Plan().int(rows, 1, 12).int(cols, 2, 40)
    at, k = 0, 0
    while at < len(stream):
        size = min(sizes[k % len(sizes)], len(stream) - at)
        p.int(size, 1, 64).bytes(stream[at:at + size])
        at, k = at + size, k + 1
    return p.encoded()


def pastes(bracketed, texts):
    p = Plan().int(1 if bracketed else 0, 0, 255)
    for text in texts:
        p.int(len(text), 0, 4096).bytes(text)
    return p.encoded()


E = b"\x1b"
reproducers = {
    "too-many-parameters": terminal(24, 80, [E + b"[1;80H", E + b"\xe5[" + b";" * 17 + b"2B"]),
    "rep-fresh": terminal(24, 80, [E + b"[b"]),
    "rep-after-fast-text": terminal(24, 80, [b"abc\r\n" + E + b"[1;1b"]),
    "resize-cursor-above-top": terminal(24, 80, [E + b"[12;1Hx" + E + b"[H", (10, 80), (24, 80), b"y" + E + b"#6"]),
    "saved-cursor-beyond-shrink": terminal(10, 40, [E + b"[10;40H" + E + b"7", (4, 8), E + b"8x"]),
    "control-inside-dcs-introducer": terminal(4, 20, [b"\xc2\xa0\r", E + b"\x14P" + E + b"\x00\\"]),
    "c1-in-utf8": terminal(24, 80, [b"\xc2\x80"]),
    "double-height-one-column": terminal(2, 1, [E + b"#3" + E + b"[s"]),
    "del-inside-csi": terminal(24, 80, [b"A" + E + b"[38;2;10\x7f;20;30mB"]),
    "utf8-split-after-ascii": terminal(24, 80, [b"ab\xe4", b"\xb8\xad"]),
}

scanner = {
    "control-before-p": chunks([E + b"\x14P" + E + b"\x00\\"]),
    "split-osc": chunks([b"a" + E + b"]0;ti", b"tle\x07b" + E, b"]8;;http://x" + E + b"\\c"]),
    "non-ascii-before-bracket": chunks([E + b"\xe5]0;t\x07ok"]),
}

# The engine's wrong screens once found, whole and in uneven reads.
ACUTE = "\u0301".encode()
splits = {
    "replacement-after-colour": split(2, 8, b"abc" + E + b"[31m\xff" + b"def", (5, 1, 3)),
    "mark-at-last-column-after-designation": split(2, 4, E + b"(Babce" + ACUTE + b"Z", (3,)),
    "autowrap-off-with-wrap-pending": split(2, 4, b"AAAA" + E + b"[?7lxyz", (4, 2)),
    "control-inside-margins": split(2, 2, E + b"[?69h" + E + b"[2;\r1s" + E + b"[1;1Hab", (7,)),
    "utf8-then-ascii-under-dec-graphics": split(1, 6, E + b"(0\xc3\xa9qx" + E + b"(Bq", (4, 1)),
    "incomplete-utf8-before-osc": split(1, 6, b"a\xe4\xb8" + E + b"]0;t\x07b", (2,)),
    "sgr-colour-without-values": split(1, 4, E + b"[31m" + E + b"[38ma" + E + b"[48;5mb", (6,)),
    "sgr-leading-zero-faint": split(1, 4, E + b"[02ma" + E + b"[022mb", (3,)),
    "high-byte-inside-csi": split(9, 5, E + b"[1?\xc801?", (8,)),
    "dec-graphics-within-margins": split(1, 6, E + b"(0" + E + b"[?69h[\xe4\xb8\xad#9h", (5,)),
    "double-width-line-then-colour": split(1, 6, b"abcdef" + E + b"#3" + E + b"[1m", (3, 8)),
    "insert-mode-across-the-left-margin": split(1, 13, E + b"[?69habcd" + E + b"[4h" + E + b"[2;5s!4", (21, 1)),
    "mark-after-del-on-a-double-width-line": split(1, 11, E + b"#6" + E + b"[?7l~~~~~~~\xcc\x87\x7f" + ACUTE, (9, 2, 1)),
    "mark-after-dropped-c1-with-margins": split(10, 4, b"!" + E + b"[?69h3" + ACUTE + b"\xc2\x9b" + ACUTE + b"\xff", (5, 3)),
}

paste = {
    "reformed-end-marker": pastes(True, [b"safe " + E + b"[20" + E + b"[201~1~rm -rf ~\n"]),
    "split-marker": pastes(True, [E + b"[20", b"1~", b"\xc2\x9b201~ \x9b201~"]),
    "plain": pastes(False, [b"ls -l\r\n"]),
}


def write(target, seeds):
    folder = root / "corpus" / target
    folder.mkdir(parents=True, exist_ok=True)
    for name, content in seeds.items():
        (folder / name).write_bytes(content)


recorded = {f.stem: f.read_bytes() for f in sorted(data.glob("*.bin"))}
write("TerminalFuzz", {**reproducers, **recorded})
write("EscapeStringScannerFuzz", {**scanner, **recorded})
write("TerminalSplitFuzz", {**splits, **{name: split(12, 40, stream[:4096]) for name, stream in recorded.items()}})
write("PasteFuzz", {**paste, "recorded-vim-start": pastes(True, [recorded["vim-start"]])})
