"""Compares what the Julia parser records with what universal-ctags (an independent reader of Julia, written
without tree-sitter) tags in the same files.

Every tag is either matched by a parser record (same kind and name on the same line) or counted under the named
rule that explains the difference; every record the parser makes is either tagged or counted under a rule.
Whatever else differs is a mismatch.
"""

import collections
import json
import re
import subprocess

import oracle_report

RECORDED = "recorded"
# A module gives the qualified names of what it holds, not a record of its own.
MODULE = "module"
# Macro definitions are not recorded as functions (a macro runs when code is read, it is not called).
MACRO = "macro"
# A constructor of a parametric type (Foo{T}(x) where T = ...) is named by its type; ctags keeps the parameters.
PARAMETRIC_CONSTRUCTOR = "parametric_constructor"
# A function defined inside the body of a for, while or let block, or of a do block or a function, is local to
# that scope in Julia and gets no record (test sets that loop over cases are for blocks too).
LOCAL_SCOPE = "local_scope"
# A method named by a quoted operator (Base.:(==)(a, b) = ...) is recorded under the operator; ctags does not
# read such a definition. The source line holds the quoted operator.
QUOTED_OPERATOR = "quoted_operator"
RULES = (RECORDED, MODULE, MACRO, PARAMETRIC_CONSTRUCTOR, LOCAL_SCOPE, QUOTED_OPERATOR)
MODULE_PATH = re.compile(r"^([A-Za-z_]\w*\.)+")
LOCAL_BLOCK = re.compile(r"^\s*(@\w+.*\bfor\b|for\b|while\b|let\b|function\b)|\bdo\b(\s+[\w, ()]*)?\s*$")

# ctags kind -> the listing's kind.
KINDS = {"function": "function", "struct": "type", "type": "type", "constant": "constant", "field": "field"}


def simple_name(qualified, module):
    """The declared name: the file's module and any module blocks (Geo.norm2) taken off."""
    return MODULE_PATH.sub("", qualified[len(module) + 1:])


def parser_records(listing, root, paths):
    run = subprocess.run([str(listing), "julia", str(root)], input="".join(f"{p}\n" for p in paths),
                         capture_output=True, text=True, check=True)
    records, statuses, modules, current = {}, collections.Counter(), {}, None
    for line in run.stdout.splitlines():
        fields = line.split("\t")
        if fields[0] == "file":
            current = fields[1]
            statuses[fields[2]] += 1
            records[current], modules[current] = collections.Counter(), fields[3]
        elif fields[0] == "function":
            records[current][("function", simple_name(fields[6], modules[current]), int(fields[1]))] += 1
        elif fields[0] == "type":
            records[current][("type", simple_name(fields[4], modules[current]), int(fields[2]))] += 1
        elif fields[0] == "constant":
            records[current][("constant", simple_name(fields[3], modules[current]), int(fields[2]))] += 1
        elif fields[0] == "field":
            records[current][("field", fields[3], int(fields[1]))] += 1
    return records, statuses


def ctags_tags(paths):
    run = subprocess.run(["ctags", "--output-format=json", "--fields=+nK", "--language-force=Julia", "-o", "-",
                          *map(str, paths)], capture_output=True, text=True, check=True)
    return [json.loads(line) for line in run.stdout.splitlines() if line.startswith("{")]


def indentation(text):
    return len(text) - len(text.lstrip())


def in_local_scope(lines, line):
    """Whether a block that makes a local scope holds the line: an enclosing line (each less indented than the
    one inside it, as Julia code is written) opens a for, while, let, do or function block."""
    depth = indentation(lines[line - 1])
    for number in range(line - 1, 0, -1):
        text = lines[number - 1]
        if not text.strip() or text.lstrip().startswith("#") or indentation(text) >= depth:
            continue
        if LOCAL_BLOCK.search(text):
            return True
        depth = indentation(text)
        if depth == 0:
            return False
    return False


def compare(listing, root, paths):
    records, statuses = parser_records(listing, root, paths)
    outcomes = collections.Counter()
    mismatches = collections.defaultdict(list)
    sources = {}

    def source(path):
        if path not in sources:
            sources[path] = open(path, encoding="utf-8", errors="replace").read().splitlines()
        return sources[path]

    for tag in ctags_tags(paths):
        path, kind, name, line = tag["path"], tag["kind"], tag["name"], tag["line"]
        mine = records.setdefault(path, collections.Counter())
        key = (KINDS.get(kind, kind), name, line)
        if mine[key] > 0:
            mine[key] -= 1
            outcomes[RECORDED] += 1
            continue
        plain = (key[0], name.split("{", 1)[0], line)
        if kind in ("module", "macro"):
            outcomes[MODULE if kind == "module" else MACRO] += 1
        elif "{" in name and mine[plain] > 0:
            mine[plain] -= 1
            outcomes[PARAMETRIC_CONSTRUCTOR] += 1
        elif kind == "function" and in_local_scope(source(path), line):
            outcomes[LOCAL_SCOPE] += 1
        else:
            mismatches["tagged but not recorded"].append(f"{path}:{line} {kind} {name}")
    for path, mine in records.items():
        for (kind, name, line), count in mine.items():
            if count <= 0:
                continue
            if kind == "function" and f":({name})" in source(path)[line - 1] or f".:{name}(" in source(path)[line - 1]:
                outcomes[QUOTED_OPERATOR] += count
            else:
                mismatches["recorded but not tagged"].append(f"{path}: {(kind, name, line)}")
    return {"files": len(paths), "statuses": dict(statuses), "outcomes": outcomes, "mismatches": dict(mismatches)}


def format_report(report):
    return oracle_report.format_report(report, RULES)


def check(report, shows_every_rule=False):
    return oracle_report.check_tree(report, RULES, shows_every_rule)
