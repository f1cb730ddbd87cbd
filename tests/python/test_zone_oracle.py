"""Checks the engine's zone offsets and wall-time resolution against Python's zoneinfo.

The cases are computed here from zoneinfo and handed to the engine's unit-test binary, whose ZoneOracle test
reads them (VANTREL_ZONE_CASES) and compares its own answers. Running this file as a script rewrites the
table that the unit test uses when it runs on its own.
"""
import datetime as dt
import os
import pathlib
import subprocess
import sys
import zoneinfo

import pytest

REPO_ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD_DIR = pathlib.Path(os.environ.get("VANTREL_BUILD_DIR", REPO_ROOT / "build"))
CHECKED_IN = REPO_ROOT / "engine" / "tests" / "datatypes" / "zone_oracle_cases.tsv"

ZONES = [
    "Africa/Abidjan", "Africa/Cairo", "Africa/Casablanca", "America/Caracas", "America/Havana",
    "America/New_York", "America/Santiago", "America/Sao_Paulo", "America/St_Johns", "Antarctica/Troll",
    "Asia/Gaza", "Asia/Kathmandu", "Asia/Kolkata", "Asia/Tehran", "Australia/Lord_Howe", "Australia/Sydney",
    "Europe/Dublin", "Europe/London", "Europe/Moscow", "Europe/Oslo", "Pacific/Apia", "Pacific/Chatham",
    "Pacific/Kiritimati", "US/Pacific", "UTC", "Zulu",
]
UTC = dt.timezone.utc
EPOCH = dt.datetime(1970, 1, 1, tzinfo=UTC)


def transitions(zone, start_year, end_year):
    """UTC instants (whole hours) just after each offset change between the two years."""
    found = []
    t = dt.datetime(start_year, 1, 1, tzinfo=UTC)
    end = dt.datetime(end_year, 1, 1, tzinfo=UTC)
    step = dt.timedelta(hours=6)
    previous = t.astimezone(zone).utcoffset()
    while t < end:
        nxt = t + step
        offset = nxt.astimezone(zone).utcoffset()
        if offset != previous:
            lo, hi = t, nxt
            while hi - lo > dt.timedelta(minutes=1):
                mid = lo + (hi - lo) / 2
                if mid.astimezone(zone).utcoffset() == previous:
                    lo = mid
                else:
                    hi = mid
            found.append((hi, previous, offset))
            previous = offset
        t = nxt
    return found


def generate_cases():
    lines = []
    for name in ZONES:
        zone = zoneinfo.ZoneInfo(name)
        instants = [EPOCH + dt.timedelta(days=97 * k, hours=k % 24) for k in range(0, 250)]
        for when, before, after in transitions(zone, 1995, 2031):
            instants += [when - dt.timedelta(minutes=30), when + dt.timedelta(minutes=30)]
            # Wall times inside the change: a gap when clocks go forward, a repeated span when they go back.
            middle = (when + (before + after) / 2).replace(tzinfo=None, second=0, microsecond=0)
            for wall in (middle, middle - dt.timedelta(hours=3), middle + dt.timedelta(hours=3)):
                utc = wall.replace(tzinfo=zone, fold=0).astimezone(UTC)
                seconds = int((utc - EPOCH).total_seconds())
                offset = int(utc.astimezone(zone).utcoffset().total_seconds())
                lines.append(f"{name}\twall\t{wall.isoformat()}\t{seconds} {offset}")
        for when in instants:
            seconds = int((when - EPOCH).total_seconds())
            offset = int(when.astimezone(zone).utcoffset().total_seconds())
            lines.append(f"{name}\tutc\t{seconds}\t{offset}")
    return "\n".join(lines) + "\n"


def test_engine_agrees_with_zoneinfo(tmp_path):
    binary = BUILD_DIR / "engine" / "tessel_engine_tests"
    if not binary.exists():
        pytest.skip("the engine's unit-test binary is not built")
    cases = tmp_path / "zone_cases.tsv"
    cases.write_text(generate_cases())
    env = dict(os.environ, VANTREL_ZONE_CASES=str(cases))
    run = subprocess.run([str(binary), "--gtest_filter=ZoneOracle.*"], env=env, capture_output=True, text=True)
    assert run.returncode == 0, run.stdout[-4000:] + run.stderr[-2000:]
    assert "1 test" in run.stdout


if __name__ == "__main__":
    CHECKED_IN.write_text(generate_cases())
    print(f"wrote {CHECKED_IN}", file=sys.stderr)
