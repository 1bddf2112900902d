"""Fits and densities of the Python module against the batch program's own
output for the demo series, and their independence of the worker count."""

import numpy as np
import pytest

import vprf

# Columns of a record line (after the five stamp fields): value k at k - 1.
# Values 4 and 5 are foF2 and hmF2 as read; the fit's are after the peak limits.
OUTPUT_VALUES = {"magnetic_latitude": 1, "longitude": 3, "Hs": 6, "tH": 7, "Hp": 8, "TEC": 9,
                 "misfit": 12, "ut": 13}
# Heights of values 14-30 of a record line: 100 to 900 km.
LINE_HEIGHTS = 50.0 + 50.0 * np.arange(1, 18)


def times_of(records):
    stamps = records[:, :5].astype(int)
    return np.array([f"{y:04d}-{m:02d}-{d:02d}T{h:02d}:{mi:02d}" for y, m, d, h, mi in stamps],
                    dtype="datetime64[m]")


def fit_records(models, records, **options):
    lat, lon, foF2, hmF2, _, tec, _ = records[:, 5:12].T
    return models.fit(times_of(records), lat, lon, foF2, hmF2, tec, **options)


def printed_lines(densities):
    return [f"{i + 1:5d},{h:12.5E},{n:12.5E}"
            for i, (h, n) in enumerate(zip(vprf.PRINTED_HEIGHTS, densities))]


def test_fit_equals_the_program_record_by_record(demo_models, demo_series):
    records, outputs = demo_series["records"], demo_series["outputs"]
    assert len(outputs) == len(records) > 200
    fit = fit_records(demo_models, records)
    for name, value in OUTPUT_VALUES.items():
        np.testing.assert_array_equal(getattr(fit, name), outputs[:, 4 + value], err_msg=name)
    # The peak limits: records inside them keep foF2 and hmF2.
    limited = fit.status % 100 != 0
    assert 0 < limited.sum() < len(records)
    np.testing.assert_array_equal(fit.foF2[~limited], records[~limited, 7])
    np.testing.assert_array_equal(fit.hmF2[~limited], records[~limited, 8])
    # The densities of the line, before formatting, are the fitted profile's.
    np.testing.assert_array_equal(fit.density(LINE_HEIGHTS), outputs[:, 4 + 14:])
    # The printed profile: the fitted profile where no peak limit applied;
    # the program draws it with foF2 and hmF2 as read.
    printed = fit.density(vprf.PRINTED_HEIGHTS)
    as_read = vprf.density(vprf.PRINTED_HEIGHTS, records[:, 7], records[:, 8], fit.Hs, fit.tH,
                           fit.Hp)
    for k in range(len(records)):
        assert demo_series["profiles"][k] == printed_lines(as_read[k])
        if not limited[k]:
            np.testing.assert_array_equal(printed[k], as_read[k])


def test_fit_details_follow_the_program(demo_models):
    # TEC below 0.7 is fitted as 0.7; seconds are dropped; a magnetic latitude
    # given is used, None takes it from the map; the results take the
    # broadcast shape.
    fit = demo_models.fit(["2017-03-15T12:30:00", "2017-03-15T12:30:59"], 50.0, 14.6, 7.2,
                          280.0, [0.3, 0.7])
    assert fit.Hs.shape == (2,)
    np.testing.assert_array_equal(fit.TEC, [0.7, 0.7])
    assert fit.Hs[0] == fit.Hs[1] and fit.ut[0] == 12.5
    mapped = fit.magnetic_latitude[0]
    given = demo_models.fit("2017-03-15T12:30", 50.0, 14.6, 7.2, 280.0, 15.0,
                            magnetic_latitude=[[mapped], [-100.0], [40.0]])
    assert given.Hs.shape == (3, 1)
    assert given.magnetic_latitude.ravel().tolist() == [mapped, mapped, 40.0]
    assert given.Hs[0, 0] == given.Hs[1, 0] != given.Hs[2, 0]


def test_one_worker_and_all_workers_agree(demo_models, demo_series):
    records = np.tile(demo_series["records"], (4, 1))
    one = fit_records(demo_models, records, workers=1)
    for workers in (None, 3):
        other = fit_records(demo_models, records, workers=workers)
        for name in OUTPUT_VALUES:
            np.testing.assert_array_equal(getattr(one, name), getattr(other, name))
        np.testing.assert_array_equal(one.status, other.status)


def test_config_values_change_the_fit(tmp_path, demo_models):
    args = ("2017-03-15T12:00", 50.0, 14.6, 7.2, 280.0, 15.0)
    ratio = vprf.load_models(vprf_demo(), {"bottomsideRatio": 3.0})
    assert ratio.config["bottomsideRatio"] == 3.0
    assert ratio.fit(*args).Hs != demo_models.fit(*args).Hs
    # A VPRF.INI gives its values; the defaults as a file give the defaults.
    from conftest import demo_config
    (tmp_path / "VPRF.INI").write_text(demo_config("series").replace(" 2.5 0.05 ", " 3.0 0.05 ", 1))
    from_file = vprf.load_models(vprf_demo(), tmp_path / "VPRF.INI")
    assert from_file.config == ratio.config
    assert from_file.fit(*args).Hs == ratio.fit(*args).Hs


def vprf_demo():
    from conftest import DEMO
    return DEMO


def test_density_free_function_matches_fit_density(demo_models):
    fit = demo_models.fit("2017-03-15T12:00", [50.0, 40.0], 14.6, 7.2, 280.0, 15.0)
    heights = np.array([85.0, 250.0, 280.0, 5000.0])
    direct = vprf.density(heights, fit.foF2, fit.hmF2, fit.Hs, fit.tH, fit.Hp)
    np.testing.assert_array_equal(direct, fit.density(heights))
    assert direct.shape == (2, 4)
    assert vprf.density(heights, 7.2, 280.0, 40.0, 800.0, 700.0).shape == (4,)
    peak = vprf.density([280.0], 7.2, 280.0, 40.0, 1e9, 700.0)
    assert peak[0] == pytest.approx(12400.0 * 7.2 ** 2, rel=1e-12)


def slab_records(count=200):
    """Records with a TEC from slab thicknesses of 200-450 km, independent of
    the model set."""
    rng = np.random.default_rng(22)
    foF2 = rng.uniform(2.5, 8.0, count)
    tec = 1.24e-3 * foF2 ** 2 * rng.uniform(200.0, 450.0, count)
    times = np.datetime64("2017-03-15T00:00") + rng.integers(0, 3 * 1440, count).astype("timedelta64[m]")
    return times, rng.uniform(-60.0, 70.0, count), rng.uniform(-180.0, 180.0, count), foF2, \
        rng.uniform(230.0, 330.0, count), tec


def test_solver_choice_and_signed_misfits(demo_models):
    records = slab_records()
    searched = demo_models.fit(*records)
    solved = demo_models.fit(*records, solver="root")
    root_models = vprf.load_models(vprf_demo(), solver="root")
    assert (demo_models.solver, root_models.solver) == ("search", "root")
    # The models' own solver, or the one named for the call; the search
    # settings do not change the root solver's fits.
    np.testing.assert_array_equal(root_models.fit(*records).Hs, solved.Hs)
    np.testing.assert_array_equal(root_models.fit(*records, solver="search").Hs, searched.Hs)
    no_rounds = vprf.load_models(vprf_demo(), {"searchRounds": 0, "searchStep": 1.0}, solver="root")
    np.testing.assert_array_equal(no_rounds.fit(*records).Hs, solved.Hs)
    for fit in (searched, solved):
        assert fit.converged.dtype == np.bool_ and fit.TEC_model.shape == fit.TEC.shape
        np.testing.assert_array_equal(fit.misfit, np.abs(fit.TEC_model - fit.TEC))
        inside = (fit.tH >= 85.0) & (fit.tH <= 20000.0) & (fit.Hp <= 20000.0)
        np.testing.assert_array_equal(fit.converged, (fit.misfit < 0.01) & inside)
    # The root solver holds every TEC; those not converged have Hp above the
    # profile's top.
    assert (solved.misfit < 0.01).all()
    np.testing.assert_array_equal(~solved.converged, solved.status_flags["outside_profile"])
    # The search ends short of many of these TECs, on either side.
    short = ~searched.converged
    assert 0.2 < short.mean() < 0.9
    assert (searched.TEC_model[short] < searched.TEC[short]).any()
    assert (searched.TEC_model[short] > searched.TEC[short]).any()


def test_root_solver_out_of_reach_and_bad_names(demo_models):
    fit = demo_models.fit("2017-03-15T12:00", 50.0, 14.6, 3.0, 280.0, [9000.0, 15.0], solver="root")
    # The first TEC lies beyond any Hs; the second is held, but with Hp above
    # the profile's 20000 km: neither converged.
    assert fit.converged.tolist() == [False, False]
    assert fit.TEC_model[0] < fit.TEC[0] and fit.Hs[0] == 999.0
    assert fit.misfit[1] < 0.01 and fit.Hp[1] > 20000.0 and fit.status_flags["outside_profile"][1]
    for bad in ("newton", "Root", ""):
        with pytest.raises(ValueError, match="'search' or 'root'"):
            vprf.load_models(vprf_demo(), solver=bad)
        with pytest.raises(ValueError, match="'search' or 'root'"):
            demo_models.fit("2017-03-15T12:00", 50.0, 14.6, 7.2, 280.0, 15.0, solver=bad)
    with pytest.raises(TypeError):
        vprf.load_models(vprf_demo(), solver=None)
    with pytest.raises(TypeError):
        demo_models.fit("2017-03-15T12:00", 50.0, 14.6, 7.2, 280.0, 15.0, solver=1)


def test_one_spelling_with_deprecated_aliases(demo_models):
    fit = demo_models.fit("2017-03-15T12:00", [50.0, 40.0, 30.0], 14.6, 7.2, 280.0, 15.0)
    for old, new in (("hs", "Hs"), ("hp", "Hp"), ("tec", "TEC"), ("tec_model", "TEC_model")):
        with pytest.warns(DeprecationWarning, match=f"Fit.{old} is deprecated; use Fit.{new}"):
            assert getattr(fit, old) is getattr(fit, new)
    with pytest.warns(DeprecationWarning, match="argument tec is deprecated"):
        old = demo_models.fit("2017-03-15T12:00", [50.0, 40.0, 30.0], 14.6, 7.2, 280.0, tec=15.0)
    np.testing.assert_array_equal(old.Hs, fit.Hs)
    with pytest.warns(DeprecationWarning, match="argument hs is deprecated"):
        by_old_names = vprf.density([300.0], fit.foF2, fit.hmF2, hs=fit.Hs, tH=fit.tH, hp=fit.Hp)
    np.testing.assert_array_equal(by_old_names, fit.density([300.0]))
    with pytest.raises(AttributeError):
        fit.nonexistent


def test_length_shape_and_density_of_one_height(demo_models):
    fit = demo_models.fit("2017-03-15T12:00", [[50.0], [40.0], [30.0]], [14.6, 20.0], 7.2, 280.0,
                          15.0)
    assert fit.shape == (3, 2) and len(fit) == 3
    assert fit.density(300.0).shape == (3, 2)
    np.testing.assert_array_equal(fit.density(300.0), fit.density([300.0])[..., 0])
    single = demo_models.fit("2017-03-15T12:00", 50.0, 14.6, 7.2, 280.0, 15.0)
    assert single.density(300.0).shape == ()
    with pytest.raises(TypeError, match="single record"):
        len(single)


def test_status_flags_decode_the_digits():
    codes = np.array([0, 1, 2, 10, 20, 21, 1000, 3012])
    flags = vprf.status_flags(codes)
    assert set(flags) == set(vprf.STATUS_FLAGS)
    on = {name: np.flatnonzero(values).tolist() for name, values in flags.items()}
    assert on == {"foF2_raised": [1, 5], "foF2_lowered": [2, 7], "hmF2_raised": [3, 7],
                  "hmF2_lowered": [4, 5], "model_inputs_outside": [6, 7]}


def test_fit_flags_and_converged_within_the_profile(demo_models):
    """Each limit or fallback a record meets sets its flag (Fit.flags, by
    name in status_flags); converged needs the profile's tH and Hp within
    its heights, so a record solved with Hp above 20000 km is not."""
    cases = [  # time, foF2, hmF2, TEC, solver: flags set
        ("2017-03-15T12:00", 7.2, 280.0, 15.0, "search", set()),
        ("2017-03-15T12:00", 0.5, 280.0, 15.0, "search", {"foF2_limited"}),
        ("2017-03-15T12:00", 7.2, 60.0, 15.0, "search", {"hmF2_limited"}),
        ("2017-03-15T12:00", 7.2, 280.0, 0.2, "search", {"TEC_limited"}),
        ("2017-03-15T12:00", 3.0, 280.0, 9000.0, "root", {"Hs_at_solver_limit", "outside_profile"}),
    ]
    for time, foF2, hmF2, tec, solver, expected in cases:
        fit = demo_models.fit(time, 50.0, 14.6, foF2, hmF2, tec, solver=solver)
        assert fit.flags.dtype == np.uint32
        named = fit.status_flags
        on = {name for name in vprf.FIT_FLAGS if named[name]}
        assert on == expected, (foF2, hmF2, tec, solver)
    # A January 2020 morning outside the bundled indices: solved to the TEC,
    # but Hp lies far above the profile's 20000 km top.
    with pytest.warns(vprf.IndexWarning):
        fit = demo_models.fit("2020-01-08T06:00", 35.0, 22.0, 3.0, 294.26, 5.88, solver="root")
    assert fit.misfit < 0.01 and fit.Hp > 20000.0
    assert not fit.converged
    assert fit.status_flags["outside_profile"] and fit.indices_missing


def test_fit_flags_decode_any_numbers_and_refuse_others():
    bits = {name: bit for name, (bit, _) in vprf.FIT_FLAGS.items()}
    assert bits["foF2_limited"] == 1 and bits["outside_profile"] == 1024
    values = np.array([0, bits["Hp_limited"] | bits["plasma_fallback"]])
    for given in (values, values.astype(np.float64), values.astype(np.int64)):
        decoded = vprf.fit_flags(given)
        assert {name for name, on in decoded.items() if on[1]} == {"Hp_limited", "plasma_fallback"}
        assert not any(on[0] for on in decoded.values())
    with pytest.raises(ValueError, match="whole numbers"):
        vprf.fit_flags([0.5])
    with pytest.raises(TypeError, match="numbers"):
        vprf.fit_flags(["a"])

