"""How `make test` splits the suite among pytest-xdist's workers (the units of conftest.py), tried on a small suite
of its own run with the suite's conftest: a file's tests run on one worker and its module fixture is made once; a
file marked `spread(by=...)` makes its fixture once per value; a unit with a long test is collected first."""

import json

import pytest

from conftest import REPO_ROOT

pytest.importorskip("xdist", reason="python3-pytest-xdist is missing: scripts/setup --tests installs it")

pytest_plugins = ["pytester"]

# Each module fixture and each test write a line naming the worker they ran on.
RECORDER = '''
import json, os
import pytest

def record(**fields):
    with open(os.environ["UNIT_RECORD"], "a") as out:
        out.write(json.dumps(dict(fields, worker=os.environ.get("PYTEST_XDIST_WORKER", "main"))) + "\\n")
'''

WHOLE = RECORDER + '''
@pytest.fixture(scope="module")
def made():
    record(made="whole")

@pytest.mark.parametrize("case", range(12))
def test_case(made, case):
    record(test="whole", case=case)
'''

SPREAD = RECORDER + '''
pytestmark = [pytest.mark.spread(by="value")]

@pytest.fixture(scope="module", params=["a", "b", "c"])
def value(request):
    record(made=request.param)
    return request.param

@pytest.mark.parametrize("case", range(3))
def test_case(value, case):
    record(test=value, case=case)
'''

LONG = RECORDER + '''
@pytest.mark.long_running
def test_long():
    record(test="long")
'''


@pytest.fixture
def suite(pytester, tmp_path, monkeypatch):
    pytester.makeconftest((REPO_ROOT / "tests" / "python" / "conftest.py").read_text())
    pytester.makepyfile(test_a_whole=WHOLE, test_b_spread=SPREAD, test_c_long=LONG)
    record = tmp_path / "record.jsonl"
    monkeypatch.setenv("UNIT_RECORD", str(record))
    return pytester, record


def test_a_file_runs_on_one_worker_and_spread_parts_make_their_fixture_once(suite):
    pytester, record = suite
    run = pytester.runpytest_subprocess("-n", "3", "--dist", "loadgroup")
    run.assert_outcomes(passed=12 + 9 + 1)
    lines = [json.loads(line) for line in record.read_text().splitlines()]
    made = sorted(line["made"] for line in lines if "made" in line)
    assert made == ["a", "b", "c", "whole"]
    workers_of = {}
    for line in lines:
        if "test" in line:
            workers_of.setdefault(line["test"], set()).add(line["worker"])
    made_on = {line["made"]: line["worker"] for line in lines if "made" in line}
    assert workers_of["whole"] == {made_on["whole"]}
    for value in "abc":
        assert workers_of[value] == {made_on[value]}


def test_units_with_a_long_test_are_collected_first(suite):
    pytester, _ = suite
    run = pytester.runpytest_subprocess("--collect-only", "-q")
    ids = [line for line in run.outlines if "::" in line]
    assert ids[0] == "test_c_long.py::test_long"
    assert len(ids) == 22
