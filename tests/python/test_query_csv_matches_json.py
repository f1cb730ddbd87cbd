"""`vantrel query --format csv` against `--format json` over the same statement on a graph built by
`vantrel build`: every cell that Python's csv module reads back must be the text that the JSON value of the
same cell stands for, written by the CSV cell rules (strings as they are, null empty, composites in their
bracketed text with strings inside them double-quoted)."""

import csv
import io
import json
import math
import shutil
import subprocess

import pytest

from conftest import CLI, SHOP


@pytest.fixture(scope="module")
def artifact(tmp_path_factory):
    if not CLI.exists():
        pytest.fail(f"{CLI} is missing: build first")
    out = tmp_path_factory.mktemp("csv_json")
    tree = out / SHOP.name
    shutil.copytree(SHOP, tree)
    path = out / "graph.tsl"
    run = subprocess.run([str(CLI), "build", str(tree), "--output", str(path)], capture_output=True, text=True,
                         check=False)
    assert run.returncode == 0, run.stderr
    return path


def query(artifact, form, text):
    run = subprocess.run([str(CLI), "query", "-g", str(artifact), "--format", form, text], capture_output=True,
                         check=False)
    assert run.returncode == 0, run.stderr.decode()
    return run.stdout.decode("utf-8")


def float_text(value):
    """The shortest text that reads back as the float, without a trailing '.0' on whole numbers."""
    text = repr(value)
    return text[:-2] if text.endswith(".0") else text


def scalar_text(value):
    if value is None:
        return ""
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, float):
        return float_text(value)
    return str(value)


def element_text(value):
    """A value inside a list or map cell."""
    if value is None:
        return "NULL"
    if isinstance(value, str):
        return '"' + value + '"'
    return cell_text(value)


def cell_text(value):
    """The CSV cell of a JSON value, by the cell rules."""
    if isinstance(value, list):
        return "[" + ", ".join(element_text(v) for v in value) + "]"
    if isinstance(value, dict):
        keys = set(value)
        if {"id", "labels", "properties"} == keys:
            return "(:" + ":".join(value["labels"]) + " {id: " + str(value["id"]) + "})"
        if {"id", "start", "end", "type", "properties"} == keys:
            return f"[:{value['type']} {{id: {value['id']}, start: {value['start']}, end: {value['end']}}}]"
        if {"nodes", "relationships"} == keys:
            return f"path(nodes={len(value['nodes'])}, rels={len(value['relationships'])})"
        if {"latitude", "longitude"} == keys:
            return f"POINT({float_text(value['longitude'])} {float_text(value['latitude'])})"
        if {"months", "days", "seconds"} <= keys <= {"months", "days", "seconds", "nanoseconds"}:
            nanos = f", N={value['nanoseconds']}" if "nanoseconds" in value else ""
            return f"duration(M={value['months']}, D={value['days']}, S={value['seconds']}{nanos})"
        return "{" + ", ".join(f"{k}: {element_text(v)}" for k, v in value.items()) + "}"
    return scalar_text(value)


def both_forms(artifact, text):
    document = json.loads(query(artifact, "json", text))
    records = list(csv.reader(io.StringIO(query(artifact, "csv", text), newline="")))
    return document, records


# Each statement returns one row; the cells cover every kind of value a result holds.
CASES = [
    ("integers and floats", "RETURN 42 AS i, -7 AS n, 1.5 AS f, 2.0 AS whole, 1.0e300 AS big"),
    ("booleans and null", "RETURN true AS t, false AS f, null AS nothing"),
    ("strings that need quoting",
     "RETURN 'plain' AS p, 'a, b' AS comma, 'say \"hi\"' AS quotes, 'two\nlines' AS lf, 'cr\rhere' AS cr,"
     " '' AS empty, 'ünïcödé ✓' AS utf8"),
    ("temporal values",
     "RETURN date('2024-02-29') AS d, localdatetime('2024-01-02T03:04:05.25') AS ts,"
     " localtime('12:30:00') AS lt, time('12:30:00+01:00') AS t"),
    ("duration and point",
     "RETURN duration('P1M2DT3S') AS d, duration({seconds: 1, nanoseconds: 5}) AS dn,"
     " point({latitude: 52.5, longitude: 13.25}) AS p"),
    ("lists and maps",
     "RETURN [1, 'a', null, 2.5, true] AS l, {k: 'v', n: 1, inner: {x: [1, 2]}} AS m, [] AS empty,"
     " [date('2024-01-01'), 'x, \"y\"'] AS mixed"),
    ("node relationship and path",
     "MATCH p = (a)-[r]->(b) RETURN a AS node, r AS rel, p AS path ORDER BY id(r) LIMIT 1"),
]


@pytest.mark.parametrize("text", [c[1] for c in CASES], ids=[c[0] for c in CASES])
def test_csv_cells_read_back_as_the_json_values(artifact, text):
    document, records = both_forms(artifact, text)
    assert records[0] == document["columns"]
    assert len(records) - 1 == len(document["rows"]) == 1
    for column, cell, value in zip(document["columns"], records[1], document["rows"][0], strict=True):
        if isinstance(value, float) and math.isfinite(value):
            assert float(cell) == value, column
        else:
            assert cell == cell_text(value), column


def test_many_rows_keep_their_order_and_embedded_line_breaks(artifact):
    text = ("MATCH (n) RETURN n.name + '\n' + coalesce(n.qualified_name, '') AS label, id(n) AS i "
            "ORDER BY i")
    document, records = both_forms(artifact, text)
    assert len(document["rows"]) > 1
    assert records[1:] == [[cell_text(v) for v in row] for row in document["rows"]]


def test_zero_rows_give_only_the_header(artifact):
    output = query(artifact, "csv", "MATCH (n:NoSuchType) RETURN n.name AS `name, full`, n AS node")
    assert output == '"name, full",node\n'
