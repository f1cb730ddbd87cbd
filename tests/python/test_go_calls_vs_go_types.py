"""CALLS edges of Go code: the standard library's graph checked against the language's own type checker, and
small trees whose exact edges show how a Go call reaches (or does not reach) a declaration.

A small Go program of ours (go_calls_listing.go, run with `go run`, standard library only) type-checks a fixed
set of standard-library packages from source with go/types and lists, for every call in a function declaration,
the declared function or method it reaches (its file and the line of its name), or that it reaches none (a
builtin, a conversion, a function value). The graph is built by `vantrel-cli build` from the whole source tree
/usr/lib/go/src, so that callees in other packages are in it, and its CALLS edges are read back with a query.

Precision counts the edges at call lines of the sampled packages' functions, and the share whose target is the
declaration go/types names for a call on that line. Recall counts the (caller, callee) declaration pairs go/types
finds, and the share the graph links. Every difference is sorted under a named rule and printed.
"""

import collections
import json
import os
import pathlib
import shutil
import subprocess
import tempfile

import pytest

from conftest import CLI

GO_SOURCE = pathlib.Path("/usr/lib/go/src")
FIXTURES = pathlib.Path(__file__).resolve().parents[1] / "fixtures" / "go"
LISTER = pathlib.Path(__file__).resolve().parent / "go_calls_listing.go"

# A fixed sample: packages of several sizes and styles (interfaces, generics-free helpers, method-heavy
# parsers and servers), few enough to type-check in seconds.
PACKAGES = (
    "archive/tar", "bufio", "bytes", "compress/flate", "compress/gzip", "container/heap", "container/list",
    "encoding/base64", "encoding/csv", "encoding/json", "encoding/xml", "flag", "fmt", "go/ast", "go/parser",
    "go/printer", "go/scanner", "html/template", "io", "log", "mime/multipart", "net/mail", "net/textproto",
    "net/url", "os/exec", "path/filepath", "regexp", "regexp/syntax", "sort", "strconv", "strings",
    "text/tabwriter", "text/template", "text/template/parse", "time", "unicode/utf8",
)

EDGE_QUERY = ("MATCH (a:Function)-[r:CALLS]->(b:Function) RETURN a.file_path, a.line_number, b.file_path, "
              "b.line_number, b.is_method, b.name, r.call_lines")
FUNCTION_QUERY = "MATCH (f:Function) RETURN f.file_path, f.line_number"
SKIPPED_QUERY = "MATCH (f:File) WHERE f.skip_reason IS NOT NULL RETURN f.path"

# Floors a little under what the current resolver reaches on this sample, so that a regression shows.
PRECISION_FLOOR = 0.97
RECALL_FLOOR = 0.88


pytestmark = [pytest.mark.long_running]


def run_oracle():
    """go/types' view: {(caller file, caller line, call line): {"funcs": {(callee file, line): (kind, form)},
    "values": n}}."""
    with tempfile.TemporaryDirectory() as scratch:
        env = dict(os.environ, GOCACHE=f"{scratch}/cache", GOPATH=f"{scratch}/path", GOFLAGS="", GO111MODULE="",
                   GOTOOLCHAIN="local", CGO_ENABLED="0")
        completed = subprocess.run(["go", "run", str(LISTER)], input="".join(f"{p}\n" for p in PACKAGES),
                                   cwd=scratch, env=env, capture_output=True, text=True, check=True)
    sites = collections.defaultdict(lambda: {"funcs": {}, "values": 0})
    errors = []
    for line in completed.stdout.splitlines():
        fields = line.split("\t")
        if fields[0] == "error":
            errors.append(line)
            continue
        site = (fields[1], int(fields[2]), int(fields[3]))
        if fields[0] == "value":
            sites[site]["values"] += 1
        else:
            # The callee's own name: "pkg.F" and "(*pkg.T).M" both end with it.
            sites[site]["funcs"][(fields[4], int(fields[5]))] = (fields[6], fields[7], fields[8].rsplit(".", 1)[-1])
    return sites, errors


def query(graph, text):
    completed = subprocess.run([str(CLI), "query", "--graph", str(graph), "--format", "json", text],
                               capture_output=True, text=True, check=True)
    return json.loads(completed.stdout)["rows"]


def call_lines(text):
    if text is None:
        return []
    return [int(piece) for piece in str(text).replace(" ", "").split(",") if piece]


def compare(sites, edges, functions, skipped_files=frozenset()):
    """Precision and recall of the edges against go/types, with every difference under a rule."""
    callers = {(file, line) for (file, line, _) in sites}
    rules = collections.Counter()
    checked = confirmed = 0
    linked = collections.defaultdict(set)  # caller -> callees
    for a_file, a_line, b_file, b_line, b_method, b_name, lines in edges:
        caller, callee = (a_file, a_line), (b_file, b_line)
        linked[caller].add(callee)
        if caller not in callers:
            continue
        for line in call_lines(lines):
            site = sites.get((a_file, a_line, line))
            if site is None:
                continue
            checked += 1
            if callee in site["funcs"]:
                confirmed += 1
                continue
            if not site["funcs"]:
                rules["wrong: no declared function is called on the line"] += 1
            elif len(site["funcs"]) > 1:
                rules["wrong: several calls on the line, none to this target"] += 1
            else:
                (callee_file, _), (kind, form, name) = next(iter(site["funcs"].items()))
                if name == b_name and b_file.rsplit("/", 1)[0] == callee_file.rsplit("/", 1)[0]:
                    # The package declares the name once per build variant (file_unix.go, file_windows.go).
                    rules["wrong: the same name declared by another build variant of the package"] += 1
                    continue
                target = "a method" if b_method else "a function"
                rules[f"wrong: {form} call of a {kind} linked to {target}"] += 1
    pairs = {}
    for (file, line, _), site in sites.items():
        for callee, (kind, form, _) in site["funcs"].items():
            pairs.setdefault(((file, line), callee), (kind, form))
    found = 0
    for (caller, callee), (kind, form) in pairs.items():
        if callee in linked.get(caller, ()):
            found += 1
        elif callee == caller:
            rules["missed: a function's call of itself (recorded as is_recursive, never as an edge)"] += 1
        elif caller not in functions or callee not in functions:
            end = "caller" if caller not in functions else "callee"
            where = "in a file the build skips" if (caller if end == "caller" else callee)[0] in skipped_files else (
                "in a parsed file")
            rules[f"missed: {end} definition missing from the graph, {where}"] += 1
        else:
            rules[f"missed: {form} call of a {kind}"] += 1
    return {
        "checked": checked, "confirmed": confirmed, "pairs": len(pairs), "found": found,
        "precision": confirmed / checked if checked else 0.0, "recall": found / len(pairs) if pairs else 0.0,
        "rules": dict(rules.most_common()),
    }


def format_report(report):
    lines = [f"precision {report['precision']:.3f} ({report['confirmed']}/{report['checked']} edges at resolved "
             f"call lines), recall {report['recall']:.3f} ({report['found']}/{report['pairs']} caller-callee pairs)"]
    lines += [f"  {count:6d}  {rule}" for rule, count in report["rules"].items()]
    return "\n".join(lines)


@pytest.fixture(scope="module")
def report(tmp_path_factory):
    if shutil.which("go") is None:
        pytest.fail("the go toolchain is missing: scripts/setup installs golang-go")
    if not GO_SOURCE.is_dir():
        pytest.fail(f"{GO_SOURCE} is missing: scripts/setup installs golang-src")
    if not CLI.exists():
        pytest.fail(f"{CLI} is missing: build first")
    sites, errors = run_oracle()
    assert not errors, "\n".join(errors)
    graph = tmp_path_factory.mktemp("gosrc") / "g.tsl"
    run = subprocess.run([str(CLI), "build", str(GO_SOURCE), "--output", str(graph)], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    edges = query(graph, EDGE_QUERY)
    functions = {(file, line) for file, line in query(graph, FUNCTION_QUERY)}
    skipped = {path for (path,) in query(graph, SKIPPED_QUERY)}
    result = compare(sites, edges, functions, skipped)
    print(format_report(result))
    return result


def test_the_sample_is_large_enough_to_measure(report):
    assert report["pairs"] > 5000, format_report(report)
    assert report["checked"] > 5000, format_report(report)


def test_calls_edges_meet_the_floors(report):
    assert report["precision"] >= PRECISION_FLOOR, format_report(report)
    assert report["recall"] >= RECALL_FLOOR, format_report(report)


def build_and_query(tree, tmp_path, text):
    if not CLI.exists():
        pytest.fail(f"{CLI} is missing: build first")
    graph = tmp_path / "g.tsl"
    run = subprocess.run([str(CLI), "build", str(tree), "--output", str(graph)], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    return query(graph, text)


def calls_of(tree, tmp_path):
    """Every CALLS edge as (caller, callee, call lines); a definition is "file:line name", since several
    definitions may share a qualified name (the init functions of a package)."""
    rows = build_and_query(tree, tmp_path, "MATCH (a:Function)-[r:CALLS]->(b:Function) RETURN a.file_path, "
                           "a.line_number, a.name, b.file_path, b.line_number, b.name, r.call_lines")
    return {(f"{af}:{al} {an}", f"{bf}:{bl} {bn}", lines) for af, al, an, bf, bl, bn, lines in rows}


# One package's init functions each keep their calls; a bare name reaches the free function, never a method of
# that name, and a function value (a package variable, a local) reaches nothing; a method call on a local of
# stated type reaches that type's method only.
CALLS_TREE_EDGES = {
    ("temp/init_a.go:3 init", "temp/init_a.go:7 register", "4"),
    ("temp/init_b.go:3 init", "temp/init_a.go:7 register", "4"),
    ("app/main.go:19 main", "app/main.go:8 start", "21"),
    ("app/main.go:19 main", "app/main.go:14 stop", "23"),
    ("app/main.go:19 main", "app/main.go:4 Run", "24"),
    ("app/main.go:19 main", "app/main.go:12 Run", "25"),
}


def test_calls_fixture_edges(tmp_path):
    assert calls_of(FIXTURES / "calls", tmp_path) == CALLS_TREE_EDGES


def test_defined_types_with_methods_are_type_nodes(tmp_path):
    """A defined type over a number, a slice or a function owns its methods as a node of its file, and Go
    declares no implementation or extension."""
    rows = build_and_query(FIXTURES / "calls", tmp_path,
                           "MATCH (t)-[:HAS_METHOD]->(m:Function) WHERE t.kind = 'named_type' RETURN labels(t), "
                           "t.qualified_name, t.file_path, t.line_number, m.name")
    assert sorted(map(tuple, [[tuple(labels), *rest] for labels, *rest in rows])) == [
        (("Class",), "temp/temp.Celsius", "temp/temp.go", 4, "Fahrenheit"),
        (("Class",), "temp/temp.HandlerFunc", "temp/temp.go", 18, "Serve"),
        (("Class",), "temp/temp.Names", "temp/temp.go", 11, "First"),
    ]
    relations = build_and_query(FIXTURES / "calls", tmp_path / "r",
                                "MATCH (a)-[r:IMPLEMENTS|EXTENDS]->(b) RETURN type(r), a.qualified_name")
    assert relations == []


def test_imports_fixture_edges(tmp_path):
    """A package function reaches the imported package's declaration; a method of another module's type
    reaches no project function of its name."""
    assert calls_of(FIXTURES / "imports", tmp_path) == {
        ("app/main.go:12 main", "weather/weather.go:6 Fahrenheit", "15"),
        ("app/main.go:12 main", "weather/weather.go:10 Today", "16"),
        ("app/main.go:12 main", "app/main.go:10 Run", "17"),
    }
