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
