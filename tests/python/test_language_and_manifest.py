import inspect
import os
import pathlib
import tomllib

import pytest

import vantrel


@pytest.mark.parametrize(
    "path, language",
    [
        ("a/b.tsx", "typescript"),
        ("src/lib.rs", "rust"),
        ("pkg/mod.pyi", "python"),
        ("x.cc", "cpp"),
        ("Main.R", "r"),
        (".eslintrc.js", "javascript"),
        ("pkg.go/", "go"),
        ("Makefile", None),
        (".rs", None),
        ("x.RS", None),
        ("name.", None),
        ("..", None),
        ("", None),
        ("a/b.tar.gz", None),
    ],
)
def test_language_for_path(path, language):
    assert vantrel.language_for_path(path) == language


class PathLikeStr:
    def __fspath__(self):
        return "a.rs"


@pytest.mark.parametrize(
    "call, exception, message, note",
    [
        (lambda: vantrel.language_for_path(pathlib.Path("a.rs")), TypeError, None, "path"),
        (lambda: vantrel.language_for_path(PathLikeStr()), TypeError, None, "path"),
        (lambda: vantrel.language_for_path(b"a.rs"), TypeError, None, "path"),
        (lambda: vantrel.language_for_path(None), TypeError, None, "path"),
        (lambda: vantrel.language_for_path("\udc80.rs"), UnicodeEncodeError, None, "path"),
        (lambda: vantrel.language_for_path(), TypeError,
         "language_for_path() missing 1 required positional argument: 'path'", None),
        (lambda: vantrel.language_for_path("a", "b"), TypeError,
         "language_for_path() takes 1 positional arguments but 2 were given", None),
        (lambda: vantrel.language_for_path(paths="a"), TypeError,
         "language_for_path() got an unexpected keyword argument 'paths'", None),
        (lambda: vantrel.language_for_path("a", path="b"), TypeError,
         "language_for_path() got multiple values for argument 'path'", None),
        (lambda: vantrel.read_manifest(b"."), TypeError, None, "project_root"),
        (lambda: vantrel.read_manifest(3), TypeError, None, "project_root"),
        (lambda: vantrel.read_manifest(), TypeError,
         "read_manifest() missing 1 required positional argument: 'project_root'", None),
        (lambda: vantrel.read_manifest(".", "."), TypeError,
         "read_manifest() takes 1 positional arguments but 2 were given", None),
        (lambda: vantrel.read_manifest(".", root="."), TypeError,
         "read_manifest() got an unexpected keyword argument 'root'", None),
        (lambda: vantrel.read_manifest(".", project_root="."), TypeError,
         "read_manifest() got multiple values for argument 'project_root'", None),
    ],
    ids=[
        "language_for_path_pathlib_path", "language_for_path_fspath_object", "language_for_path_bytes",
        "language_for_path_none", "language_for_path_lone_surrogate", "language_for_path_no_arguments",
        "language_for_path_extra_positional", "language_for_path_unknown_keyword",
        "language_for_path_positional_and_keyword", "read_manifest_bytes", "read_manifest_int",
        "read_manifest_no_arguments", "read_manifest_extra_positional", "read_manifest_unknown_keyword",
        "read_manifest_positional_and_keyword",
    ],
)
def test_argument_errors(call, exception, message, note):
    with pytest.raises(exception) as raised:
        call()
    assert type(raised.value) is exception
    if message is not None:
        assert str(raised.value) == message
    expected_notes = [f"while processing '{note}'"] if note else None
    assert getattr(raised.value, "__notes__", None) == expected_notes


def test_required_argument_binds_by_keyword():
    assert vantrel.language_for_path(path="x.py") == "python"


def test_signatures_and_docstrings():
    assert str(inspect.signature(vantrel.read_manifest)) == "(project_root)"
    assert str(inspect.signature(vantrel.language_for_path)) == "(path)"
    assert vantrel.read_manifest.__doc__.startswith("Read a project manifest and return a dict")
    assert vantrel.language_for_path.__doc__.startswith("Map a file path to its vantrel language identifier")
    assert vantrel.read_manifest.__module__ == vantrel.vantrel.__name__ == "vantrel.vantrel"
    assert str(inspect.signature(vantrel._run_cli)) == "(argv, *, embedder=None)"
    assert vantrel.build.__doc__.startswith("Parse a directory into a `tessel.KnowledgeGraph`.")
    assert str(inspect.signature(vantrel._run_mcp_server)) == "(argv, *, embedder_host=None)"
    # The module adds its functions in this order.
    assert vantrel.__all__ == [
        "__version__", "build", "repo_tree", "read_manifest", "language_for_path", "_run_cli", "_run_mcp_server",
    ]


PYPROJECT = """
[project]
name = "demo"
version = "1.0"
description = "Demo project"
authors = [{name = "Ada", email = "ada@example.org"}]
license = {text = "MIT"}
urls = {Repository = "https://example.org/demo"}
dependencies = ["numpy>=1"]
[build-system]
build-backend = "maturin"
"""

CARGO = """
[package]
name = "demo-core"
version = "0.3.0"
[dependencies]
pyo3 = "0.20"
"""


def test_combined_python_and_rust_project(tmp_path):
    (tmp_path / "demo").mkdir()
    (tmp_path / "demo" / "__init__.py").write_text("")
    (tmp_path / "src").mkdir()
    (tmp_path / "tests").mkdir()
    (tmp_path / "web").mkdir()
    (tmp_path / "web" / "app.ts").write_text("")
    (tmp_path / "pyproject.toml").write_text(PYPROJECT)
    (tmp_path / "Cargo.toml").write_text(CARGO)
    manifest = vantrel.read_manifest(tmp_path)
    assert list(manifest) == [
        "name", "version", "description", "languages", "authors", "license", "repository_url",
        "manifest_path", "build_system", "source_roots", "test_roots",
    ]
    assert manifest == {
        "name": "demo",
        "version": "1.0",
        "description": "Demo project",
        "languages": ["python", "rust"],
        "authors": ["Ada <ada@example.org>"],
        "license": "MIT",
        "repository_url": "https://example.org/demo",
        "manifest_path": "pyproject.toml",
        "build_system": "maturin",
        "source_roots": [str(tmp_path / "demo"), str(tmp_path / "src"), str(tmp_path / "web")],
        "test_roots": [str(tmp_path / "tests")],
    }


def test_cargo_workspace_members(tmp_path):
    for member in ("crates/a/src", "crates/b", "cli/src"):
        (tmp_path / member).mkdir(parents=True)
    (tmp_path / "Cargo.toml").write_text('[workspace]\nmembers = ["crates/*", "cli"]\n')
    manifest = vantrel.read_manifest(str(tmp_path))
    assert manifest["name"] == tmp_path.name
    assert manifest["version"] is None
    assert manifest["languages"] == ["rust"]
    assert manifest["build_system"] == "cargo"
    assert manifest["manifest_path"] == "Cargo.toml"
    assert manifest["source_roots"] == [str(tmp_path / "crates/a/src"), str(tmp_path / "cli/src")]
    assert manifest["test_roots"] == []


def test_lookup_order(tmp_path):
    assert vantrel.read_manifest(tmp_path) is None
    (tmp_path / "Cargo.toml").write_text(CARGO)
    (tmp_path / "pyproject.toml").mkdir()
    assert vantrel.read_manifest(tmp_path)["name"] == "demo-core"
    (tmp_path / "pyproject.toml").rmdir()
    (tmp_path / "pyproject.toml").write_text('[project]\nname = "py"\n')
    assert vantrel.read_manifest(tmp_path)["name"] == "py"


def test_manifest_roots_stay_inside_the_project(tmp_path):
    project = tmp_path / "project"
    (tmp_path / "outside" / "src").mkdir(parents=True)
    project.mkdir()
    (project / "pyproject.toml").write_text(
        '[project]\nname = "p"\n[tool.pytest.ini_options]\ntestpaths = ["/", "..", "../outside"]\n'
        '[tool.hatch.build.targets.wheel]\npackages = ["/", "../outside/src"]\n'
    )
    manifest = vantrel.read_manifest(project)
    assert manifest["source_roots"] == []
    assert manifest["test_roots"] == []


def test_read_errors_name_the_manifest(tmp_path):
    path = tmp_path / "pyproject.toml"
    path.write_bytes(b'[project]\nname = "\xff"\n')
    with pytest.raises(RuntimeError) as raised:
        vantrel.read_manifest(tmp_path)
    assert str(raised.value) == f"failed to read {path}: stream did not contain valid UTF-8"
    path.write_text("[project\n")
    with pytest.raises(RuntimeError) as raised:
        vantrel.read_manifest(tmp_path)
    assert str(raised.value).startswith(f"failed to read {path}: TOML parse error at line 1, column ")


def test_project_root_that_is_not_utf8(tmp_path):
    root = os.fsdecode(bytes(tmp_path) + b"/\xff-proj")
    os.mkdir(root)
    with open(os.path.join(root, "Cargo.toml"), "w") as out:
        out.write("[package]\nversion = \"1\"\n")
    manifest = vantrel.read_manifest(root)
    assert manifest["name"] == ""  # the directory's name is not UTF-8
    assert manifest["version"] == "1"


# Documents on both sides of the TOML grammar; Python's tomllib decides which ones parse.
TOML_DOCUMENTS = [
    'a = 1\n',
    'a = "x"\nb = \'y\'\nc = """multi\nline"""\n',
    '[t]\nk = 1\n[t.sub]\nk = 2\n',
    '[[arr]]\nx = 1\n[[arr]]\nx = 2\n',
    'd = 1979-05-27T07:32:00Z\nt = 07:32:00\nday = 1979-05-27\n',
    'f = 6.626e-34\ninf = inf\nnan = nan\nh = 0xDEADBEEF\no = 0o755\nb = 0b1101\n',
    'inline = {a = 1, b = {c = 2}}\n',
    'arr = [1, 2, 3,]\n',
    '"quoted key" = 1\n\'lit\' = 2\ndotted.key.path = 3\n',
    'u = "\\u00e9\\U0001F600"\n',
    'a = 1\na = 2\n',
    '[t]\n[t]\n',
    'a = \n',
    'a = "unterminated\n',
    'inline = {a = 1,}\n',
    'inline = {a = 1\n, b = 2}\n',
    'x = 1979-05-27T25:00:00Z\n',
    'a.b = 1\na = 2\n',
    'key = "bad escape \\q"\n',
    '= 1\n',
    'a = [1, 2\n',
    '[[t]]\n[t]\n',
    'x = 0x\n',
    'x = 01\n',
    'x = 1__0\n',
    'x = +inf\ny = -nan\n',
    'x = "\x7f"\n',
    'tab\t= 1\n',
    'x = 1.\n',
    'x = .5\n',
    'x = "\\e"\n',
    'x = "\\x41"\n',
    't = 07:32\n',
    '\u00e9 = 1\n',
    'x = 1979-05-27 07:32:00\n',
    'a = [1, "mixed", {b = 2}]\n',
    '[a.b]\n[a]\nc = 1\n',
    'a = {b = 1}\na.c = 2\n',
    'x = "line\\\n   continued"\n',
    "x = '''raw\nlines'''\n",
]


def manifest_parses(tmp_path, document):
    (tmp_path / "pyproject.toml").write_text(document)
    try:
        vantrel.read_manifest(tmp_path)
        return True
    except RuntimeError as error:
        assert "TOML parse error at line " in str(error)
        return False


def tomllib_parses(document):
    try:
        tomllib.loads(document)
        return True
    except tomllib.TOMLDecodeError:
        return False


@pytest.mark.parametrize("document", TOML_DOCUMENTS)
def test_toml_acceptance_matches_tomllib(tmp_path, document):
    assert manifest_parses(tmp_path, document) == tomllib_parses(document), document


# Where the TOML library we read with and tomllib disagree; pinned so that a change of either shows up.
KNOWN_DIFFERENCES = [
    # A leading byte order mark is skipped; tomllib refuses it.
    ("\ufeffa = 1\n", True),
    # Integers are 64-bit signed as TOML requires; tomllib keeps arbitrary precision.
    ("x = 9_223_372_036_854_775_808\n", False),
    # A float literal beyond the double range is refused; tomllib reads it as inf.
    ("x = 1e400\n", False),
]


@pytest.mark.parametrize(
    "document, we_parse", KNOWN_DIFFERENCES, ids=["byte_order_mark", "integer_beyond_64_bits", "float_beyond_double"]
)
def test_known_differences_from_tomllib(tmp_path, document, we_parse):
    assert tomllib_parses(document) != we_parse
    assert manifest_parses(tmp_path, document) == we_parse
