"""CALLS edges of C and C++ code checked against clang's AST (libclang) on real projects of the source corpora
(Lua, {fmt}).

clang_calls_model reads every call clang resolves in the project's sources at test time; the graph is built by
`vantrel-cli build` from the same tree and its CALLS edges are read back with a query. An edge is right only when
its target is the function clang names at that call: its definition, or a declaration where the tree defines
none. Every difference is sorted under a named rule and printed.

Recall is given twice: over every (caller, callee) pair clang finds, and over the pairs with a call the text
writes (one written as a macro's argument included); a call that a function-like macro's body makes (Lua's
`luaM_new` is `luaM_malloc_`, gtest's EXPECT_EQ calls its comparison helper) is a call of the macro in the
source, which the graph does not link through. The written-call recall is the one the goal is judged on.

The C++ projects are {fmt} from the source corpora and googletest, whose sources Debian's googletest package
installs under /usr/src/googletest beside the library the tests link.

Edges from functions clang does not read (in a preprocessor branch it does not take: Lua's ltests.c without
LUA_DEBUG, the alternatives of lmathlib.c) are counted apart and printed, not judged.
"""

import os
import pathlib
import subprocess

import pytest

from conftest import CLI, REPO_ROOT, query_graph

try:
    import clang_calls_model
except ImportError:  # the reader is missing: a fault of the machine's setup, reported by the test itself
    clang_calls_model = None

CORPORA = pathlib.Path(os.environ.get("VANTREL_CORPORA", REPO_ROOT.parent / "shared" / "corpora"))
GOOGLETEST = pathlib.Path("/usr/src/googletest")

# Per project: its folder, the language, the sources read as translation units, the files whose functions are
# callers (and a bundled copy of another project left out), and floors a little under what the resolver reaches,
# so that a regression shows: (precision, recall of all pairs, recall of written calls).
PROJECTS = {
    "c-lua": (CORPORA / "c-lua", "c", ("*.c", "testes/**/*.c"), ("",), (), (0.98, 0.80, 0.98)),
    # {fmt}: nearly every function is a template, whose calls clang resolves only in an instantiation, so the
    # callers read are the tests' bodies and the library's own functions. The floors are what the resolver
    # reaches: most pairs are calls the gtest macros' bodies make (EXPECT_EQ's comparisons),
    # and most written calls left out are overloads told apart only by an argument a macro makes
    # (`fmt::format(FMT_COMPILE("{}"), 42)`) or by template constraints on traits of the tree's own
    # (`use_format_as<T>`, which tells two `to_string(const T&)` apart), and a template's specializations
    # chosen by its arguments (`formatter<int>::format`), which the resolver does not guess between, and the
    # members of classes the
    # grammar does not read whole (a constraint macro in a template head, members inside `#if` in a class body).
    "cpp-fmt": (CORPORA / "cpp-fmt", "cpp", ("src/*.cc", "test/*.cc"), ("include/", "src/", "test/"),
                ("test/gtest/",), (0.952, 0.410, 0.800)),
    # googletest: the library's sources (gtest-all.cc and gmock-all.cc include the others) and its own tests.
    # Left out most: the overloads of `Message::operator<<` a streamed value selects by its type, and the
    # conversions to `Matcher<T>` and `Action<F>` a value makes where one is expected.
    "cpp-googletest": (GOOGLETEST, "cpp", ("googletest/src/*.cc", "googletest/test/*.cc", "googlemock/src/*.cc",
                                           "googlemock/test/*.cc"), ("",), (), (0.979, 0.367, 0.805)),
}


# Each project's reading by clang takes minutes and shares nothing with the others'.
pytestmark = [pytest.mark.spread(by="report"), pytest.mark.long_running]


def project_or_skip(root):
    if not root.is_dir():
        pytest.skip(f"the source tree {root} is absent (set VANTREL_CORPORA to the folder of source corpora; "
                    "googletest's sources come with Debian's googletest package)")
    return root


@pytest.fixture(scope="module", params=sorted(PROJECTS))
def report(request, tmp_path_factory):
    name = request.param
    folder, language, patterns, callers, foreign, floors = PROJECTS[name]
    root = project_or_skip(folder)
    if clang_calls_model is None:
        pytest.fail("python3-clang is missing: scripts/setup --tests installs it")
    if not CLI.exists():
        pytest.fail(f"{CLI} is missing: build first")
    paths = sorted({path for pattern in patterns for path in root.glob(pattern) if path.is_file()})
    oracle = clang_calls_model.clang_calls(root, paths, language == "cpp", callers, foreign)
    assert not oracle.errors, "\n".join(oracle.errors)
    graph = tmp_path_factory.mktemp(name) / "g.tsl"
    run = subprocess.run([str(CLI), "build", str(root), "--output", str(graph)], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    model = clang_calls_model
    result = model.compare(oracle, query_graph(graph, model.EDGE_QUERY), query_graph(graph, model.FUNCTION_QUERY))
    print(name, model.format_report(result))
    return name, floors, result


def test_the_project_is_large_enough_to_measure(report):
    _, _, result = report
    text = clang_calls_model.format_report(result)
    assert result["pairs"] > 1000, text
    assert result["checked"] > 1000, text


def test_calls_edges_meet_the_floors(report):
    _, (precision, recall, written_recall), result = report
    text = clang_calls_model.format_report(result)
    assert result["precision"] >= precision, text
    assert result["recall"] >= recall, text
    assert result["written_recall"] >= written_recall, text
