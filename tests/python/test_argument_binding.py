"""The argument binding layer, reached through `_binding_probe`, a test-only module that binds against the real
parameter tables of all six functions and returns what a function body would receive."""
import collections.abc
import os
import pathlib
import sys

import pytest

from conftest import BUILD_DIR

sys.path.insert(0, str(BUILD_DIR / "python_tests"))
import _binding_probe as probe  # noqa: E402

BUILD_PARAMETERS = [
    "src_dir", "save_to", "verbose", "include_tests", "max_loc_per_file", "include_docs", "rev", "revs",
    "repo_root", "embed_skills",
]


def build(*args, **kwargs):
    return dict(zip(BUILD_PARAMETERS, probe.build(*args, **kwargs)))


def kwargs_id(kwargs):
    """A readable, stable case id: each keyword with its value, objects by their type (their repr holds an address)."""
    def shown(value):
        if value is None or isinstance(value, (bool, int, float, str, bytes, list, tuple, dict)):
            return repr(value)
        return type(value).__name__
    return ",".join(f"{name}={shown(value)}" for name, value in kwargs.items())


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class BytesPath:
    def __fspath__(self):
        return b"/x"


class StrPath:
    def __fspath__(self):
        return "/from/fspath"


class Texts(collections.abc.Sequence):
    def __init__(self, *items):
        self.items = items

    def __getitem__(self, index):
        return self.items[index]

    def __len__(self):
        return len(self.items)


def test_left_out_and_none_are_absent():
    assert build("src") == {name: (b"src" if name == "src_dir" else None) for name in BUILD_PARAMETERS}
    assert build("src", save_to=None, max_loc_per_file=None, rev=None, revs=None, repo_root=None) == build("src")
    assert build(src_dir="src") == build("src")


CONVERSIONS = [
    ({"verbose": True, "include_tests": False}, {"verbose": True, "include_tests": False}),
    ({"max_loc_per_file": 0}, {"max_loc_per_file": 0}),
    ({"max_loc_per_file": 2**64 - 1}, {"max_loc_per_file": 2**64 - 1}),
    ({"max_loc_per_file": True}, {"max_loc_per_file": 1}),
    ({"max_loc_per_file": Index(7)}, {"max_loc_per_file": 7}),
    ({"revs": ["a", "b"]}, {"revs": ["a", "b"]}),
    ({"revs": ("a",)}, {"revs": ["a"]}),
    ({"revs": []}, {"revs": []}),
    ({"revs": Texts("x", "y")}, {"revs": ["x", "y"]}),
    ({"rev": "HEAD~1"}, {"rev": "HEAD~1"}),
    ({"save_to": pathlib.Path("/tmp/g.tsl")}, {"save_to": b"/tmp/g.tsl"}),
    ({"repo_root": StrPath()}, {"repo_root": b"/from/fspath"}),
    ({"save_to": os.fsdecode(b"/tmp/\xff.tsl")}, {"save_to": b"/tmp/\xff.tsl"}),
]


@pytest.mark.parametrize("kwargs, converted", CONVERSIONS, ids=[kwargs_id(kwargs) for kwargs, _ in CONVERSIONS])
def test_conversions(kwargs, converted):
    values = build("src", **kwargs)
    for name, value in converted.items():
        assert values[name] == value
        assert type(values[name]) is type(value)


CONVERSION_ERRORS = [
    ({"verbose": 1}, TypeError, "verbose"),
    ({"verbose": None}, TypeError, "verbose"),
    ({"embed_skills": "yes"}, TypeError, "embed_skills"),
    ({"max_loc_per_file": -1}, OverflowError, "max_loc_per_file"),
    ({"max_loc_per_file": 2**64}, OverflowError, "max_loc_per_file"),
    ({"max_loc_per_file": 1.5}, TypeError, "max_loc_per_file"),
    ({"max_loc_per_file": "3"}, TypeError, "max_loc_per_file"),
    ({"revs": "abc"}, TypeError, "revs"),
    ({"revs": ["a", 1]}, TypeError, "revs"),
    ({"revs": {"a": 1}}, TypeError, "revs"),
    ({"revs": ["\udc80"]}, UnicodeEncodeError, "revs"),
    ({"rev": pathlib.Path("x")}, TypeError, "rev"),
    ({"save_to": b"/x"}, TypeError, "save_to"),
    ({"save_to": BytesPath()}, TypeError, "save_to"),
    ({"repo_root": 5}, TypeError, "repo_root"),
    # Values are converted in table order: the first failing one is reported.
    ({"max_loc_per_file": -1, "verbose": 1}, TypeError, "verbose"),
    ({"embed_skills": 0, "rev": 3}, TypeError, "rev"),
]


@pytest.mark.parametrize(
    "kwargs, exception, note", CONVERSION_ERRORS, ids=[kwargs_id(kwargs) for kwargs, _, _ in CONVERSION_ERRORS]
)
def test_conversion_errors_carry_the_parameter_note(kwargs, exception, note):
    with pytest.raises(exception) as raised:
        build("src", **kwargs)
    assert type(raised.value) is exception
    assert raised.value.__notes__ == [f"while processing '{note}'"]


def test_required_parameter_note():
    with pytest.raises(TypeError) as raised:
        probe._run_cli("--help")
    assert raised.value.__notes__ == ["while processing 'argv'"]
    assert probe._run_mcp_server(["--stdio"]) == (["--stdio"], None)
    with pytest.raises(TypeError) as raised:
        build(None)
    assert raised.value.__notes__ == ["while processing 'src_dir'"]


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: probe.build("a", "b"), "build() takes 1 positional arguments but 2 were given"),
        (lambda: probe.repo_tree("o/r", None, None), "repo_tree() takes 1 positional arguments but 3 were given"),
        (lambda: probe.build(), "build() missing 1 required positional argument: 'src_dir'"),
        (lambda: probe.build(verbose=True), "build() missing 1 required positional argument: 'src_dir'"),
        (lambda: probe.build("a", verbos=True), "build() got an unexpected keyword argument 'verbos'"),
        (lambda: probe.build("a", src_dir="b"), "build() got multiple values for argument 'src_dir'"),
        (lambda: probe._run_cli(), "_run_cli() missing 1 required positional argument: 'argv'"),
    ],
    ids=[
        "build_extra_positional", "repo_tree_extra_positionals", "build_no_arguments", "build_keyword_without_required",
        "build_unknown_keyword", "build_positional_and_keyword_for_one", "run_cli_no_arguments",
    ],
)
def test_binding_errors_use_the_interpreter_wording(call, message):
    with pytest.raises(TypeError) as raised:
        call()
    assert str(raised.value) == message
    assert not hasattr(raised.value, "__notes__")


def test_numpy_boolean_is_a_flag():
    # scripts/setup installs numpy, so that this runs on every machine instead of skipping where it is missing.
    import numpy
    assert build("src", verbose=numpy.bool_(True))["verbose"] is True


def test_faults_raise_the_panic_type_outside_exception():
    with pytest.raises(BaseException) as raised:
        try:
            probe.fault()
        except Exception:  # a fault must pass through handlers for Exception
            pytest.fail("the panic type was caught as an Exception")
    assert type(raised.value).__name__ == "PanicException"
    assert not issubclass(type(raised.value), Exception)
    assert str(raised.value) == "internal error: entered unreachable code"
