#!/usr/bin/env python3
"""Compares the moves of LinuxCNC's interpreter with those of our reader.

    compare.py NAME RS274_OUTPUT TRACE_OUTPUT

RS274_OUTPUT is what `rs274 -g` printed for the file (its canonical calls),
TRACE_OUTPUT what gcode_trace printed for the same file. Every
STRAIGHT_TRAVERSE, STRAIGHT_FEED and ARC_FEED is matched, in order, with the
reader's RAPID, LINE and ARC: same count and kinds, the same end points, arc
centres, planes, directions and turns, and the same feed rates. Between the
moves, the dwells (DWELL) must be the same, and so must the changes of the
spindle's turning (rs274's START_SPINDLE_* and STOP_SPINDLE_TURNING that
change it) and the program stops (PROGRAM_STOP) of canned cycles.

rs274 prints its numbers with a fixed number of decimals (4) in the program's
units at the time of the call (USE_LENGTH_UNITS tells which). A printed value
v with d decimals stands for anything within half its last digit, so a value
of ours agrees when it lies within 0.5 * 10^-d of v, converted to mm, plus
1e-6 mm. With 4 decimals that is 5.01e-5 mm for a value printed in mm and
1.271e-3 mm for one printed in inches: the check can't be finer than what
rs274 shows.

Feed rates: SET_FEED_RATE takes effect in the units in force when it is
called (a G20 on the same line comes after it), so its value is converted
with those units and kept in mm/min. Under inverse time (G93, which rs274
reports only in the comment "interpreter: feed mode set to inverse time")
rs274 turns each move's F into an ordinary feed, F times the move's length;
the reader keeps F (1/min), so ours is compared as F times the length of
our own move.

On success prints the number of moves compared; on a mismatch prints what
differs, both lines and the reader's warnings, and exits 1.
"""

import math
import re
import sys

CALL = re.compile(r"^\s*(\d+)\s+N\S*\s+([A-Z_0-9]+)\((.*)\)\s*$")
UNITS = {"CANON_UNITS_MM": 1.0, "CANON_UNITS_INCHES": 25.4, "CANON_UNITS_CM": 10.0}
# The canonical plane, our name for it, and the axes (0 x, 1 y, 2 z) of
# ARC_FEED's first and second coordinates and of its axis end point.
PLANES = {
    "CANON_PLANE_XY": ("xy", 0, 1, 2),
    "CANON_PLANE_XZ": ("zx", 2, 0, 1),
    "CANON_PLANE_YZ": ("yz", 1, 2, 0),
}
AXES = "xyz"


class Mismatch(Exception):
    pass


class Value:
    """A number as rs274 printed it, with what it may stand for, in mm."""

    def __init__(self, text, factor):
        self.text = text.strip()
        number = float(self.text)
        decimals = len(self.text.split(".")[1]) if "." in self.text else 0
        self.mm = number * factor
        self.tolerance = 0.5 * 10.0 ** -decimals * factor + 1e-6


class OracleMove:
    def __init__(self, kind, line, end, feed, plane=None, centre=None, rotation=None):
        self.kind = kind      # RAPID, LINE or ARC
        self.line = line      # the line rs274 printed
        self.end = end        # three Values
        self.feed = feed      # Value in mm/min, or ("inverse", Value) under G93
        self.plane = plane    # (name, first axis, second axis, normal axis)
        self.centre = centre  # {axis: Value} for the plane's two axes
        self.rotation = rotation


SPINDLE_CALLS = {"START_SPINDLE_CLOCKWISE": "cw", "START_SPINDLE_COUNTERCLOCKWISE": "ccw",
                 "STOP_SPINDLE_TURNING": "off"}


class Events:
    """Dwells, changes of the spindle's turning and program stops, each with
    the count of moves before it."""

    def __init__(self):
        self.items = []
        self.spindle = "off"

    def dwell(self, moves, seconds):
        self.items.append((moves, "DWELL", seconds))

    def turn(self, moves, direction):
        if direction != self.spindle:
            self.spindle = direction
            self.items.append((moves, "SPINDLE", direction))

    def pause(self, moves):
        self.items.append((moves, "PAUSE", None))


def read_oracle(path):
    moves = []
    events = Events()
    factor = 1.0
    plane = PLANES["CANON_PLANE_XY"]
    feed = Value("0", 1.0)
    inverse_time = False
    with open(path, encoding="utf-8", errors="replace") as f:
        for raw in f:
            line = raw.rstrip("\n")
            match = CALL.match(line)
            if not match:
                continue
            name, args = match.group(2), match.group(3)
            if name == "USE_LENGTH_UNITS":
                if args not in UNITS:
                    raise Mismatch(f"rs274 uses units this check doesn't know: {line.strip()}")
                factor = UNITS[args]
            elif name == "SELECT_PLANE":
                if args not in PLANES:
                    raise Mismatch(f"rs274 selects a plane the reader doesn't have: {line.strip()}")
                plane = PLANES[args]
            elif name == "COMMENT" and args.startswith('"interpreter: feed mode set to'):
                inverse_time = "inverse time" in args
            elif name == "SET_FEED_RATE":
                feed = Value(args, factor)
            elif name == "DWELL":
                events.dwell(len(moves), Value(args, 1.0))
            elif name in SPINDLE_CALLS:
                events.turn(len(moves), SPINDLE_CALLS[name])
            elif name in ("PROGRAM_STOP", "OPTIONAL_PROGRAM_STOP"):
                events.pause(len(moves))
            elif name in ("STRAIGHT_TRAVERSE", "STRAIGHT_FEED"):
                values = args.split(",")
                end = [Value(v, factor) for v in values[:3]]
                kind = "RAPID" if name == "STRAIGHT_TRAVERSE" else "LINE"
                moves.append(OracleMove(kind, line, end, ("inverse", feed) if inverse_time else feed))
            elif name == "ARC_FEED":
                values = args.split(",")
                _, first, second, normal = plane
                end = [None, None, None]
                end[first] = Value(values[0], factor)
                end[second] = Value(values[1], factor)
                end[normal] = Value(values[5], factor)
                centre = {first: Value(values[2], factor), second: Value(values[3], factor)}
                moves.append(OracleMove("ARC", line, end, ("inverse", feed) if inverse_time else feed,
                                        plane, centre, int(values[4])))
    return moves, events


class ReaderMove:
    def __init__(self, line):
        self.line = line
        fields = line.split()
        self.kind = fields[0]
        numbers = fields[3:]
        if self.kind == "RAPID":
            self.end = [float(v) for v in numbers[:3]]
            self.feed = None
        elif self.kind == "LINE":
            self.end = [float(v) for v in numbers[:3]]
            self.feed = float(numbers[3])
        else:  # ARC piece line plane cw|ccw turns x y z cx cy cz feed
            self.plane = numbers[0]
            self.clockwise = numbers[1] == "cw"
            self.turns = int(numbers[2])
            self.end = [float(v) for v in numbers[3:6]]
            self.centre = [float(v) for v in numbers[6:9]]
            self.feed = float(numbers[9])


def read_trace(path):
    moves, warnings = [], []
    events = Events()
    with open(path, encoding="utf-8", errors="replace") as f:
        for raw in f:
            line = raw.rstrip("\n")
            fields = line.split()
            kind = fields[0] if fields else ""
            if kind in ("RAPID", "LINE", "ARC"):
                moves.append(ReaderMove(line))
            elif kind == "DWELL":
                events.dwell(len(moves), float(fields[3]))
            elif kind == "SPINDLE":
                events.turn(len(moves), fields[3])
            elif kind == "PAUSE":
                events.pause(len(moves))
            elif kind == "WARN":
                warnings.append(line)
    return moves, warnings, events


def compare_events(oracle, ours):
    for o, m in zip(oracle.items, ours.items):
        where = f"after move {o[0]}"
        if o[:2] != m[:2]:
            raise Mismatch(f"rs274 has a {o[1]} {where}, the reader a {m[1]} after move {m[0]}")
        if o[1] == "DWELL":
            within(f"dwell {where}", m[2], o[2], "s")
        elif o[2] != m[2]:
            raise Mismatch(f"spindle {where}: rs274 {o[2]}, reader {m[2]}")
    if len(oracle.items) != len(ours.items):
        longer = oracle.items if len(oracle.items) > len(ours.items) else ours.items
        first = longer[min(len(oracle.items), len(ours.items))]
        raise Mismatch(f"rs274 has {len(oracle.items)} dwells, spindle changes and stops, the reader "
                       f"{len(ours.items)}; the first extra: {first[1]} after move {first[0]}")


def arc_length(start, move, first, second, normal):
    """The length of the reader's arc, helix and extra turns included."""
    a0 = math.atan2(start[second] - move.centre[second], start[first] - move.centre[first])
    a1 = math.atan2(move.end[second] - move.centre[second], move.end[first] - move.centre[first])
    sweep = a0 - a1 if move.clockwise else a1 - a0
    while sweep <= 1e-12:
        sweep += 2 * math.pi
    sweep += 2 * math.pi * move.turns
    radius = math.hypot(start[first] - move.centre[first], start[second] - move.centre[second])
    return math.hypot(radius * sweep, move.end[normal] - start[normal])


def within(what, ours, value, unit="mm"):
    if abs(ours - value.mm) > value.tolerance:
        raise Mismatch(f"{what}: rs274 {value.text} (= {value.mm:.9f} {unit}), reader {ours:.9f} {unit}, "
                       f"allowed difference {value.tolerance:.3g} {unit}")


def compare_move(oracle, ours, start):
    if oracle.kind != ours.kind:
        raise Mismatch(f"rs274 has a {oracle.kind}, the reader a {ours.kind}")
    for axis in range(3):
        within(f"end {AXES[axis]}", ours.end[axis], oracle.end[axis])
    length = math.dist(start, ours.end)
    if oracle.kind == "ARC":
        name, first, second, normal = oracle.plane
        if ours.plane != name:
            raise Mismatch(f"plane: rs274 {name}, reader {ours.plane}")
        if ours.clockwise != (oracle.rotation < 0):
            raise Mismatch(f"direction: rs274 rotation {oracle.rotation}, reader "
                           f"{'cw' if ours.clockwise else 'ccw'}")
        if ours.turns != abs(oracle.rotation) - 1:
            raise Mismatch(f"turns: rs274 rotation {oracle.rotation}, reader {ours.turns} extra")
        for axis in (first, second):
            within(f"centre {AXES[axis]}", ours.centre[axis], oracle.centre[axis])
        # Along the plane's normal the reader's centre is the arc's start.
        if abs(ours.centre[normal] - start[normal]) > 1e-9:
            raise Mismatch(f"centre {AXES[normal]} (along the normal): reader {ours.centre[normal]:.9f}, "
                           f"the arc starts at {start[normal]:.9f}")
        length = arc_length(start, ours, first, second, normal)
    if oracle.kind == "RAPID":
        return
    if isinstance(oracle.feed, tuple):
        within("feed (inverse time: F times the length)", ours.feed * length, oracle.feed[1], "mm/min")
    else:
        within("feed", ours.feed, oracle.feed, "mm/min")


# rs274 stops at a closing '%' without a word; the reader reads no further either, and says so.
STOPPED_AT_PERCENT = "the program ended at the closing '%'"


def check_warnings(warnings, refused_line):
    """Without a refusal the reader may only say that it stopped where rs274
    stopped; with one, it must warn once, on the refused line."""
    if refused_line is None:
        if any(STOPPED_AT_PERCENT not in w for w in warnings):
            raise Mismatch("the reader warned where rs274 read on")
        return
    lines = [int(w.split()[2]) for w in warnings]
    if lines != [refused_line]:
        raise Mismatch(f"rs274 refused line {refused_line}; the reader warned on lines {lines or 'none'}")


def main():
    args = sys.argv[1:]
    refused_line = None
    if args and args[0].startswith("--refused="):
        refused_line = int(args.pop(0).split("=", 1)[1])
    if len(args) != 3:
        sys.exit("usage: compare.py [--refused=LINE] NAME RS274_OUTPUT TRACE_OUTPUT")
    name, oracle_path, trace_path = args
    ours, warnings, our_events = read_trace(trace_path)
    try:
        oracle, oracle_events = read_oracle(oracle_path)
        position = [0.0, 0.0, 0.0]
        for index, (o, m) in enumerate(zip(oracle, ours), start=1):
            try:
                compare_move(o, m, position)
            except Mismatch as why:
                raise Mismatch(f"move {index} differs: {why}\n  rs274:  {o.line.strip()}\n  reader: {m.line}")
            position = m.end
        if len(oracle) != len(ours):
            extra = (f"  first extra rs274 move:  {oracle[len(ours)].line.strip()}" if len(oracle) > len(ours)
                     else f"  first extra reader move: {ours[len(oracle)].line}")
            raise Mismatch(f"rs274 made {len(oracle)} moves, the reader {len(ours)}\n{extra}")
        compare_events(oracle_events, our_events)
        check_warnings(warnings, refused_line)
        if not oracle:
            raise Mismatch("rs274 made no move at all")
    except Mismatch as why:
        print(f"{name}: {why}", file=sys.stderr)
        for w in warnings[:20]:
            print(f"  reader: {w}", file=sys.stderr)
        return 1
    print(len(oracle))
    return 0


if __name__ == "__main__":
    sys.exit(main())
