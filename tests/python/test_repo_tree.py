"""vantrel.repo_tree against local repositories made at test time, never the network.

git is pointed at a local bare repository through a global configuration file whose `insteadOf` rewrites the
GitHub address, so the clone road (init, remote add, shallow fetch, detached checkout) runs as it would against
the host. The built graphs are read back through their listings.
"""

import os
import pathlib
import subprocess

import pytest

from conftest import built_tool
from hostile_git import marking_program, plant_hostile_config

vantrel = pytest.importorskip("vantrel")


def git(*args, cwd=None):
    return subprocess.run(["git", *args], cwd=cwd, check=True, capture_output=True, text=True).stdout.strip()


def function_ids(artifact):
    run = subprocess.run([str(built_tool("graph_listing")), "--ids", "--artifact", str(artifact)],
                         capture_output=True, text=True, check=True)
    return sorted(line.split("\t")[2] for line in run.stdout.splitlines() if line.startswith("node\tFunction\t"))


@pytest.fixture
def host(tmp_path, monkeypatch):
    """A bare repository standing for https://github.com/acme/tool, and a private TMPDIR."""
    remote_root = tmp_path / "host"
    work = tmp_path / "work"
    work.mkdir()
    git("init", "-q", "-b", "main", cwd=work)
    git("config", "user.email", "dev@example.invalid", cwd=work)
    git("config", "user.name", "dev", cwd=work)
    (work / "tool.py").write_text("def first():\n    return 1\n")
    git("add", "-A", cwd=work)
    git("commit", "-q", "-m", "one", cwd=work)
    git("checkout", "-q", "-b", "feature", cwd=work)
    (work / "extra.py").write_text("def on_feature():\n    return 2\n")
    git("add", "-A", cwd=work)
    git("commit", "-q", "-m", "feature", cwd=work)
    git("checkout", "-q", "main", cwd=work)
    bare = remote_root / "acme" / "tool.git"
    git("clone", "-q", "--bare", str(work), str(bare))
    config = tmp_path / "gitconfig"
    config.write_text(f'[url "file://{remote_root}/"]\n\tinsteadOf = https://github.com/\n')
    monkeypatch.setenv("GIT_CONFIG_GLOBAL", str(config))
    monkeypatch.delenv("GITHUB_TOKEN", raising=False)
    tmpdir = tmp_path / "tmp"
    tmpdir.mkdir()
    monkeypatch.setenv("TMPDIR", str(tmpdir))
    return {"work": work, "bare": bare, "tmp": tmp_path, "tmpdir": tmpdir}


def test_clone_then_refresh_follows_the_branch_tip(host):
    clone_to = host["tmp"] / "clones"
    saved = host["tmp"] / "one.tsl"
    vantrel.repo_tree("acme/tool", clone_to=str(clone_to), save_to=str(saved))
    assert function_ids(saved) == ["tool.first"]
    assert git("config", "--get", "remote.origin.url", cwd=clone_to / "acme" / "tool") == "https://github.com/acme/tool.git"

    (host["work"] / "tool.py").write_text("def first():\n    return 1\n\n\ndef second():\n    return first()\n")
    git("commit", "-q", "-am", "two", cwd=host["work"])
    git("push", "-q", str(host["bare"]), "main", cwd=host["work"])
    vantrel.repo_tree("acme/tool", clone_to=str(clone_to), save_to=str(saved))
    assert function_ids(saved) == ["tool.first", "tool.second"]

    vantrel.repo_tree("acme/tool", clone_to=str(clone_to), branch="feature", save_to=str(saved))
    assert function_ids(saved) == ["tool.extra.on_feature", "tool.first"]


def test_without_clone_to_nothing_is_left_behind(host):
    saved = host["tmp"] / "temp.tsl"
    vantrel.repo_tree("acme/tool", save_to=str(saved))
    assert function_ids(saved) == ["tool.first"]
    with pytest.raises(RuntimeError, match="^git fetch failed: "):
        vantrel.repo_tree("acme/missing")
    assert list(host["tmpdir"].iterdir()) == []


@pytest.mark.parametrize(
    ("repo", "message"),
    [
        ("a/b/c", "repo must be in 'org/repo' format, got: \"a/b/c\""),
        ("nope", "repo must be in 'org/repo' format, got: \"nope\""),
        ("", "repo must be in 'org/repo' format, got: \"\""),
        ("../x", "repo must be in 'org/repo' format with plain names"),
        ("org/..", "repo must be in 'org/repo' format with plain names"),
        ("./x", "repo must be in 'org/repo' format with plain names"),
        ("org/", "repo must be in 'org/repo' format with plain names"),
        ("-c/x", "repo must be in 'org/repo' format with plain names"),
        ("org/-x", "repo must be in 'org/repo' format with plain names"),
        ("a\\..\\../x", "repo must be in 'org/repo' format with plain names"),
    ],
)
def test_bad_names_touch_nothing(host, repo, message):
    clone_to = host["tmp"] / "clones"
    clone_to.mkdir()
    with pytest.raises(RuntimeError) as raised:
        vantrel.repo_tree(repo, clone_to=str(clone_to))
    assert str(raised.value).startswith(message)
    assert list(clone_to.iterdir()) == []
    assert list(host["tmp"].glob("x")) == []


def cached_clone(host):
    clone_to = host["tmp"] / "clones"
    vantrel.repo_tree("acme/tool", clone_to=str(clone_to))
    return clone_to, clone_to / "acme" / "tool"


def test_cached_clone_with_local_changes_is_left_as_it_was(host):
    clone_to, clone = cached_clone(host)
    (clone / "tool.py").write_text("changed\n")
    (clone / "untracked.py").write_text("x = 1\n")
    with pytest.raises(RuntimeError) as raised:
        vantrel.repo_tree("acme/tool", clone_to=str(clone_to))
    assert str(raised.value) == f"cached clone has local changes: {clone}"
    assert (clone / "tool.py").read_text() == "changed\n"
    assert (clone / "untracked.py").exists()


@pytest.mark.parametrize(
    ("origin", "mismatch"),
    [
        ("git@GitHub.com:Acme/Tool.git/", False),
        ("ssh://git@github.com/acme/tool.git.git", False),
        ("http://github.com/acme/tool/", False),
        ("https://gitlab.com/acme/tool.git", True),
        ("https://github.com/acme/other.git", True),
    ],
)
def test_cached_clone_origin_is_compared_in_canonical_form(host, origin, mismatch):
    clone_to, clone = cached_clone(host)
    git("remote", "set-url", "origin", origin, cwd=clone)
    if mismatch:
        with pytest.raises(RuntimeError) as raised:
            vantrel.repo_tree("acme/tool", clone_to=str(clone_to))
        assert str(raised.value) == f"cached clone origin mismatch: expected https://github.com/acme/tool.git, found {origin}"
    else:
        # The address no longer goes through the rewrite, so the fetch fails: the origin check itself passed.
        with pytest.raises(RuntimeError, match="^git fetch failed: "):
            vantrel.repo_tree("acme/tool", clone_to=str(clone_to))


def test_cached_path_without_a_repository_is_refused(host):
    clone = host["tmp"] / "clones" / "acme" / "tool"
    clone.mkdir(parents=True)
    (clone / ".git").write_text("gitdir: /elsewhere\n")
    with pytest.raises(RuntimeError) as raised:
        vantrel.repo_tree("acme/tool", clone_to=str(host["tmp"] / "clones"))
    assert str(raised.value) == f"cached path is not a git repository: {clone}"


@pytest.mark.parametrize("from_environment", [False, True])
def test_a_token_never_shows_in_what_fails(host, monkeypatch, from_environment):
    import base64

    token = "s3cret-token"
    credential = base64.b64encode(b"x-access-token:" + token.encode()).decode()
    # A fetch that fails and echoes the configured header back: the rewrite points at a path named after it.
    config = pathlib.Path(os.environ["GIT_CONFIG_GLOBAL"])
    config.write_text(config.read_text() + f'[url "file:///nowhere/{token}/{credential}/"]\n\tinsteadOf = https://github.com/acme/secret\n')
    kwargs = {}
    if from_environment:
        monkeypatch.setenv("GITHUB_TOKEN", token)
    else:
        kwargs["token"] = token
    with pytest.raises(RuntimeError) as raised:
        vantrel.repo_tree("acme/secret", clone_to=str(host["tmp"] / "clones"), **kwargs)
    text = str(raised.value)
    assert text.startswith("git fetch failed: ")
    assert "***" in text
    assert token not in text and credential not in text


def test_branch_led_by_a_dash_is_refused(host):
    with pytest.raises(RuntimeError) as raised:
        vantrel.repo_tree("acme/tool", clone_to=str(host["tmp"] / "clones"), branch="--upload-pack=touch x")
    assert str(raised.value) == "branch may not start with '-', got: \"--upload-pack=touch x\""
    assert not (host["tmp"] / "clones").exists()


def test_a_relative_base_named_like_an_option_is_a_directory(host, monkeypatch):
    monkeypatch.chdir(host["tmp"])
    saved = host["tmp"] / "dash.tsl"
    vantrel.repo_tree("acme/tool", clone_to="-q", save_to=str(saved))
    assert function_ids(saved) == ["tool.first"]
    assert (host["tmp"] / "-q" / "acme" / "tool" / ".git").is_dir()


def test_a_cached_clone_runs_nothing_its_configuration_names(host):
    clone_to, clone = cached_clone(host)
    markers = host["tmp"] / "markers"
    plant_hostile_config(clone, marking_program(host["tmp"], markers), attributes=True)
    # A new commit makes the refresh write the file, which is where a filter would run.
    (host["work"] / "tool.py").write_text("def first():\n    return 1\n\n\ndef second():\n    return first()\n")
    git("commit", "-q", "-am", "two", cwd=host["work"])
    git("push", "-q", str(host["bare"]), "main", cwd=host["work"])
    saved = host["tmp"] / "again.tsl"
    vantrel.repo_tree("acme/tool", clone_to=str(clone_to), save_to=str(saved))
    assert function_ids(saved) == ["tool.first", "tool.second"]
    assert not markers.exists(), sorted(path.name for path in markers.iterdir())
