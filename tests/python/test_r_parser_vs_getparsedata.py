"""Cross-check the R parser against R's own parser over the R sources installed on this machine.

R's `getParseData` lists every top-level expression of a file; the functions the parser records by assignment
must be exactly the top-level `name <- function`, `name = function` and `name <<- function` bindings it shows,
on the same lines. Every file must parse without a fault. The corpus is whatever R sources R and its Debian
packages installed (tests, demos, examples); the test is skipped where R is not installed.
"""

import pathlib
import shutil
import subprocess

import pytest

from conftest import built_tool

CORPUS_ROOTS = [pathlib.Path(p) for p in ("/usr/lib/R", "/usr/share/R", "/usr/local/lib/R")]

# Prints "<file>\t<name>\t<line>" per top-level function binding, "<file>\t-\t-" for each file R could parse.
ORACLE = r"""
for (path in readLines(file("stdin"))) {
  exprs <- tryCatch(parse(path, keep.source = TRUE, encoding = "UTF-8"), error = function(e) NULL)
  if (is.null(exprs)) next
  cat(path, "\t-\t-\n", sep = "")
  data <- getParseData(exprs)
  if (is.null(data)) next
  top <- data[data$parent == 0 & data$token == "expr", ]
  for (id in top$id) {
    kids <- data[data$parent == id, ]
    kids <- kids[order(kids$line1, kids$col1), ]
    if (nrow(kids) != 3) next
    if (!(kids$token[2] %in% c("LEFT_ASSIGN", "EQ_ASSIGN"))) next
    if (!(kids$text[2] %in% c("<-", "=", "<<-"))) next
    lhs <- data[data$parent == kids$id[1], ]
    if (nrow(lhs) != 1 || lhs$token[1] != "SYMBOL") next
    rhs <- data[data$parent == kids$id[3], ]
    if (nrow(rhs) == 0 || !("FUNCTION" %in% rhs$token || "'\\\\'" %in% rhs$token)) next
    # A symbol written in backticks is named without them, as R names it.
    cat(path, "\t", sub("^`(.*)`$", "\\1", lhs$text[1]), "\t", top$line1[top$id == id], "\n", sep = "")
  }
}
"""


pytestmark = [pytest.mark.long_running]


def corpus_or_skip():
    if shutil.which("Rscript") is None:
        pytest.skip("Rscript is not on this machine (Debian r-base-core)")
    files = sorted(p for root in CORPUS_ROOTS if root.is_dir() for p in root.rglob("*")
                   if p.suffix in (".R", ".r") and p.is_file())
    if not files:
        pytest.skip("no R sources are installed under " + ", ".join(map(str, CORPUS_ROOTS)))
    return files


def listing(files):
    tool = built_tool("language_parse_listing")
    run = subprocess.run([str(tool), "r", "/"], input="".join(f"{f}\n" for f in files), capture_output=True,
                         text=True, check=False)
    assert run.returncode == 0, run.stderr
    functions, statuses, module = set(), {}, None
    current = None
    for line in run.stdout.splitlines():
        fields = line.split("\t")
        if fields[0] == "file":
            current, statuses[fields[1]], module = fields[1], fields[2], fields[3]
        elif fields[0] == "function" and fields[3] == "0":
            name = fields[-1][len(module) + 1:]
            functions.add((current, name, int(fields[1])))
    return functions, statuses


def test_top_level_functions_match_getparsedata():
    files = corpus_or_skip()
    oracle = subprocess.run(["Rscript", "--vanilla", "-e", ORACLE], input="".join(f"{f}\n" for f in files),
                            capture_output=True, text=True, check=False)
    assert oracle.returncode == 0, oracle.stderr
    expected, readable = set(), set()
    for line in oracle.stdout.splitlines():
        path, name, row = line.split("\t")
        if name == "-":
            readable.add(path)
        else:
            expected.add((path, name, int(row)))
    functions, statuses = listing(sorted(readable))
    # Every file R reads is recorded by the parser, whatever its encoding.
    assert {path for path, status in statuses.items() if status != "parsed"} == set()
    assert expected - functions == set()
    # setGeneric records a function without an assignment; elsewhere every recorded function is a binding.
    plain = {path for path in readable if "setGeneric" not in pathlib.Path(path).read_text(errors="replace")}
    assert {f for f in functions if f[0] in plain} - expected == set()
