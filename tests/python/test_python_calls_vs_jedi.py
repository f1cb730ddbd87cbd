"""CALLS edges of the standard library's graph checked against Jedi over a fixed sample of its modules.

The whole standard library is built with `vantrel-cli build` (so that calls into modules outside the sample
resolve as they do for a user); the call sites of 48 modules, every n-th in path order, are put to Jedi. The
report (printed) holds precision, recall, definitions missing from the graph and every difference under a
named rule; the floors sit a little under what the graph reaches, so that a regression fails the test.
"""

import jedi  # noqa: F401  (scripts/setup installs it; the model's workers import it again)
import pytest

from conftest import CLI, stdlib_or_skip
from jedi_calls_model import compare, format_report

SAMPLE_FILES = 48
PRECISION_FLOOR = 0.95
RECALL_FLOOR = 0.84
# Definitions of the sampled files that `ast` sees and the graph does not hold.
MISSING_DEFINITIONS_CEILING = 2


pytestmark = [pytest.mark.long_running]


def test_calls_agree_with_jedi():
    root = stdlib_or_skip()
    report = compare(CLI, root, SAMPLE_FILES)
    text = format_report(report)
    print(text)
    assert report["files"] == SAMPLE_FILES, text
    # The sample must give the oracle enough to say: most call sites are answered.
    assert report["oracle_sites"] > report["sites"] // 2, text
    assert report["precision"] >= PRECISION_FLOOR, text
    assert report["recall"] >= RECALL_FLOOR, text
    assert report["definitions_missing"] <= MISSING_DEFINITIONS_CEILING, text
