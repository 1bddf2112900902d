#!/usr/bin/env python3
"""Writes the bundled SYNTHETIC model data set of vprf and prints its ranges.

The six files are stand-ins made up for demonstrations and tests. They have
the layouts the program reads and physically plausible values, so that
topside fits on realistic station records converge, but they are NOT
coefficients fitted to ionospheric observations. Do not use them for
science.

Usage: tools/make_model_data.py [output directory]   (default: demo/)

The output is deterministic: the same script writes byte-identical files
(plain Python, no third-party modules, a fixed-seed integer generator).

Files and what they hold
------------------------
VPRF.SFK  activity indices 2017-01-01 .. 2019-12-31, one record per day:
          year month day, eight three-hour values (00-03 UT first) and the
          daily value, all in tenths. Daily values 650-900 (a solar-minimum
          flux index falling slowly over the three years, with a 27-day
          rotation and day-to-day noise); three-hour values 0-60 in steps of
          a third (quiet days with occasional disturbed spells).
VPRF.CF4  ScaleHeightModel, five-input tensor expansion of the modelled
          topside scale height Hs0 (km), about 32-42 km for realistic inputs
          (the fit starts at 2.5 Hs0, 80-104 km), a little larger by day and
          with activity. Inputs and bases:
            season 0..12 months      Fourier, all terms, n 3
            local time 0..24 h       Fourier, all terms, n 5
            magnetic latitude +-90   Chebyshev, even terms, n 3
            daily index 0..300       powers, all terms, n 2
            three-hour index 0..100  powers, all terms, n 2
VPRF.CF5  TransitionModel, same inputs, ratio r = Hs / tH about 0.12 by day
          (tH about 800 km) to 0.15 at night, where 2.2 hmF2 sets tH:
            season                   Fourier, sines, n 2
            local time               Fourier, cosines about 14 LT, n 3
            magnetic latitude        powers, even terms, n 3
            daily index              Chebyshev, all terms, n 2
            three-hour index         powers, odd terms, n 2
VPRF.CF3  ThreeInputModel (season, local time, magnetic latitude), a small
          expansion with clampFlag set on axis 3, so the output-limits line
          is present. The program loads it and never evaluates it.
VPRF.LAT  dipole magnetic latitude (geomagnetic north pole 80.4 N, 72.6 W,
          close to the 2015 dipole) on a 37 x 19 grid, 10 degree spacing over
          -180..180 E and -90..90 N, in the "DSAA" grid layout (rows south to
          north, 25 values a line). Load it with dip conversion off.
VPRF.CF6  PlasmaModel, term-list expansion of the ratio R = Hp / Hs, 306
          terms over six inputs (season, local time, magnetic latitude,
          ln NT, and two inputs that the program feeds with 0), output
          through a logistic transform of order 3 onto 1..500 with a silent
          output clamp (close to a power law up to R of about 100). R is
          about 80-100 under the magnetic equator, where a vertical profile
          stays inside the plasmasphere up to 20000 km, falls across the
          plasmapause near 40 degrees to about 45 poleward of it, and falls
          with the density NT at the transition height as NT^-0.7 under
          the equator and NT^-0.3 at 70 degrees.
          Its declared index-sum limit equals the largest index sum, so the
          load status is 0.

What the profiles look like
---------------------------
The models are shaped so that the program's own fits of realistic records
(tests/model/bundled_set_physics_test.cpp) give the magnitudes observed in
the ionosphere and plasmasphere: a density of 0.5-3000 per cm3 at 20000 km
(10^2-10^3 inside the plasmasphere near the equatorial plane, 1-10 beyond
the plasmapause, which a vertical profile over a mid-latitude station
reaches at that height), 5-70 % of the content above 1000 km, more at night
(30-60 %) than by day (10-20 %), transition heights of 450-2000 km and
topside scale heights of 30-120 km.

Every basis family (powers, Chebyshev, Fourier) and every term selection
(mode 1 all, 2 even/cosines, 3 odd/sines) occurs in the set. The axis
ranges cover the inputs the profilers form from real records, so normal
records are not clamped.

The ranges printed at the end come from evaluating the models as written to
the files, with the evaluation rules of the program (basis recurrences,
normalisation, summation order, output transform).
"""

import math
import os
import sys

TWO_PI = 2.0 * math.pi


# ----------------------------------------------------------------------------
# Deterministic pseudo-random numbers (64-bit linear congruential generator).

class Lcg:
    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFFFFFFFFFF

    def uniform(self):
        """A number in [0, 1) from the top 53 bits of the next state."""
        self.state = (6364136223846793005 * self.state + 1442695040888963407) & 0xFFFFFFFFFFFFFFFF
        return (self.state >> 11) / float(1 << 53)

    def symmetric(self):
        """A number in [-1, 1)."""
        return 2.0 * self.uniform() - 1.0


def rounded(value, digits=6):
    """The value rounded to `digits` significant digits, as written to the file."""
    return float("%.*g" % (digits, value))


def number_text(value):
    """Integral values without a decimal point, others in shortest round-trip form."""
    if float(value).is_integer() and abs(value) < 1e15:
        return str(int(value))
    return repr(float(value))


# ----------------------------------------------------------------------------
# Model evaluation, with the program's rules.

def fill_basis(x, n, kind, mode):
    """Basis values 1..n (returned 0-based) of one axis at the normalised x."""
    v = [0.0] * (2 * max(n, 1) + 3)
    v[1] = 1.0
    if kind not in (2, 3):
        if mode in (2, 3):
            x2 = x * x
            v[2] = x2 if mode == 2 else x
            for k in range(2, n):
                v[k + 1] = v[k] * x2
        else:
            for k in range(2, n + 1):
                v[k] = v[k - 1] * x
        return v[1:n + 1]
    h = n if mode < 2 else 2 * n
    if kind == 2:
        v[2] = x
        for k in range(3, h + 1):
            v[k] = v[k - 1] * (x + x) - v[k - 2]
    else:
        s, c = math.sin(x), math.cos(x)
        v[2], v[3] = s, c
        k = 4
        while k <= h:
            v[k] = v[k - 2] * c + v[k - 1] * s
            v[k + 1] = v[k - 1] * c - v[k - 2] * s
            k += 2
    if mode == 3:
        for j in range(2, n + 1):
            v[j] = v[2 * j - 2]
    elif mode != 1:
        for j in range(2, n + 1):
            v[j] = v[2 * j - 1]
    return v[1:n + 1]


def normalise(x, axis):
    """(normalised value, clamp count) of one input on its axis."""
    lo, hi, a, b = axis["range"]
    count = 0
    if x < lo:
        x, count = lo, count + 1
    if x > hi:
        x, count = hi, count + 1
    return (x - lo) / (hi - lo) * (b - a) + a, count


def axis_basis(axis, x):
    u, count = normalise(x, axis)
    kind, mode, n = axis["basis"]
    return fill_basis(u, n, kind, mode), count


def evaluate_tensor(model, inputs):
    """Value and clamp count of a tensor model (any number of axes, i1 fastest)."""
    bases, clamps = [], 0
    for axis, x in zip(model["axes"], inputs):
        values, count = axis_basis(axis, x)
        bases.append(values)
        clamps += count
    total = 0.0
    for index, c in model["coefficients"]:
        product = bases[-1][index[-1] - 1]
        for d in range(len(index) - 2, -1, -1):
            product = bases[d][index[d] - 1] * product
        total += c * product
    return total, clamps


def evaluate_terms(model, inputs):
    """Value, clamp count and the model-space value v of the term model."""
    bases, clamps = [], 0
    for axis, x in zip(model["axes"], inputs):
        values, count = axis_basis(axis, x)
        bases.append(values)
        clamps += count
    v = 0.0
    for index, c in model["terms"]:
        product = bases[5][index[5] - 1]
        for d in range(4, -1, -1):
            product = bases[d][index[d] - 1] * product
        v += product * c
    raw = v
    lo, hi, a, b = model["output"]["range"]
    kind, mode, _ = model["output"]["basis"]
    if mode != 0:
        penalty = 0
        if v < a:
            v, penalty = a, 10
        if v > b:
            v, penalty = b, penalty + 20
        if mode > 0:
            clamps += penalty
    if kind == 0:
        value = (v - a) / (b - a) * (hi - lo) + lo
    elif kind < 0:
        value = lo * (hi / lo) ** ((v - a) / (b - a))
    else:
        p = 10.0 ** kind
        d = (hi - lo) / (p - 1.0)
        q = 10.0 ** v
        value = (lo - d + (hi + d) * q) / (1.0 + q)
    return value, clamps, raw


# ----------------------------------------------------------------------------
# Tensor coefficient sets. Coefficients not listed are 0.

def tensor_coefficients(counts, listed):
    """All coefficients in packed order (first index fastest)."""
    packed = []

    def walk(prefix, d):
        if d < 0:
            index = tuple(prefix)
            packed.append((index, rounded(listed.get(index, 0.0))))
            return
        for i in range(1, counts[d] + 1):
            prefix[d] = i
            walk(prefix, d - 1)

    walk([1] * len(counts), len(counts) - 1)
    return packed


def axis(lo, hi, a, b, kind, mode, n, note, clamp_flag=None):
    return {"range": (lo, hi, a, b), "basis": (kind, mode, n), "note": note,
            "clamp": clamp_flag}


LT_PEAK = 14.0  # hours: the daytime maximum of the scale height


def scale_height_model():
    axes = [
        axis(0, 12, 0, TWO_PI, 3, 1, 3, "season (months) -> radians; SYNTHETIC stand-in model"),
        axis(0, 24, 0, TWO_PI, 3, 1, 5, "local time (hours) -> radians"),
        axis(-90, 90, -1, 1, 2, 2, 3, "magnetic latitude (degrees)"),
        axis(0, 300, 0, 1, 1, 1, 2, "daily index"),
        axis(0, 100, 0, 1, 1, 1, 2, "three-hour index"),
    ]
    phase = TWO_PI * LT_PEAK / 24.0
    c = {
        (1, 1, 1, 1, 1): 33.5,
        # season: a little thicker in northern summer
        (2, 1, 1, 1, 1): 0.6, (3, 1, 1, 1, 1): -0.4,
        # local time: 2 km diurnal wave peaking at 14 LT, 0.4 km semidiurnal
        (1, 2, 1, 1, 1): 2.0 * math.sin(phase), (1, 3, 1, 1, 1): 2.0 * math.cos(phase),
        (1, 5, 1, 1, 1): 0.4,
        # magnetic latitude: a little larger towards the poles
        (1, 1, 2, 1, 1): 0.5, (1, 1, 3, 1, 1): 0.2,
        # diurnal amplitude growing with latitude
        (1, 3, 2, 1, 1): 0.3,
        # activity heats the topside: daily index (x = F/300), three-hour index (x = K/100)
        (1, 1, 1, 2, 1): 6.0, (1, 1, 1, 1, 2): 15.0,
    }
    counts = [a["basis"][2] for a in axes]
    return {"axes": axes, "coefficients": tensor_coefficients(counts, c)}


def transition_model():
    axes = [
        axis(0, 12, 0, TWO_PI, 3, 3, 2, "season (months) -> radians; SYNTHETIC stand-in model"),
        axis(0, 24, -TWO_PI * LT_PEAK / 24.0, TWO_PI * (1.0 - LT_PEAK / 24.0), 3, 2, 3,
             "local time (hours) -> radians from 14 LT"),
        axis(-90, 90, -1, 1, 1, 2, 3, "magnetic latitude (degrees)"),
        axis(0, 300, -1, 1, 2, 1, 2, "daily index"),
        axis(0, 100, 0, 1, 1, 3, 2, "three-hour index"),
    ]
    c = {
        (1, 1, 1, 1, 1): 0.1285,
        (2, 1, 1, 1, 1): 0.002,
        # a higher transition (smaller r) by day
        (1, 2, 1, 1, 1): -0.0095, (1, 3, 1, 1, 1): 0.001,
        (1, 1, 2, 1, 1): 0.004, (1, 1, 3, 1, 1): -0.002,
        # higher activity lifts the transition
        (1, 1, 1, 2, 1): -0.005,
        (1, 1, 1, 1, 2): 0.01,
        (1, 2, 2, 1, 1): -0.002,
    }
    counts = [a["basis"][2] for a in axes]
    return {"axes": axes, "coefficients": tensor_coefficients(counts, c)}


def three_input_model():
    axes = [
        axis(0, 12, 0, TWO_PI, 3, 1, 3, "season (months) -> radians; SYNTHETIC stand-in model", 0),
        axis(0, 24, -1, 1, 2, 1, 3, "local time (hours)", 0),
        axis(-90, 90, -1, 1, 1, 3, 2, "magnetic latitude (degrees)", 1),
    ]
    c = {
        (1, 1, 1): 1.0, (2, 1, 1): 0.05, (3, 1, 1): -0.03,
        (1, 2, 1): 0.1, (1, 3, 1): -0.08, (1, 1, 2): 0.02, (2, 1, 2): 0.01,
    }
    counts = [a["basis"][2] for a in axes]
    return {"axes": axes, "limits": (0.5, 2.0), "coefficients": tensor_coefficients(counts, c)}


# ----------------------------------------------------------------------------
# Term model.

# Output row of the plasmasphere model: R = Hp/Hs through a logistic
# transform of order 3 from v in -3..3 onto R_LOW..R_HIGH. With R_LOW = 1 the
# transform is R = (0.5 + 500.5 Q)/(1 + Q), Q = 10^v: close to 500 Q, a
# power law in v, up to R of about 100, and saturating below 500.
R_LOW, R_HIGH, R_ORDER = 1.0, 500.0, 3
LN_NT_REFERENCE = 8.5  # ln NT of a typical profile (NT about 5000 per cm3)
# R falls as NT^NT_EXPONENT: -0.7 under the magnetic equator, -0.3 at 70
# degrees magnetic latitude (a term in T0 and one in T2 of latitude/90).
NT_EXPONENT_EQUATOR, NT_EXPONENT_70 = -0.7, -0.3


def logistic_inverse(value, lo, hi, order):
    """The model-space v that the logistic transform of the order maps onto value."""
    d = (hi - lo) / (10.0 ** order - 1.0)
    return math.log10((value - lo + d) / (hi + d - value))


def plasmasphere_ratio(magnetic_latitude):
    """R = Hp/Hs at the reference ln NT: about 80 under the magnetic equator,
    where a vertical profile stays inside the plasmasphere up to 20000 km
    (L about 4), falling across the plasmapause near 40 degrees to about 42
    poleward of it, where the profile reaches high L shells."""
    return 42.0 + 40.0 / (1.0 + math.exp((abs(magnetic_latitude) - 38.0) / 6.0))


def even_chebyshev_fit(function, count):
    """Least-squares coefficients of T0, T2, ..., T(2 count - 2) in x = latitude/90
    for the function of magnetic latitude, on a 1-degree grid."""
    rows, targets = [], []
    for degrees in range(0, 91):
        x = degrees / 90.0
        rows.append(fill_basis(x, count, 2, 2))
        targets.append(function(degrees))
    normal = [[sum(r[i] * r[j] for r in rows) for j in range(count)] for i in range(count)]
    right = [sum(r[i] * t for r, t in zip(rows, targets)) for i in range(count)]
    for k in range(count):  # Gaussian elimination; the matrix is well conditioned
        for i in range(k + 1, count):
            f = normal[i][k] / normal[k][k]
            for j in range(k, count):
                normal[i][j] -= f * normal[k][j]
            right[i] -= f * right[k]
    solution = [0.0] * count
    for k in range(count - 1, -1, -1):
        solution[k] = (right[k] - sum(normal[k][j] * solution[j]
                                      for j in range(k + 1, count))) / normal[k][k]
    return solution


def plasma_model():
    axes = [
        axis(0, 12, 0, TWO_PI, 3, 1, 3, "season (months) -> radians; SYNTHETIC stand-in model"),
        axis(0, 24, 0, TWO_PI, 3, 1, 5, "local time (hours) -> radians"),
        axis(-90, 90, -1, 1, 2, 2, 5, "magnetic latitude (degrees)"),
        axis(-4, 16, -1, 1, 2, 1, 4, "ln NT, NT the F2 density at tH (per cm3)"),
        axis(-1, 1, -1, 1, 1, 1, 2, "input 5 (the program passes 0)"),
        axis(-1, 1, -1, 1, 1, 3, 2, "input 6 (the program passes 0)"),
    ]
    # Model-space value v: the latitude profile of plasmasphere_ratio, then
    # R falling with NT: a denser transition gives a steeper upper layer,
    # which keeps the density at 20000 km within the observed magnitudes,
    # and keeps the upper layer's content rising with Hs although tH = Hs/r
    # (and with it the fall from the peak to the transition) rises faster, so
    # that the fit still finds the TEC. The fall is weaker poleward, where a
    # steep Hp(NT) would empty the profile at 20000 km and where the upper
    # layer holds less of the content. Then small season and local-time waves.
    latitude = even_chebyshev_fit(
        lambda degrees: logistic_inverse(plasmasphere_ratio(degrees), R_LOW, R_HIGH, R_ORDER), 5)
    ln_nt_axis = axes[3]["range"]
    u_reference = normalise(LN_NT_REFERENCE, {"range": ln_nt_axis})[0]
    # Exponent e(x) = e0 + e2 T2(x), x = latitude/90: T2 is -1 at the equator.
    t2_at_70 = 2.0 * (70.0 / 90.0) ** 2 - 1.0
    e2 = (NT_EXPONENT_70 - NT_EXPONENT_EQUATOR) / (t2_at_70 + 1.0)
    e0 = NT_EXPONENT_EQUATOR + e2
    # v per unit of the normalised ln NT (10 units of ln NT on the axis)
    per_unit = 0.5 * (ln_nt_axis[1] - ln_nt_axis[0]) / math.log(10.0)
    main = {(1, 1, k + 1, 1): c for k, c in enumerate(latitude)}
    main[(1, 1, 1, 1)] -= e0 * per_unit * u_reference
    main[(1, 1, 2, 1)] -= e2 * per_unit * u_reference
    main[(1, 1, 1, 2)] = e0 * per_unit
    main[(1, 1, 2, 2)] = e2 * per_unit
    main.update({
        (2, 1, 1, 1): 0.02, (3, 1, 1, 1): -0.015,             # season
        (1, 2, 1, 1): -0.03, (1, 3, 1, 1): -0.02,             # local time
        (1, 4, 1, 1): 0.005,
        (1, 1, 1, 3): -0.02,
    })
    random = Lcg(20170101)
    terms = []
    for i4 in range(1, 5):
        for i3 in range(1, 6):
            for i2 in range(1, 6):
                for i1 in range(1, 4):
                    key = (i1, i2, i3, i4)
                    texture = 0.004 * random.symmetric() / math.sqrt(i1 * i2 * i3 * i4)
                    terms.append(((i1, i2, i3, i4, 1, 1), rounded(main.get(key, 0.0) + texture)))
    # Terms on inputs 5 and 6, which vanish at the input 0 the program passes.
    for index in [(1, 1, 1, 1, 2, 1), (1, 1, 1, 1, 1, 2), (2, 1, 1, 1, 2, 1),
                  (1, 2, 1, 1, 1, 2), (1, 1, 2, 1, 2, 2), (1, 1, 1, 2, 2, 1)]:
        terms.append((index, rounded(0.05 * random.symmetric())))
    largest = max(sum(index) for index, _ in terms)
    output = {"range": (R_LOW, R_HIGH, -R_ORDER, R_ORDER), "basis": (R_ORDER, -1, largest),
              "note": "output: R = Hp/Hs, logistic order 3, silent clamp, index-sum limit"}
    return {"axes": axes, "output": output, "terms": terms}


# ----------------------------------------------------------------------------
# Latitude map and index table.

POLE_LATITUDE = 80.4
POLE_LONGITUDE = -72.6


def dipole_latitude(latitude, longitude):
    r = math.pi / 180.0
    s = (math.sin(latitude * r) * math.sin(POLE_LATITUDE * r)
         + math.cos(latitude * r) * math.cos(POLE_LATITUDE * r)
         * math.cos((longitude - POLE_LONGITUDE) * r))
    return math.asin(max(-1.0, min(1.0, s))) / r


def fixed(value, decimals):
    text = "%.*f" % (decimals, value)
    return text[1:] if text.startswith("-") and float(text) == 0.0 else text


def exponent_form(value):
    """Format E13.5: 0.ddddde+xx."""
    if value == 0.0:
        return "%13s" % "0.00000E+00"
    digits, exponent = ("%.4e" % abs(value)).split("e")
    mantissa = "0." + digits.replace(".", "")
    text = "%s%sE%+03d" % ("-" if value < 0 else "", mantissa, int(exponent) + 1)
    return "%13s" % text


def latitude_map_text():
    nx, ny = 37, 19
    x0, x1, y0, y1 = -180.0, 180.0, -90.0, 90.0
    rows = []
    for j in range(ny):
        y = y0 + j * (y1 - y0) / (ny - 1)
        rows.append([float(fixed(dipole_latitude(y, x0 + i * (x1 - x0) / (nx - 1)), 2))
                     for i in range(nx)])
    values = [v for row in rows for v in row]
    lines = ["DSAA", " %5d%5d" % (nx, ny), " %10.3f%10.3f" % (x0, x1), " %10.3f%10.3f" % (y0, y1),
             " " + exponent_form(min(values)) + exponent_form(max(values))]
    for row in rows:
        for start in range(0, nx, 25):
            lines.append(" " + "".join("%8s" % fixed(v, 2) for v in row[start:start + 25]))
    return "\n".join(lines) + "\n", rows


def index_table_text():
    random = Lcg(19001)
    lines = []
    day_number = 0
    month_lengths = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]
    disturbance = 0.0
    for year in (2017, 2018, 2019):
        for month in range(1, 13):
            for day in range(1, month_lengths[month - 1] + 1):
                years = day_number / 365.0
                daily = (800.0 - 35.0 * years
                         + 45.0 * math.sin(TWO_PI * day_number / 27.0)
                         + 25.0 * random.symmetric())
                daily = int(round(min(900.0, max(650.0, daily))))
                # Disturbed spells start at random and decay over a few days.
                if random.uniform() < 0.06:
                    disturbance = 2.0 + 3.5 * random.uniform()
                else:
                    disturbance *= 0.5
                three_hour = []
                for _ in range(8):
                    level = 1.0 + disturbance + 0.9 * random.symmetric()
                    thirds = int(round(3.0 * level))
                    thirds = min(18, max(0, thirds))
                    three_hour.append(int(round(thirds * 10.0 / 3.0)))
                lines.append("%d %2d %2d %s %4d" % (year, month, day,
                                                    " ".join("%2d" % v for v in three_hour), daily))
                day_number += 1
    records = list(lines)
    lines[0] += "  SYNTHETIC stand-in indices, tools/make_model_data.py"
    return "\n".join(lines) + "\n", records


# ----------------------------------------------------------------------------
# Writers.

def range_line(ax):
    return " ".join(number_text(v) for v in ax["range"])


def coefficient_lines(values, per_line=5):
    return [" ".join(number_text(v) for v in values[k:k + per_line])
            for k in range(0, len(values), per_line)]


def tensor_text(model):
    lines = ["%s  %s" % (range_line(a), a["note"]) for a in model["axes"]]
    lines += [" ".join(str(v) for v in a["basis"]) for a in model["axes"]]
    lines += coefficient_lines([c for _, c in model["coefficients"]])
    return "\n".join(lines) + "\n"


def three_input_text(model):
    lines = ["%s  %s" % (range_line(a), a["note"]) for a in model["axes"]]
    for a in model["axes"]:
        kind, mode, n = a["basis"]
        lines.append("%d %d %d %d" % (kind, mode, a["clamp"], n))
    lines.append("%s %s  output limits" % tuple(number_text(v) for v in model["limits"]))
    lines += coefficient_lines([c for _, c in model["coefficients"]])
    return "\n".join(lines) + "\n"


def term_text(model):
    rows = model["axes"] + [model["output"]]
    lines = ["%s  %s" % (range_line(a), a["note"]) for a in rows]
    lines += [" ".join(str(v) for v in a["basis"]) for a in rows]
    for t, (index, c) in enumerate(model["terms"], start=1):
        lines.append("%4d %s %s" % (t, " ".join(str(i) for i in index), number_text(c)))
    return "\n".join(lines) + "\n"


# ----------------------------------------------------------------------------
# Ranges.

def steps(lo, hi, step):
    count = int(round((hi - lo) / step))
    return [lo + k * step for k in range(count + 1)]


def tensor_range(model, grids):
    low, high, clamped = math.inf, -math.inf, 0
    prepared = []
    for ax, grid in zip(model["axes"], grids):
        prepared.append([axis_basis(ax, x) for x in grid])
    # Evaluate with precomputed bases: same products and order as evaluate_tensor.
    coefficients = model["coefficients"]

    def walk(chosen, d):
        nonlocal low, high, clamped
        if d == len(prepared):
            total = 0.0
            for index, c in coefficients:
                product = chosen[-1][0][index[-1] - 1]
                for k in range(len(index) - 2, -1, -1):
                    product = chosen[k][0][index[k] - 1] * product
                total += c * product
            low, high = min(low, total), max(high, total)
            clamped += sum(count for _, count in chosen)
            return
        for entry in prepared[d]:
            walk(chosen + [entry], d + 1)

    walk([], 0)
    return low, high, clamped


def term_range(model, grids):
    low, high = math.inf, -math.inf
    raw_low, raw_high = math.inf, -math.inf
    clamped = 0
    for season in grids[0]:
        for lt in grids[1]:
            for mlat in grids[2]:
                for ln_nt in grids[3]:
                    value, count, raw = evaluate_terms(model, [season, lt, mlat, ln_nt, 0.0, 0.0])
                    low, high = min(low, value), max(high, value)
                    raw_low, raw_high = min(raw_low, raw), max(raw_high, raw)
                    clamped += count
    return low, high, raw_low, raw_high, clamped


def print_ranges(cf4, cf5, cf3, cf6, map_rows, index_lines):
    season = steps(0, 12, 1)
    local_time = steps(0, 24, 2)
    latitude = steps(-90, 90, 10)
    realistic = [season, local_time, latitude, [65, 132.5, 200], [0, 3, 6]]
    full = [season, local_time, latitude, [0, 150, 300], [0, 50, 100]]

    lo, hi, c = tensor_range(cf4, realistic)
    print("CF4 Hs0 (km), daily index 65-200, three-hour 0-6: %.2f .. %.2f (clamped %d)" % (lo, hi, c))
    print("    start Hs = 2.5 Hs0 (km): %.2f .. %.2f" % (2.5 * lo, 2.5 * hi))
    lo, hi, c = tensor_range(cf4, full)
    print("CF4 Hs0 (km), whole index axes: %.2f .. %.2f (clamped %d)" % (lo, hi, c))
    lo, hi, c = tensor_range(cf5, realistic)
    print("CF5 r, daily index 65-200, three-hour 0-6: %.4f .. %.4f (clamped %d)" % (lo, hi, c))
    lo, hi, c = tensor_range(cf5, full)
    print("CF5 r, whole index axes: %.4f .. %.4f (clamped %d)" % (lo, hi, c))
    lo, hi, c = tensor_range(cf3, [season, local_time, latitude])
    print("CF3 value: %.4f .. %.4f (clamped %d), output limits %s .. %s"
          % (lo, hi, c, cf3["limits"][0], cf3["limits"][1]))
    for label, ln_nt in (("ln NT 6..11", steps(6, 11, 1)), ("ln NT -4..16", steps(-4, 16, 2))):
        lo, hi, raw_lo, raw_hi, c = term_range(cf6, [steps(0, 12, 2), local_time, latitude, ln_nt])
        print("CF6 R, %s: %.3f .. %.3f (v %.3f .. %.3f, clamped %d)"
              % (label, lo, hi, raw_lo, raw_hi, c))
    by_latitude = []
    for mlat in (0, 30, 45, 60, 70):
        lo, hi, _, _, _ = term_range(cf6, [steps(0, 12, 2), local_time, [mlat], [LN_NT_REFERENCE]])
        by_latitude.append("%d: %.0f-%.0f" % (mlat, lo, hi))
    print("CF6 R at ln NT %.1f by magnetic latitude: %s" % (LN_NT_REFERENCE, ", ".join(by_latitude)))
    print("CF6 terms: %d, largest index sum %d, declared limit %d"
          % (len(cf6["terms"]), max(sum(i) for i, _ in cf6["terms"]), cf6["output"]["basis"][2]))
    values = [v for row in map_rows for v in row]
    print("LAT magnetic latitude: %.2f .. %.2f over %d x %d nodes"
          % (min(values), max(values), len(map_rows[0]), len(map_rows)))
    daily = [int(line.split()[11]) for line in index_lines]
    three = [int(v) for line in index_lines for v in line.split()[3:11]]
    print("SFK %d records, daily %d .. %d, three-hour %d .. %d (tenths)"
          % (len(index_lines), min(daily), max(daily), min(three), max(three)))


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "demo")
    os.makedirs(out, exist_ok=True)

    cf4, cf5, cf3, cf6 = scale_height_model(), transition_model(), three_input_model(), plasma_model()
    lat_text, map_rows = latitude_map_text()
    sfk_text, index_lines = index_table_text()
    files = {
        "VPRF.SFK": sfk_text,
        "VPRF.CF4": tensor_text(cf4),
        "VPRF.CF5": tensor_text(cf5),
        "VPRF.CF3": three_input_text(cf3),
        "VPRF.LAT": lat_text,
        "VPRF.CF6": term_text(cf6),
    }
    for name, text in files.items():
        with open(os.path.join(out, name), "w", newline="\n") as f:
            f.write(text)
    print_ranges(cf4, cf5, cf3, cf6, map_rows, index_lines)


if __name__ == "__main__":
    main()
