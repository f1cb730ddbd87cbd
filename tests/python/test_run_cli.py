"""The command line run in-process through `vantrel._run_cli`: process exits, exceptions and output."""

import os
import subprocess
import sys

import pytest

from conftest import PYTHON_TREE


def run_in_child(argv, env_extra=None, cwd=None):
    """Runs `_run_cli(argv)` in a fresh interpreter, since help and usage errors end the process."""
    env = dict(os.environ, PYTHONPATH=str(PYTHON_TREE))
    env.update(env_extra or {})
    code = (
        "import sys, vantrel\n"
        "try:\n"
        f"    vantrel._run_cli({argv!r})\n"
        "except RuntimeError as error:\n"
        "    print('RuntimeError:', error, file=sys.stderr)\n"
        "    sys.exit(9)\n"
    )
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env, cwd=cwd, timeout=60)


@pytest.mark.parametrize(
    "argv, status, stream, fragment",
    [
        ([], 2, "stderr", "Usage: vantrel <COMMAND>"),
        (["--help"], 0, "stdout", "Usage: vantrel <COMMAND>"),
        (["--version"], 0, "stdout", "vantrel 0.2.31\n"),
        (["frobnicate"], 2, "stderr", "'frobnicate'"),
        (["query", "q", "--timeout", "0"], 2, "stderr", "got 0"),
        (["skill"], 2, "stderr", "Usage: vantrel skill <COMMAND>"),
    ],
    ids=["empty_list", "help", "version", "unknown_command", "bad_timeout", "skill_without_action"],
)
def test_parser_outcomes_end_the_process(argv, status, stream, fragment):
    result = run_in_child(argv)
    assert result.returncode == status, result.stderr
    assert fragment in getattr(result, stream)


def test_failed_command_raises_runtime_error_with_cause_chain(tmp_path):
    (tmp_path / "g.tsl").write_bytes(b"x")
    (tmp_path / "g.tsl.meta.json").write_text("{oops")
    result = run_in_child(["status", "--output", str(tmp_path / "g.tsl")])
    assert result.returncode == 9
    sidecar = os.path.realpath(tmp_path / "g.tsl") + ".meta.json"
    # The outer message, then the JSON reader's own message after ": ".
    assert f"RuntimeError: invalid metadata sidecar: {sidecar}: " in result.stderr


def test_status_prints_verdict_and_returns_none(tmp_path):
    result = run_in_child(["status", "-o", str(tmp_path / "none.tsl"), "--format", "json"])
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith('{"fresh":false,"graph":')
    assert result.stdout.endswith('"reason":"graph artifact or metadata sidecar is missing","status":"missing"}\n')


def test_skill_install_dry_run_in_process(tmp_path):
    result = run_in_child(["skill", "install", "--dry-run", "--host", "claude"], env_extra={"HOME": str(tmp_path)})
    assert result.returncode == 0, result.stderr
    assert result.stdout == f"would install claude skill at {tmp_path}/.claude/skills/vantrel-code-review\n"


def test_text_instead_of_list_is_a_type_error():
    import vantrel

    with pytest.raises(TypeError):
        vantrel._run_cli("--help")
