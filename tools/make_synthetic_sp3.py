#!/usr/bin/env python3
"""Writes the demo's SP3-c orbit file: SYNTHETIC satellites, not real ones,
on circular orbits of 26560 km radius inclined 55 degrees (12 sidereal hours
per turn, as GPS), every 15 minutes over the demo's map epochs. It serves the
slant-TEC step of the demo only; its comment lines say so.
Usage: make_synthetic_sp3.py [OUT]  (default demo/sp3/synthetic.sp3)"""
import math
import pathlib
import sys

START = (2017, 3, 16, 11, 0)  # first epoch, GPS time
EPOCHS = 57                   # to 2017-03-17 01:00
STEP = 900                    # seconds
SATELLITES = ["G01", "G02", "G03", "G04", "G05", "G06", "G07", "G08"]


def position(number, seconds):
    """ECEF km of a synthetic satellite `seconds` after the first epoch."""
    turn = 2 * math.pi * seconds / 43082.0 + 0.9 * number
    node = 0.785 * number - 2 * math.pi * seconds / 86164.0
    inclination, radius = math.radians(55.0), 26560.0
    xo, yo = radius * math.cos(turn), radius * math.sin(turn)
    return (xo * math.cos(node) - yo * math.cos(inclination) * math.sin(node),
            xo * math.sin(node) + yo * math.cos(inclination) * math.cos(node),
            yo * math.sin(inclination))


def main():
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else \
        pathlib.Path(__file__).parents[1] / "demo" / "sp3" / "synthetic.sp3"
    year, month, day, hour, minute = START
    lines = [f"#cP{year:4d} {month:2d} {day:2d} {hour:2d} {minute:2d}  0.00000000 {EPOCHS:7d} ORBIT IGS14 "
             "CIR  SYN",
             "## 1940 385200.00000000   900.00000000 57828 0.4583333333333",
             f"+  {len(SATELLITES):3d}   " + "".join(SATELLITES).ljust(51, " ")]
    lines.append("++         " + "  5" * len(SATELLITES))
    lines.append("%c G  cc GPS ccc cccc cccc cccc cccc ccccc ccccc ccccc ccccc")
    lines.append("%c cc cc ccc ccc cccc cccc cccc cccc ccccc ccccc ccccc ccccc")
    lines.append("/* SYNTHETIC ORBITS OF THE VPRF DEMO - NOT REAL SATELLITES")
    lines.append("/* circular, radius 26560 km, inclination 55 deg, made by")
    lines.append("/* tools/make_synthetic_sp3.py")
    for e in range(EPOCHS):
        total = hour * 60 + minute + e * STEP // 60
        d, rest = divmod(total, 1440)
        lines.append(f"*  {year:4d} {month:2d} {day + d:2d} {rest // 60:2d} {rest % 60:2d}  0.00000000")
        for k, name in enumerate(SATELLITES):
            x, y, z = position(k + 1, e * STEP)
            lines.append(f"P{name}{x:14.6f}{y:14.6f}{z:14.6f}{999999.999999:14.6f}")
    lines.append("EOF")
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
