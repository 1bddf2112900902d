"""Fields of the program's comma-separated text outputs and the reals it
writes in them."""

from __future__ import annotations

import re

# An exponent field whose exponent has three digits drops the letter E:
# 1.2345E-119 is written '1.2345-119'.
_SHORT_EXPONENT = re.compile(r"^([+-]?(?:\d+\.?\d*|\.\d+))([+-]\d{3})$")
_INTEGER = re.compile(r"[+-]?\d+")


def written_real(text: str) -> float | None:
    """One real as the program writes it, or None for a field that is no
    number (a field of asterisks: a value too wide for its field)."""
    text = text.strip()
    match = _SHORT_EXPONENT.match(text)
    if match:
        return float(f"{match.group(1)}e{match.group(2)}")
    try:
        return float(text)
    except ValueError:
        return None


def split_fields(line: str) -> list[str]:
    """Comma-separated fields of an output line, blanks stripped."""
    return [field.strip() for field in line.rstrip("\n").split(",")]


def is_integer(text: str) -> bool:
    return _INTEGER.fullmatch(text.strip()) is not None
