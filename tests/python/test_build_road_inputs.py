"""Inputs on the build road that used to be lost or misread: paths holding NUL, files that are not UTF-8,
definitions nested past the parser's bound, and data files too large to parse."""

import json
import subprocess

import pytest

import vantrel
from conftest import BUILD_DIR

CLI = BUILD_DIR / "bin" / "vantrel-cli"
TRUNCATION = "definitions nested deeper than 100 levels were not recorded (first at line 101)"


@pytest.fixture
def tree(tmp_path):
    root = tmp_path / "tree"
    root.mkdir()
    (root / "ok.py").write_text("def ok():\n    return 1\n")
    return root


@pytest.mark.parametrize(
    "parameter, call",
    [
        ("src_dir", lambda tree, out: vantrel.build(str(tree) + "\x00ignored", save_to=str(out))),
        ("save_to", lambda tree, out: vantrel.build(str(tree), save_to=str(out) + "\x00.bak")),
        ("repo_root", lambda tree, out: vantrel.build(str(tree), save_to=str(out), repo_root=str(tree) + "\x00")),
        ("project_root", lambda tree, out: vantrel.read_manifest(str(tree) + "\x00x")),
        ("path", lambda tree, out: vantrel.language_for_path("a.py\x00.rs")),
        # git would end the revision at the NUL and build another one.
        ("rev", lambda tree, out: vantrel.build(str(tree), save_to=str(out), rev="HEAD\x00~1")),
    ],
    ids=["build_src_dir", "build_save_to", "build_repo_root", "read_manifest", "language_for_path", "build_rev"],
)
def test_embedded_nul_in_a_path_is_refused_as_os_refuses_it(tree, tmp_path, parameter, call):
    out = tmp_path / "out.tsl"
    with pytest.raises(ValueError) as raised:
        call(tree, out)
    assert str(raised.value) == "embedded null byte"
    assert raised.value.__notes__ == [f"while processing '{parameter}'"]
    # Nothing was built at the path before the NUL.
    assert not out.exists()


def test_path_without_nul_still_names_its_language():
    assert vantrel.language_for_path("a.py") == "python"
    assert vantrel.language_for_path("src/a.rs") == "rust"


def built_files(tree, artifact):
    """path -> (skip_reason, truncation, loc) of every File node of a build of `tree`."""
    run = subprocess.run([str(CLI), "build", str(tree), "--output", str(artifact)], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    query = "MATCH (f:File) RETURN f.path, f.skip_reason, f.truncation, f.loc ORDER BY f.path"
    run = subprocess.run(
        [str(CLI), "query", "-g", str(artifact), "--format", "json", query], capture_output=True, text=True
    )
    assert run.returncode == 0, run.stderr
    return {row[0]: tuple(row[1:]) for row in json.loads(run.stdout)["rows"]}


def test_files_that_are_not_utf8_stay_in_the_graph_with_their_reason(tree, tmp_path):
    (tree / "latin1.py").write_bytes("# -*- coding: latin-1 -*-\ndef café():\n    pass\n".encode("latin-1"))
    (tree / "utf16.py").write_bytes("def f():\n    pass\n".encode("utf-16"))
    (tree / "binary.py").write_bytes(bytes(range(256)))
    (tree / "latin1.rs").write_bytes("// grüße\nfn f() {}\n".encode("latin-1"))
    (tree / "latin1.dart").write_bytes("// grüße\nvoid f() {}\n".encode("latin-1"))
    files = built_files(tree, tmp_path / "g.tsl")
    assert files == {
        "binary.py": ("not_utf8", None, 2),
        "latin1.dart": ("not_utf8", None, 2),
        "latin1.py": ("not_utf8", None, 3),
        "latin1.rs": ("not_utf8", None, 2),
        "ok.py": (None, None, 2),
        "utf16.py": ("not_utf8", None, 3),  # the last line feed is followed by its zero byte
    }


@pytest.mark.parametrize(
    "name, source, defined",
    [
        ("legacy.c", b"/* \xff */ int g(void) { return 0; }\n", ["g"]),
        ("legacy.cpp", b"/* \xff */ int g() { return 0; }\n", ["g"]),
        ("Legacy.java", b"/* \xff */ class G { void g() {} }\n", ["G", "g"]),
        ("Legacy.cs", b"/* \xff */ class G { void g() {} }\n", ["G", "g"]),
    ],
    ids=["c", "cpp", "java", "csharp"],
)
def test_a_legacy_byte_in_a_leading_comment_is_parsed_past(tmp_path, name, source, defined):
    root = tmp_path / "legacy"
    root.mkdir()
    (root / name).write_bytes(source)
    artifact = tmp_path / "g.tsl"
    run = subprocess.run([str(CLI), "build", str(root), "--output", str(artifact)], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    query = "MATCH (:File {path: $path})-[:DEFINES]->(d) RETURN d.name ORDER BY d.name"
    run = subprocess.run(
        [str(CLI), "query", "-g", str(artifact), "--format", "json", "--param", f"path={name}", query],
        capture_output=True,
        text=True,
    )
    assert run.returncode == 0, run.stderr
    assert [row[0] for row in json.loads(run.stdout)["rows"]] == defined


def test_definitions_past_the_nesting_bound_mark_their_file(tree, tmp_path):
    source = "".join("    " * level + f"def f{level}():\n" for level in range(150)) + "    " * 150 + "pass\n"
    (tree / "deep.py").write_text(source)
    files = built_files(tree, tmp_path / "g.tsl")
    assert files["deep.py"] == (None, TRUNCATION, 151)
    assert files["ok.py"] == (None, None, 2)


def test_source_file_over_the_size_bound_is_kept_unparsed(tree, tmp_path):
    # One byte over 16 MiB of plain assignments: recorded as too large, with its line count, instead of
    # being parsed into a tree dozens of times its size.
    line = "value = 1\n"
    count = 16 * 1024 * 1024 // len(line) + 1
    (tree / "data.py").write_text(line * count)
    files = built_files(tree, tmp_path / "g.tsl")
    assert files["data.py"] == ("too_large", None, count)
    assert files["ok.py"] == (None, None, 2)
