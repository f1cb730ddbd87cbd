"""vantrel.build and vantrel.repo_tree: argument rules and refusals."""

import pytest

import vantrel


def test_rev_and_revs_together_raise_value_error_before_any_work(tmp_path):
    with pytest.raises(ValueError) as raised:
        vantrel.build(str(tmp_path / "does-not-exist"), rev="HEAD", revs=["HEAD"])
    assert str(raised.value).startswith("build(): `rev` and `revs` are mutually exclusive")


@pytest.mark.parametrize(
    ("call", "expected"),
    [
        (lambda path: vantrel.build(path, rev="HEAD"), "not a git repository: {path} (pass repo_root="),
        (lambda path: vantrel.build(path, revs=[]), "build_code_tree_revs requires at least one revision"),
        (lambda path: vantrel.repo_tree("org"), "repo must be in 'org/repo' format, got: \"org\""),
    ],
    ids=["single_revision_outside_a_repository", "empty_revision_list", "repo_tree_name"],
)
def test_builds_this_system_cannot_run_say_why(tmp_path, call, expected):
    with pytest.raises(RuntimeError) as raised:
        call(str(tmp_path))
    assert expected.format(path=tmp_path) in str(raised.value)


@pytest.fixture
def shop_tree(tmp_path):
    import pathlib
    import shutil

    fixture = pathlib.Path(__file__).resolve().parents[1] / "fixtures" / "loader" / "shop"
    target = tmp_path / "shop"
    shutil.copytree(fixture, target)
    return target


def test_build_with_save_to_keeps_the_file_and_returns_the_loaded_graph(shop_tree, tmp_path):
    saved = tmp_path / "out.tsl"
    graph = vantrel.build(str(shop_tree), save_to=str(saved))
    assert saved.is_file()
    assert graph is not None


def test_built_graph_file_records_its_edge_counts(shop_tree, tmp_path):
    graph = vantrel.build(str(shop_tree), save_to=str(tmp_path / "out.tsl"))
    counts = graph.edge_type_counts
    assert counts, "the saved metadata carries no edge counts"
    assert all(isinstance(count, int) and count > 0 for count in counts.values())


def test_build_without_save_to_leaves_no_handoff_file(shop_tree, tmp_path, monkeypatch):
    handoff_dir = tmp_path / "tmp"
    handoff_dir.mkdir()
    monkeypatch.setenv("TMPDIR", str(handoff_dir))
    assert vantrel.build(str(shop_tree)) is not None
    leftovers = [p.name for p in handoff_dir.iterdir() if p.name.startswith("vantrel-")]
    assert leftovers == []


def test_handoff_file_stays_owner_only_when_the_save_replaces_it(shop_tree, tmp_path, monkeypatch):
    import os
    import stat
    import sys
    import types

    handoff_dir = tmp_path / "tmp"
    handoff_dir.mkdir()
    monkeypatch.setenv("TMPDIR", str(handoff_dir))
    # The loader sees the file while it exists: record its permissions and what it holds.
    seen = []

    def load(path):
        info = os.stat(path)
        with open(path, "rb") as handle:
            seen.append((path, stat.S_IMODE(info.st_mode), handle.read(4)))
        return "loaded"

    fake = types.ModuleType("tessel")
    fake.load = load
    monkeypatch.setitem(sys.modules, "tessel", fake)
    # With no umask, a file created at 0666 would show as such.
    previous = os.umask(0)
    try:
        result = vantrel.build(str(shop_tree))
    finally:
        os.umask(previous)
    assert result == "loaded"
    assert len(seen) == 1
    path, mode, head = seen[0]
    assert os.path.dirname(path) == str(handoff_dir)
    assert mode == 0o600
    assert head[:3] == b"RGF"


def test_failed_build_raises_runtime_error_with_the_build_text(tmp_path):
    with pytest.raises(RuntimeError) as raised:
        vantrel.build(str(tmp_path / "absent"))
    assert str(raised.value) == f"Not a file or directory: {tmp_path / 'absent'}"


def test_build_with_embed_skills_saves_the_skill_and_recipe_records(shop_tree, tmp_path):
    import json
    import subprocess

    from conftest import CLI

    saved = tmp_path / "embedded.tsl"
    assert vantrel.build(str(shop_tree), save_to=str(saved), embed_skills=True) is not None
    run = subprocess.run([str(CLI), "query", "-g", str(saved), "--format", "json",
                          "MATCH (s:TesselSkill) WITH collect(s.name) AS skills "
                          "MATCH (r:TesselRecipe) RETURN skills, count(r) AS recipes"],
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    assert json.loads(run.stdout)["rows"] == [[["code_review"], 7]]
