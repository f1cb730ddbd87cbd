"""Build a tree with `vantrel-cli build`, then ask `vantrel-cli query` for the callers of a function by name.

The rows must be the callers that the artifact's own listing shows: for every CALLS edge whose target is a
Function with that name, the caller's qualified name, in byte order, at most five. The names are chosen from the
listing when the test runs (one with more callers than the limit, one with a single caller, one in between), and
every answer is read in the three output forms.
"""

import collections
import csv
import io
import json
import pathlib
import shutil
import subprocess

import pytest

from conftest import BUILD_DIR

CLI = BUILD_DIR / "bin" / "vantrel-cli"
LISTING = BUILD_DIR / "ingest" / "graph_listing"
STDLIB = pathlib.Path("/usr/lib/python3.11")
SHOP = pathlib.Path(__file__).resolve().parents[1] / "fixtures" / "loader" / "shop"
LIMIT = 5
QUERY = (
    "MATCH (f:Function)<-[:CALLS]-(c) WHERE f.name = '{name}' "
    "RETURN c.qualified_name ORDER BY c.qualified_name LIMIT " + str(LIMIT)
)


def unescape(field):
    out = []
    chars = iter(field)
    for c in chars:
        if c == "\\":
            c = {"\\": "\\", "t": "\t", "n": "\n", "r": "\r"}[next(chars)]
        out.append(c)
    return "".join(out)


def callers_by_name(artifact):
    """Function name -> list of caller qualified names, one per CALLS edge into a Function of that name."""
    run = subprocess.run([str(LISTING), "--artifact", str(artifact)], capture_output=True, text=True, check=False)
    assert run.returncode == 0, run.stderr
    function_names = {}
    calls = []
    for line in run.stdout.splitlines():
        fields = line.split("\t")
        if fields[0] == "node" and fields[1] == "Function":
            function_names[unescape(fields[2])] = unescape(fields[3])
        elif fields[0] == "edge" and fields[1] == "CALLS" and fields[4] == "Function":
            calls.append((unescape(fields[3]), unescape(fields[5])))
    callers = collections.defaultdict(list)
    for caller, callee in calls:
        callers[function_names[callee]].append(caller)
    return callers


def chosen_names(callers):
    """One name with more callers than the limit, one with exactly one, one in between (when the graph has them)."""
    usable = sorted(name for name in callers if name.isidentifier())
    picks = []
    for wanted in (lambda n: n > LIMIT, lambda n: n == 1, lambda n: 1 < n <= LIMIT):
        name = next((name for name in usable if wanted(len(callers[name]))), None)
        if name is not None:
            picks.append(name)
    return picks


def rows_of(output, form):
    if form == "json":
        document = json.loads(output)
        assert document["columns"] == ["c.qualified_name"]
        return [row[0] for row in document["rows"]]
    if form == "csv":
        records = list(csv.reader(io.StringIO(output)))
    else:
        records = [line.split("\t") for line in output.splitlines()]
    assert records[0] == ["c.qualified_name"]
    assert all(len(record) == 1 for record in records[1:])
    return [record[0] for record in records[1:]]


@pytest.fixture(scope="module", params=["shop_fixture", "python_stdlib"])
def built(request, tmp_path_factory):
    for tool in (CLI, LISTING):
        if not tool.exists():
            pytest.fail(f"{tool} is missing: build first")
    out = tmp_path_factory.mktemp(request.param)
    if request.param == "python_stdlib":
        if not STDLIB.is_dir():
            pytest.skip(f"{STDLIB} is not on this machine")
        tree = STDLIB
    else:
        tree = out / SHOP.name
        shutil.copytree(SHOP, tree)
    artifact = out / "graph.tsl"
    run = subprocess.run(
        [str(CLI), "build", str(tree), "--output", str(artifact)], capture_output=True, text=True, check=False
    )
    assert run.returncode == 0, run.stderr
    return artifact, callers_by_name(artifact)


@pytest.mark.parametrize("form", ["human", "csv", "json"])
def test_callers_query_answers_what_the_listing_shows(built, form):
    artifact, callers = built
    names = chosen_names(callers)
    assert names, "the built graph has no CALLS edge into a named function"
    for name in names:
        run = subprocess.run(
            [str(CLI), "query", "-g", str(artifact), "--format", form, QUERY.format(name=name)],
            capture_output=True,
            text=True,
            check=False,
        )
        assert run.returncode == 0, run.stderr
        expected = sorted(callers[name], key=lambda text: text.encode("utf-8"))[:LIMIT]
        assert rows_of(run.stdout, form) == expected, name
        assert run.stderr.endswith(f"{len(expected)} row(s)\n"), run.stderr
