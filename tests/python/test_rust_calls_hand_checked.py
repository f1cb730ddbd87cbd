"""Rust CALLS and IMPLEMENTS edges on the road a user takes (`vantrel-cli build`, then a Cypher query), checked
against small fixtures with exact expected edges and against call sites of real crates read by hand."""

import collections
import json
import pathlib
import shutil
import subprocess

import pytest

from conftest import CLI, REPO_ROOT

FIXTURES = REPO_ROOT / "tests" / "fixtures" / "rust"
HAND_CHECKED = pathlib.Path(__file__).parent / "data" / "rust_calls_hand_checked.json"
REGISTRY = pathlib.Path("/usr/share/cargo/registry")

CALLS = (
    "MATCH (a:Function)-[r:CALLS]->(b:Function) RETURN a.qualified_name, a.file_path, a.line_number, "
    "b.qualified_name, b.file_path, b.line_number, r.call_lines"
)
IMPLEMENTS = "MATCH (a)-[r:IMPLEMENTS]->(b) RETURN a.qualified_name, b.qualified_name"
FUNCTIONS = "MATCH (f:Function) RETURN f.qualified_name, f.file_path, f.line_number"


def build_graph(tree, out_dir):
    graph = out_dir / "g.tsl"
    subprocess.run([str(CLI), "build", str(tree), "--output", str(graph)], check=True, capture_output=True)
    return graph


def query(graph, text):
    done = subprocess.run(
        [str(CLI), "query", "--graph", str(graph), "--format", "json", text], check=True, capture_output=True, text=True
    )
    return [tuple(row) for row in json.loads(done.stdout)["rows"]]


@pytest.fixture(scope="module")
def fixture_graphs(tmp_path_factory):
    """Each fixture crate copied beside a file its manifest points at from outside, and built once."""
    graphs = {}
    for name in ("impl_paths", "receivers", "bin_outside_src", "use_bindings"):
        base = tmp_path_factory.mktemp(name)
        tree = base / name
        shutil.copytree(FIXTURES / name, tree)
        (base / "outside.rs").write_text("pub fn escaped() {}\n")
        graphs[name] = build_graph(tree, base)
    return graphs


# Trait paths from outside the crate keep their path; local ones reach the local trait; no type implements
# itself although `Hasher` and `Error` are also local struct names.
def test_impl_targets_keep_outside_paths(fixture_graphs):
    assert set(query(fixture_graphs["impl_paths"], IMPLEMENTS)) == {
        ("crate::src::MyErr", "std::error::Error"),
        ("crate::src::MyErr", "std::fmt::Debug"),
        ("crate::src::MyErr", "std::fmt::Display"),
        ("crate::src::MyErr", "crate::src::Render"),
        ("crate::src::MyErr", "crate::src::shapes::Area"),
        ("crate::src::Hasher", "std::hash::Hasher"),
        ("crate::src::Hasher", "core::default::Default"),
    }


# `fmt` of Debug and of Display share a qualified name and signature but are two definitions; so are a trait's
# default method and an implementation of it.
@pytest.mark.parametrize(
    "name, lines",
    [("crate::src::MyErr::fmt", {22, 28}), ("crate::src::Render::render", {12, 63})],
)
def test_same_named_definitions_all_stay(fixture_graphs, name, lines):
    rows = query(fixture_graphs["impl_paths"], FUNCTIONS)
    found = {line for qualified, path, line in rows if qualified.split("#")[0] == name and path == "src/lib.rs"}
    assert found == lines


# Binaries and build scripts outside src are walked; a manifest path that leaves the tree is not.
def test_manifest_targets_outside_src_are_walked(fixture_graphs):
    graph = fixture_graphs["bin_outside_src"]
    assert {(a, b) for a, _, _, b, _, _, _ in query(graph, CALLS)} == {
        ("crate::tools::tool::main::main", "crate::tools::tool::helper::run"),
        ("crate::build::main", "crate::build::emit"),
    }
    names = {row[0] for row in query(graph, FUNCTIONS)}
    assert "crate::src::shared" in names
    assert not any(name.endswith("escaped") for name in names)


# The resolver skips calls whose last name is a built-in name (`new`, `len`) before it reads the stated
# receiver type; strict, so that the mark goes once it reads the type first.
# A name a use declaration binds reaches what it is bound to: an alias, a module, a name from std (nothing).
def test_use_bindings_reach_their_targets(fixture_graphs):
    assert {(a, b) for a, _, _, b, _, _, _ in query(fixture_graphs["use_bindings"], CALLS)} == {
        ("crate::src::through_alias", "crate::src::util::go"),
        ("crate::src::inner::through_module", "crate::src::util::go"),
    }


RECEIVER_CASES = [
    # (caller, the callees it must reach, and nothing else)
    pytest.param("crate::src::Blob::len", {"crate::src::Blob::as_bytes"}, id="len"),
    pytest.param("crate::src::blob_len", {"crate::src::Blob::as_bytes"}, id="blob_len"),
    pytest.param("crate::src::call_free", {"crate::src::f"}, id="call_free"),
    pytest.param("crate::src::text_len", set(), id="text_len"),
    pytest.param("crate::src::literal_len", set(), id="literal_len"),
    pytest.param("crate::src::owned_len", set(), id="owned_len"),
    pytest.param("crate::src::closure_shadow", set(), id="closure_shadow"),
    pytest.param(
        "crate::src::fresh_len",
        {"crate::src::Blob::new", "crate::src::Blob::len"},
        id="fresh_len",
    ),
]


# A method of str or String is no project method of the same name; a bare name never calls a method; a local
# closure shadows a free function; a local made by Blob::new() has Blob's methods.
@pytest.mark.parametrize("caller, callees", RECEIVER_CASES)
def test_call_receivers(fixture_graphs, caller, callees):
    rows = query(fixture_graphs["receivers"], CALLS)
    assert {b for a, _, _, b, _, _, _ in rows if a == caller} == callees


def crate_dir(name, version):
    found = REGISTRY / f"{name}-{version}"
    if not found.is_dir():
        pytest.skip(f"{found} is not on this machine (scripts/setup installs the Debian Rust registry)")
    return found


def compare(calls, rows, functions):
    """Precision, recall and the differences sorted by rule, of one crate's edges against its hand-checked calls."""
    key_of = {}
    for qualified, path, line in functions:
        key_of.setdefault((path, line), qualified)
    checked = collections.defaultdict(dict)  # (caller def) -> {call line: callee def or None}
    form = {}
    for caller_file, caller_line, line, how, callee_file, callee_line in calls:
        callee = (callee_file, callee_line) if callee_file else None
        checked[(caller_file, caller_line)][line] = callee
        form[(caller_file, caller_line, line)] = how
    rules = collections.Counter()
    confirmed = at_checked = 0
    found_pairs = set()
    for _, a_file, a_line, _, b_file, b_line, lines in rows:
        sites = checked.get((a_file, a_line))
        if sites is None:
            continue
        for line in (int(piece) for piece in str(lines).split(",") if piece.strip()):
            if line not in sites:
                continue
            at_checked += 1
            expected = sites[line]
            if expected == (b_file, b_line):
                confirmed += 1
                found_pairs.add((a_file, a_line, line))
            elif expected is None:
                rules[f"linked a call outside the crate ({form[(a_file, a_line, line)]})"] += 1
            else:
                rules[f"linked the wrong project function ({form[(a_file, a_line, line)]})"] += 1
    wanted = 0
    for (a_file, a_line), sites in checked.items():
        for line, callee in sites.items():
            if callee is None:
                continue
            wanted += 1
            if (a_file, a_line, line) in found_pairs:
                continue
            if callee not in key_of:
                rules["callee definition missing from the graph"] += 1
            elif (a_file, a_line) not in key_of:
                rules["caller definition missing from the graph"] += 1
            else:
                rules[f"missed ({form[(a_file, a_line, line)]})"] += 1
    precision = confirmed / at_checked if at_checked else 1.0
    recall = len(found_pairs) / wanted if wanted else 1.0
    return precision, recall, dict(rules)


# Floors a little under what the parser's facts and the resolver give today, so that a regression shows.
# Measured: crc32fast precision 0.85, recall 0.85; adler 1.00, 1.00; slab 0.82, 1.00. crc32fast's false links
# are `State::new` calls that reach the `State` of every module (the path is not kept as the receiver's type),
# its misses locals bound by match arms; slab's false links are Vec methods called through a local whose struct
# is declared inside a function body.
FLOORS = {"crc32fast": (0.80, 0.80), "adler": (0.95, 0.95), "slab": (0.78, 0.95)}


@pytest.mark.parametrize("crate", sorted(FLOORS))
def test_hand_checked_crate_calls(tmp_path, crate):
    data = json.loads(HAND_CHECKED.read_text())["crates"][crate]
    tree = crate_dir(crate, data["version"])
    graph = build_graph(tree, tmp_path)
    precision, recall, rules = compare(data["calls"], query(graph, CALLS), query(graph, FUNCTIONS))
    print(f"\n{crate}: precision {precision:.3f} recall {recall:.3f} differences {rules}")
    min_precision, min_recall = FLOORS[crate]
    assert precision >= min_precision, rules
    assert recall >= min_recall, rules
