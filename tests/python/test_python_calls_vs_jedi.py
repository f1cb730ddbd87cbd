"""CALLS edges of real Python trees' graphs checked against Jedi over a fixed sample of their modules.

Each tree is built whole with `vantrel-cli build` (so that calls into modules outside the sample resolve as
they do for a user); the call sites of 48 modules, every n-th in path order, are put to Jedi. The report
(printed) holds precision, recall, definitions missing from the graph and every difference under a named
rule; the floors sit a little under what the graph reaches, so that a regression fails the test. The trees
are the standard library and NetworkX (which scripts/setup installs), whose package re-exports nearly all of
its functions through chains of star imports (`nx.complete_graph`). NetworkX is copied out of the installed
packages first: Jedi reads a tree inside them as installed code, never as the project.
"""

import shutil

import jedi  # noqa: F401  (scripts/setup installs it; the model's workers import it again)
import pytest

from conftest import CLI, stdlib_or_skip
from jedi_calls_model import compare, format_report

SAMPLE_FILES = 48
# tree -> (precision floor, recall floor)
FLOORS = {
    "stdlib": (0.95, 0.84),
    "networkx": (0.98, 0.87),
}
# Definitions of the sampled files that `ast` sees and the graph does not hold.
MISSING_DEFINITIONS_CEILING = 2


pytestmark = [pytest.mark.long_running]


def tree_root(name, tmp_path):
    if name == "stdlib":
        return stdlib_or_skip()
    import networkx  # scripts/setup installs python3-networkx

    shutil.copytree(
        networkx.__path__[0], tmp_path / "networkx", ignore=shutil.ignore_patterns("__pycache__")
    )
    return tmp_path


@pytest.mark.parametrize("name", sorted(FLOORS))
def test_calls_agree_with_jedi(name, tmp_path):
    root = tree_root(name, tmp_path)
    report = compare(CLI, root, SAMPLE_FILES)
    text = format_report(report)
    print(text)
    assert report["files"] == SAMPLE_FILES, text
    # The sample must give the oracle enough to say: most call sites are answered.
    assert report["oracle_sites"] > report["sites"] // 2, text
    precision_floor, recall_floor = FLOORS[name]
    assert report["precision"] >= precision_floor, text
    assert report["recall"] >= recall_floor, text
    assert report["definitions_missing"] <= MISSING_DEFINITIONS_CEILING, text
