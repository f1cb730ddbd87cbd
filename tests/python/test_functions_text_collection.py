"""The text and collection functions, toBoolean and the comparison operators through `vantrel-cli query`.

Every call runs as a real statement on the graph `vantrel-cli build` made of the shop tree: constant calls
against exact values and exact error texts, and calls over the graph's own function names against what
Python's string methods compute for the same names on this machine.
"""

import json
import subprocess

import pytest

from conftest import CLI


def query(graph, statement):
    return subprocess.run(
        [str(CLI), "query", "-g", str(graph), "--format", "json", statement],
        capture_output=True,
        text=True,
        check=False,
    )


def value_of(graph, expression):
    run = query(graph, f"RETURN {expression} AS v")
    assert run.returncode == 0, run.stderr
    document = json.loads(run.stdout)
    assert document["columns"] == ["v"]
    assert len(document["rows"]) == 1
    return document["rows"][0][0]


VALUES = [
    # Case mapping, toString and trimming.
    ("toUpper('straße')", "STRASSE"),
    ("toLower('ΟΔΟΣ')", "οδος"),
    ("toUpper(123)", None),
    ("toLower('A', 1 / 0)", "a"),
    ("toString(42)", "42"),
    ("toString(2.0)", "2.0"),
    ("toString(null)", None),
    ("trim('\\u00a0 x \\u3000')", "x"),
    ("trim(123)", "123"),
    ("ltrim('  a ')", "a "),
    ("rtrim('  a ')", "  a"),
    # Slicing by characters.
    ("left('héllo', 2)", "hé"),
    ("left('abc', -1)", "abc"),
    ("left('abc', 2.0)", None),
    ("right('abc', 5)", "abc"),
    ("substring('héllo', 1, 2)", "él"),
    ("substring('hello', -3, 2)", "he"),
    ("substring('hello', 10)", ""),
    # replace and split.
    ("replace('abc', '', '-')", "-a-b-c-"),
    ("replace('abc', 1, 'x')", None),
    ("split('a,,b,', ',')", ["a", "", "b", ""]),
    ("split('', ',')", [""]),
    ("split('abc', '')", ["a", "b", "c"]),
    # The text_* functions.
    ("text_edit_distance('flaw', 'lawn')", 2),
    ("text_edit_distance(null, 'a')", None),
    ("text_normalize('  Hello,   World! ')", "hello world"),
    ("text_jaccard('a b', 'b c')", 1 / 3),
    ("text_jaccard('a,b', 'b', ',')", 0.5),
    ("text_ngrams('abcd', 2)", ["ab", "bc", "cd"]),
    ("text_contains_any('hello', '[x, \"ell\"]')", True),
    ("text_contains_any('hello', 'x', ['ell'])", False),
    ("text_starts_with_any('parse_x', 'load', 'parse')", True),
    ("text_match_regex('Hello', 'hello', 'i')", True),
    ("text_match_regex('abc', '^b')", False),
    # Collections.
    ("size('héllo')", 5),
    ("size({a: 1})", 1),
    ("size(null)", None),
    ("length('abc')", 3),
    ("head([])", None),
    ("head('[1, 2]')", 1),
    ("last([1, 2, 3])", 3),
    ("tail([1, 2, 3])", [2, 3]),
    ("tail([])", []),
    ("reverse('[1, 2, 3]')", [3, 2, 1]),
    ("reverse(123)", "321"),
    ("range(0, 10, 3)", [0, 3, 6, 9]),
    ("range(10, 0, -3)", [10, 7, 4, 1]),
    ("range(5, 1)", []),
    ("range(0, 3.9)", [0, 1, 2, 3]),
    ("coalesce(null, 1, 1 / 0)", 1),
    ("coalesce(null, null)", None),
    ("toBoolean('TRUE')", True),
    ("toBoolean(' true')", None),
    # Comparison operators.
    ("'parse_file' STARTS WITH 'parse'", True),
    ("'parse_file' ENDS WITH 'file'", True),
    ("'parse_file' CONTAINS 'e_f'", True),
    ("'abc' =~ 'b'", False),
    ("'abc' =~ '.*b.*'", True),
    ("42 =~ '4.'", False),
    ("null = null", None),
    ("1 < 'a'", None),
    ("[1, 2] < [1, 3]", True),
    ("[1, null] < [1, 3]", None),
]


@pytest.mark.parametrize(("expression", "expected"), VALUES, ids=[case[0] for case in VALUES])
def test_call_gives_its_exact_value(shop_graph, expression, expected):
    got = value_of(shop_graph, expression)
    if isinstance(expected, float):
        assert got == pytest.approx(expected, rel=1e-15)
    else:
        assert got == expected and type(got) is type(expected)


ERRORS = [
    ("toLower()", "tolower() requires at least one argument"),
    ("trim('a', 'b')", "trim() requires 1 argument: string"),
    ("left('abc')", "left() requires 2 arguments: string, length"),
    ("substring('a')", "substring() requires 2-3 arguments: string, start [, length]"),
    ("replace('a', 'b')", "replace() requires 3 arguments: string, search, replacement"),
    ("split('a')", "split() requires 2 arguments: string, delimiter"),
    ("text_jaccard('a', 'a', null)", "text_jaccard(): separator must be a string"),
    ("text_ngrams('ab', 0)", "text_ngrams(): n must be \u2265 1"),
    ("text_match_regex('abc', 'b', 'q')", "text_match_regex() unknown flag 'q'; valid: i, m, s, x, U"),
    ("text_match_regex(5, 'b')", "text_match_regex() expects (string, string[, string])"),
    ("size(5)", "size() expects a list or a string, got Int64"),
    ("length(true)", "length() expects a list, a string or a path, got Boolean"),
    ("head(5)", "head() expects a list, got Int64"),
    ("tail()", "tail() requires 1 argument"),
    ("range(1, 10, 0)", "range() step must not be zero"),
    (
        "range(0, 8388608)",
        "range() would materialize 8388609 items (268435488 bytes), exceeding the 256 MiB collection safety limit",
    ),
    ("range(0, null)", "Expected integer, got Null"),
    ("toBoolean(1)", "toBoolean() expects a boolean or a string, got Int64"),
    ("'x' =~ 'ab('", "Invalid regular expression 'ab(': missing ): ab("),
    ("lower('A')", "Unknown function: lower"),
]


@pytest.mark.parametrize(("expression", "message"), ERRORS, ids=[case[0] for case in ERRORS])
def test_call_fails_with_its_exact_text(shop_graph, expression, message):
    run = query(shop_graph, f"RETURN {expression} AS v")
    assert run.returncode == 1
    assert run.stdout == ""
    assert run.stderr == f"error: Cypher execution error: {message}\n"


def levenshtein(a, b):
    row = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        previous, row[0] = row[0], i
        for j, cb in enumerate(b, 1):
            previous, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1, previous + (ca != cb))
    return row[-1]


def test_calls_over_the_graphs_names_agree_with_python(shop_graph):
    run = query(
        shop_graph,
        "MATCH (f:Function) RETURN f.name, toUpper(f.name), toLower(f.name), size(f.name), reverse(f.name), "
        "left(f.name, 3), right(f.name, 2), substring(f.name, 1, 3), split(f.name, '_'), replace(f.name, '_', '-'), "
        "text_edit_distance(f.name, 'price'), f.name STARTS WITH 'price', f.name =~ 'pr.*'",
    )
    assert run.returncode == 0, run.stderr
    rows = json.loads(run.stdout)["rows"]
    assert rows, "the shop graph has no functions"
    for name, *got in rows:
        expected = [
            name.upper(),
            name.lower(),
            len(name),
            name[::-1],
            name[:3],
            name[-2:] if len(name) >= 2 else name,
            name[1:4],
            name.split("_"),
            name.replace("_", "-"),
            levenshtein(name, "price"),
            name.startswith("price"),
            name.startswith("pr"),
        ]
        assert got == expected, name


def test_function_in_where_filters_like_python(shop_graph):
    names = json.loads(query(shop_graph, "MATCH (f:Function) RETURN f.name").stdout)["rows"]
    expected = sorted(name for [name] in names if name.lower().startswith("price"))
    assert expected, "the shop graph has no function whose lowered name starts with price"
    run = query(
        shop_graph, "MATCH (f:Function) WHERE toLower(f.name) STARTS WITH 'price' RETURN f.name ORDER BY f.name"
    )
    assert run.returncode == 0, run.stderr
    assert [name for [name] in json.loads(run.stdout)["rows"]] == expected
