"""Checks the engine's temporal functions against Python's datetime and zoneinfo on this machine's zone data.

The cases come from temporal_cases.py, computed here and handed to the engine's unit-test binary, whose
TemporalOracle test evaluates each expression (VANTREL_TEMPORAL_CASES) instead of computing its own.
"""
import os
import pathlib
import subprocess

import pytest

from temporal_cases import generate_cases

REPO_ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD_DIR = pathlib.Path(os.environ.get("VANTREL_BUILD_DIR", REPO_ROOT / "build"))


def test_engine_agrees_with_datetime_and_zoneinfo(tmp_path):
    binary = BUILD_DIR / "engine" / "tessel_engine_tests"
    if not binary.exists():
        pytest.skip("the engine's unit-test binary is not built")
    cases = tmp_path / "temporal_cases.tsv"
    cases.write_text(generate_cases())
    env = dict(os.environ, VANTREL_TEMPORAL_CASES=str(cases))
    run = subprocess.run([str(binary), "--gtest_filter=TemporalOracle.*"], env=env, capture_output=True, text=True)
    assert run.returncode == 0, run.stdout[-4000:] + run.stderr[-2000:]
    assert "1 test" in run.stdout
