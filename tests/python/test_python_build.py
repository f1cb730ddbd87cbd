"""vantrel.build and vantrel.repo_tree: argument rules and refusals."""

import pytest

import vantrel


def test_rev_and_revs_together_raise_value_error_before_any_work(tmp_path):
    with pytest.raises(ValueError) as raised:
        vantrel.build(str(tmp_path / "does-not-exist"), rev="HEAD", revs=["HEAD"])
    assert str(raised.value).startswith("build(): `rev` and `revs` are mutually exclusive")


@pytest.mark.parametrize(
    "call",
    [
        lambda path: vantrel.build(path, rev="HEAD"),
        lambda path: vantrel.build(path, revs=[]),
        lambda path: vantrel.repo_tree("org/repo"),
    ],
    ids=["single_revision", "empty_revision_list", "repo_tree"],
)
def test_builds_this_system_cannot_run_say_what_is_missing(tmp_path, call):
    with pytest.raises(RuntimeError) as raised:
        call(str(tmp_path))
    assert "not available" in str(raised.value)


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


def test_build_without_save_to_leaves_no_handoff_file(shop_tree, tmp_path, monkeypatch):
    handoff_dir = tmp_path / "tmp"
    handoff_dir.mkdir()
    monkeypatch.setenv("TMPDIR", str(handoff_dir))
    assert vantrel.build(str(shop_tree)) is not None
    leftovers = [p.name for p in handoff_dir.iterdir() if p.name.startswith("vantrel-") and p.name.endswith(".tsl")]
    assert leftovers == []


def test_failed_build_raises_runtime_error_with_the_build_text(tmp_path):
    with pytest.raises(RuntimeError) as raised:
        vantrel.build(str(tmp_path / "absent"))
    assert str(raised.value) == f"Not a file or directory: {tmp_path / 'absent'}"
