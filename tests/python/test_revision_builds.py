"""Builds of git revisions, checked against builds of plain checkouts of the same revisions.

A small repository is made at test time whose history renames, moves, deletes and re-adds functions and changes
their shape. The oracle is the listing of a working-tree build of a fresh checkout of each revision (the checkout
lies in a folder of the repository's name, so module names agree): a single-revision build must list exactly
that, and in a multi-revision build every node and edge must carry the revisions whose checkouts hold it, and every
node the shape hash of each of them, computed here from the checkout's listing with an independent SipHash-1-3.
"""

import json
import os
import pathlib
import stat
import struct
import subprocess

import pytest

from conftest import CLI, built_tool
from hostile_git import marking_program, plant_hostile_config

HISTORY = [
    # r1: foo is called by bar; gone lives in c.py; LIMIT is a constant.
    {
        "pkg/a.py": "def foo(x):\n    return x\n\n\ndef bar(y):\n    return foo(y)\n",
        "pkg/c.py": "LIMIT = 3\n\n\ndef gone():\n    return LIMIT\n",
    },
    # r2: foo renamed to foo2; gone moved to b.py; LIMIT changes value.
    {
        "pkg/a.py": "def foo2(x):\n    return x\n\n\ndef bar(y):\n    return foo2(y)\n",
        "pkg/b.py": "def gone():\n    return 1\n",
        "pkg/c.py": "LIMIT = 4\n",
    },
    # r3: gone deleted; foo2 grows a line; bar moves down without changing shape.
    {
        "pkg/a.py": "\n\ndef foo2(x):\n    x = x + 1\n    return x\n\n\ndef bar(y):\n    return foo2(y)\n",
        "pkg/c.py": "LIMIT = 4\n",
    },
    # r4: gone re-added where it first lived.
    {
        "pkg/a.py": "\n\ndef foo2(x):\n    x = x + 1\n    return x\n\n\ndef bar(y):\n    return foo2(y)\n",
        "pkg/c.py": "LIMIT = 4\n\n\ndef gone():\n    return LIMIT\n",
    },
]
TAGS = [f"r{i + 1}" for i in range(len(HISTORY))]
SHAPE_FIELDS = {
    "Function": ["signature", "visibility", "loc_span"],
    "Struct": ["visibility", "fields", "loc_span"],
    "Enum": ["visibility", "variants", "loc_span"],
    "Class": ["visibility", "loc_span"],
    "Mixin": ["visibility", "loc_span"],
    "Trait": ["visibility", "loc_span"],
    "Protocol": ["visibility", "loc_span"],
    "Interface": ["visibility", "loc_span"],
    "Constant": ["visibility", "value_preview"],
}


def git(*args, cwd):
    return subprocess.run(["git", *args], cwd=cwd, check=True, capture_output=True, text=True).stdout.strip()


def siphash13(data: bytes, k0=0, k1=0) -> int:
    mask = (1 << 64) - 1

    def rotl(x, b):
        return ((x << b) | (x >> (64 - b))) & mask

    v0, v1, v2, v3 = k0 ^ 0x736F6D6570736575, k1 ^ 0x646F72616E646F6D, k0 ^ 0x6C7967656E657261, k1 ^ 0x7465646279746573

    def sipround():
        nonlocal v0, v1, v2, v3
        v0 = (v0 + v1) & mask; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32)
        v2 = (v2 + v3) & mask; v3 = rotl(v3, 16); v3 ^= v2
        v0 = (v0 + v3) & mask; v3 = rotl(v3, 21); v3 ^= v0
        v2 = (v2 + v1) & mask; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32)

    tail = len(data) % 8
    for i in range(0, len(data) - tail, 8):
        m = int.from_bytes(data[i:i + 8], "little")
        v3 ^= m
        sipround()
        v0 ^= m
    b = ((len(data) & 0xFF) << 56) | int.from_bytes(data[len(data) - tail:], "little")
    v3 ^= b
    sipround()
    v0 ^= b
    v2 ^= 0xFF
    for _ in range(3):
        sipround()
    return v0 ^ v1 ^ v2 ^ v3


def signed(value):
    return struct.unpack("<q", struct.pack("<Q", value & ((1 << 64) - 1)))[0]


def unescape(field):
    out, chars = [], iter(field)
    for c in chars:
        if c == "\\":
            c = {"\\": "\\", "t": "\t", "n": "\n", "r": "\r"}[next(chars)]
        out.append(c)
    return "".join(out)


def parse_properties(field):
    # Values hold no ';' or '=' in these small trees except inside signatures, which never hold ';'.
    properties = {}
    for entry in field.split(";") if field else []:
        name, _, value = entry.partition("=")
        properties[unescape(name)] = unescape(value)
    return properties


def listing(artifact):
    """(nodes, edges): {(type, id): properties} and {(type, source id, target id): properties}."""
    run = subprocess.run([str(built_tool("graph_listing")), "--artifact", str(artifact)],
                         capture_output=True, text=True, check=False)
    assert run.returncode == 0, run.stderr
    nodes, edges, lines = {}, {}, run.stdout.splitlines()
    for line in lines:
        fields = line.split("\t")
        if fields[0] == "node":
            nodes.setdefault((fields[1], fields[2]), []).append(parse_properties(fields[4]))
        else:
            edges.setdefault((fields[1], fields[3], fields[5]), []).append(parse_properties(fields[6]))
    return nodes, edges, lines


def shape_hash(node_type, properties):
    fields = SHAPE_FIELDS.get(node_type)
    if not fields:
        return 0
    data = b""
    for field in fields:
        data += field.encode() + b"\xff"
        if field == "loc_span":
            if "end_line" in properties and "line_number" in properties:
                span = int(properties["end_line"]) - int(properties["line_number"])
                data += struct.pack("<Q", 1) + struct.pack("<q", span)
            else:
                data += struct.pack("<Q", 0)
        elif field in properties:
            data += properties[field].encode() + b"\xff"
        else:
            data += b"\x00"
    return signed(siphash13(data))


def identity_hash(node_type, copies):
    hashes = sorted(shape_hash(node_type, properties) for properties in copies)
    if len(hashes) == 1:
        return hashes[0]
    data = struct.pack("<Q", len(hashes)) + b"".join(struct.pack("<q", h) for h in hashes)
    return signed(siphash13(data))


def instructions(artifact):
    tessel = pytest.importorskip("tessel")
    return tessel.load(str(artifact)).metadata["graph_instructions"][""]


def commit_of(repo, tag):
    return git("rev-parse", f"{tag}^{{commit}}", cwd=repo)


def build(source, artifact, *extra, env=None):
    run = subprocess.run([str(CLI), "build", str(source), "-o", str(artifact), *extra],
                         capture_output=True, text=True, check=False, env=env)
    return run


@pytest.fixture(scope="module")
def history(tmp_path_factory):
    """The repository, the per-tag checkouts' working-tree listings and a private TMPDIR for the builds."""
    base = tmp_path_factory.mktemp("revisions")
    repo = base / "project"
    repo.mkdir()
    git("init", "-q", cwd=repo)
    git("config", "user.email", "dev@example.invalid", cwd=repo)
    git("config", "user.name", "dev", cwd=repo)
    for tag, files in zip(TAGS, HISTORY):
        for path in (repo / "pkg").glob("*.py") if (repo / "pkg").exists() else []:
            path.unlink()
        for name, text in files.items():
            (repo / name).parent.mkdir(parents=True, exist_ok=True)
            (repo / name).write_text(text)
        git("add", "-A", cwd=repo)
        git("commit", "-q", "-m", tag, cwd=repo)
        # An annotated tag: a revision build must reach the commit behind the tag object.
        git("tag", "-a", "-m", tag, tag, cwd=repo)
    checkouts = {}
    for tag in TAGS:
        checkout = base / f"checkout-{tag}" / "project"
        subprocess.run(["git", "clone", "-q", str(repo), str(checkout)], check=True)
        git("checkout", "-q", tag, cwd=checkout)
        run = build(checkout, base / f"{tag}-tree.tsl")
        assert run.returncode == 0, run.stderr
        checkouts[tag] = listing(base / f"{tag}-tree.tsl")
    tmpdir = base / "tmp"
    tmpdir.mkdir()
    env = dict(os.environ, TMPDIR=str(tmpdir))
    return {"base": base, "repo": repo, "checkouts": checkouts, "tmpdir": tmpdir, "env": env}


@pytest.mark.parametrize("tag", TAGS)
def test_single_revision_build_lists_as_its_checkout(history, tag):
    artifact = history["base"] / f"{tag}-rev.tsl"
    run = build(history["repo"], artifact, "--rev", tag, env=history["env"])
    assert run.returncode == 0, run.stderr
    assert listing(artifact)[2] == history["checkouts"][tag][2]
    assert list(history["tmpdir"].iterdir()) == []
    assert instructions(artifact) == (
        f"Built from git revision '{tag}' ({commit_of(history['repo'], tag)[:12]}) of {history['repo']}. "
        "Reflects committed content at that revision, not the current working tree."
    )


def test_multi_revision_build_stamps_what_each_checkout_holds(history):
    artifact = history["base"] / "all.tsl"
    run = build(history["repo"], artifact, "--revs", *TAGS, "r1", env=history["env"])
    assert run.returncode == 0, run.stderr
    assert list(history["tmpdir"].iterdir()) == []
    labels = ", ".join(f"{tag} ({commit_of(history['repo'], tag)[:12]})" for tag in TAGS)
    assert instructions(artifact).startswith(
        f"Multi-rev code graph of {history['repo']}, spanning 4 revisions (oldest \u2192 newest): {labels}. "
    )
    assert "(head only: `WHERE 'r4' IN n.revs`)" in instructions(artifact)
    nodes, edges, _ = listing(artifact)

    expected_nodes, expected_edges = {}, {}
    for tag in TAGS:
        tree_nodes, tree_edges, _ = history["checkouts"][tag]
        for (node_type, node_id), copies in tree_nodes.items():
            entry = expected_nodes.setdefault((node_type, node_id), ([], []))
            entry[0].append(tag)
            entry[1].append(identity_hash(node_type, copies))
        for identity in tree_edges:
            expected_edges.setdefault(identity, []).append(tag)

    assert set(nodes) == set(expected_nodes)
    for identity, (revs, hashes) in expected_nodes.items():
        (properties,) = nodes[identity]
        assert json.loads(properties["revs"]) == revs, identity
        assert json.loads(properties["rev_fp"]) == hashes, identity
    assert set(edges) == set(expected_edges)
    for identity, copies in edges.items():
        for properties in copies:
            assert json.loads(properties["revs"]) == expected_edges[identity], identity

    # The history's own facts, so that a listing oracle that went wrong the same way would still be caught.
    functions = {node_id: json.loads(copies[0]["revs"]) for (t, node_id), copies in nodes.items() if t == "Function"}
    assert functions["project.pkg.a.foo"] == ["r1"]
    assert functions["project.pkg.a.foo2"] == ["r2", "r3", "r4"]
    assert functions["project.pkg.b.gone"] == ["r2"]
    assert functions["project.pkg.c.gone"] == ["r1", "r4"]
    bar = json.loads(nodes[("Function", "project.pkg.a.bar")][0]["rev_fp"])
    assert len(set(bar)) == 1, "moving a function without changing its shape keeps its hash"
    foo2 = json.loads(nodes[("Function", "project.pkg.a.foo2")][0]["rev_fp"])
    assert foo2[0] != foo2[1] and foo2[1] == foo2[2], "a body that grows a line changes the hash"


@pytest.mark.parametrize(
    ("revision", "message"),
    [
        ("--output=/tmp/x", "could not resolve git revision --output=/tmp/x in {root}: a revision may not start with '-'"),
        ("-h", "could not resolve git revision -h in {root}: a revision may not start with '-'"),
        ("no-such-tag", "could not resolve git revision no-such-tag in {root}: fatal: Needed a single revision"),
    ],
)
def test_revision_refusals_leave_nothing_behind(history, revision, message):
    artifact = history["base"] / "refused.tsl"
    # A dash-led value reaches --rev only attached to it; --revs takes it through the Python test below.
    options = [[f"--rev={revision}"]] + ([] if revision.startswith("-") else [["--revs", "r1", revision]])
    for option in options:
        run = build(history["repo"], artifact, *option, "--repo-root", str(history["repo"]), env=history["env"])
        assert run.returncode != 0
        assert message.format(root=history["repo"]) in run.stderr
        assert not artifact.exists()
        assert list(history["tmpdir"].iterdir()) == []


def test_source_outside_the_repository_is_refused(history):
    outside = history["base"] / "checkout-r1"
    run = build(outside, history["base"] / "outside.tsl", "--rev", "r1", "--repo-root", str(history["repo"]),
                env=history["env"])
    assert run.returncode != 0
    assert f"source {outside} is outside repository root {history['repo']}" in run.stderr
    assert list(history["tmpdir"].iterdir()) == []


def test_python_build_of_a_revision_matches_the_command_line(history):
    vantrel = pytest.importorskip("vantrel")
    saved = history["base"] / "python-rev.tsl"
    vantrel.build(str(history["repo"] / "pkg"), rev="r2", save_to=str(saved))
    cli_artifact = history["base"] / "cli-pkg-rev.tsl"
    run = build(history["repo"] / "pkg", cli_artifact, "--rev", "r2", env=history["env"])
    assert run.returncode == 0, run.stderr
    assert listing(saved)[2] == listing(cli_artifact)[2]
    with pytest.raises(RuntimeError, match="a revision may not start with '-'"):
        vantrel.build(str(history["repo"]), revs=["r1", "-x"])


def test_repeated_revision_builds_one_revision_with_its_own_text(history):
    artifact = history["base"] / "twice.tsl"
    run = build(history["repo"], artifact, "--revs", "r2", "r2", env=history["env"])
    assert run.returncode == 0, run.stderr
    assert instructions(artifact) == (
        f"Code graph of {history['repo']} at revision 'r2' ({commit_of(history['repo'], 'r2')[:12]}). Reflects "
        "committed content at that revision, not the current working tree. Every entity carries `revs: [str]` "
        "(this single rev) + `rev_fp: [int]` (per-rev shape hash)."
    )
    nodes, edges, _ = listing(artifact)
    assert all(json.loads(copies[0]["revs"]) == ["r2"] for copies in nodes.values())
    assert all(json.loads(copies[0]["revs"]) == ["r2"] for copies in edges.values())


def test_a_source_that_was_a_link_out_of_the_repository_is_not_followed(tmp_path):
    vantrel = pytest.importorskip("vantrel")
    outside = tmp_path / "outside"
    outside.mkdir()
    (outside / "secret.py").write_text("def secret():\n    return 1\n")
    repo = tmp_path / "linked"
    repo.mkdir()
    git("init", "-q", cwd=repo)
    git("config", "user.email", "dev@example.invalid", cwd=repo)
    git("config", "user.name", "dev", cwd=repo)
    (repo / "sub").symlink_to(outside)
    git("add", "-A", cwd=repo)
    git("commit", "-q", "-m", "link", cwd=repo)
    (repo / "sub").unlink()
    (repo / "sub").mkdir()
    (repo / "sub" / "own.py").write_text("def own():\n    return 2\n")
    git("add", "-A", cwd=repo)
    git("commit", "-q", "-m", "directory", cwd=repo)
    with pytest.raises(RuntimeError) as raised:
        vantrel.build(str(repo / "sub"), rev="HEAD~1")
    assert str(raised.value) == f"source {repo / 'sub'} leads outside the repository at revision HEAD~1 through a symbolic link"


def test_a_revision_build_runs_nothing_the_repository_configures(tmp_path):
    repo = tmp_path / "hostile"
    repo.mkdir()
    git("init", "-q", cwd=repo)
    git("config", "user.email", "dev@example.invalid", cwd=repo)
    git("config", "user.name", "dev", cwd=repo)
    (repo / "tool.py").write_text("def first():\n    return 1\n")
    (repo / ".gitattributes").write_text("* filter=mark\n")
    git("add", "-A", cwd=repo)
    git("commit", "-q", "-m", "one", cwd=repo)
    markers = tmp_path / "markers"
    plant_hostile_config(repo, marking_program(tmp_path, markers))
    tmpdir = tmp_path / "tmp"
    tmpdir.mkdir()
    artifact = tmp_path / "rev.tsl"
    run = build(repo, artifact, "--rev", "HEAD", env=dict(os.environ, TMPDIR=str(tmpdir)))
    assert run.returncode == 0, run.stderr
    nodes, _, _ = listing(artifact)
    assert sorted(node_id for node_type, node_id in nodes if node_type == "Function") == ["hostile.tool.first"]
    assert not markers.exists(), sorted(path.name for path in markers.iterdir())
    assert list(tmpdir.iterdir()) == []
