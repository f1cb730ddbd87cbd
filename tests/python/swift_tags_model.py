"""Compares what the Swift parser records with the definitions the Swift grammar's own tags query finds.

No independent reader of Swift exists on this platform (universal-ctags 5.9 has no Swift parser, Debian ships
no Swift compiler), so the grammar package's `queries/tags.scm`, written by the grammar's authors for editors,
stands in for one. Every definition it finds is either recorded by the parser (same name, on the same line or
on the line after the attributes that the parser's declaration starts with) or counted under the named rule
that leaves it out; every record the parser makes must be found, except under a named rule. Whatever else
differs is a mismatch.
"""

import collections
import re
import subprocess

import oracle_report

RECORDED = "recorded"
# Attributes on the lines before a declaration belong to its node, so its record starts there.
ATTRIBUTE_LINES = "attribute_lines_before"
# Properties are not read.
PROPERTY = "property"
# The query's method patterns look into class and protocol bodies only, so it never finds the initialisers,
# deinitialisers and subscripts of an enum, which the parser records like those of any type.
ENUM_INITIALISER_OR_SUBSCRIPT = "enum_initialiser_or_subscript"
# Functions declared inside a function body get no record; their calls count for the enclosing function.
NESTED_FUNCTION = "nested_function"
# Types declared inside a function body get no record either: they are local to it.
LOCAL_TYPE = "local_type"
# The query names functions by identifiers only, so it never finds an operator function (static func ==).
OPERATOR_FUNCTION = "operator_function"
# The query's class pattern names only plain type identifiers, so it never finds an extension (whose name is a
# type reference); the parser records an extension of a type declared elsewhere as a class-like record.
EXTENSION = "extension"
RULES = (RECORDED, ATTRIBUTE_LINES, PROPERTY, ENUM_INITIALISER_OR_SUBSCRIPT, NESTED_FUNCTION, LOCAL_TYPE,
         OPERATOR_FUNCTION, EXTENSION)
KEYWORD_NAMED = ("init", "deinit", "subscript")
# The query names a subscript by its parameters; the parser names it "subscript", as Swift does.
SUBSCRIPT = re.compile(r"\bsubscript\s*[(<]")
IDENTIFIER = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")


def parser_records(listing, root, paths):
    run = subprocess.run([str(listing), "swift", str(root)], input="".join(f"{p}\n" for p in paths),
                         capture_output=True, text=True, check=True)
    records, spans, types, statuses, current = {}, {}, {}, collections.Counter(), None
    for line in run.stdout.splitlines():
        fields = line.split("\t")
        if fields[0] == "file":
            current = fields[1]
            statuses[fields[2]] += 1
            records[current], spans[current], types[current] = collections.Counter(), [], []
        elif fields[0] == "function":
            records[current][("function", fields[6].rsplit(".", 1)[-1], int(fields[1]))] += 1
            spans[current].append((int(fields[1]), int(fields[2])))
        elif fields[0] == "type":
            kind = {"protocol": "interface"}.get(fields[1], "class")
            if fields[1] == "extension":
                kind = "extension"
            records[current][(kind, fields[4].rsplit(".", 1)[-1], int(fields[2]))] += 1
            types[current].append((int(fields[2]), int(fields[3]), fields[1]))
    return records, spans, types, statuses


def innermost_type_kind(types, line):
    """The kind of the smallest type record whose lines hold `line`, or None."""
    holding = [(end - start, kind) for start, end, kind in types if start <= line <= end]
    return min(holding)[1] if holding else None


def tag_definitions(tags_listing, query, paths):
    run = subprocess.run([str(tags_listing), "swift", str(query)], input="".join(f"{p}\n" for p in paths),
                         capture_output=True, text=True, check=True)
    found, sources = set(), {}
    for line in run.stdout.splitlines():
        path, kind, name, number = line.split("\t")
        # A method is also a function to the query; both name one declaration.
        kind = "function" if kind == "method" else kind
        if kind == "function":
            if path not in sources:
                sources[path] = open(path, encoding="utf-8", errors="replace").read().splitlines()
            if SUBSCRIPT.search(sources[path][int(number) - 1]):
                name = "subscript"
        found.add((path, kind, name, int(number)))
    return sorted(found)


def compare(listing, tags_listing, query, root, paths):
    records, spans, types, statuses = parser_records(listing, root, paths)
    outcomes = collections.Counter()
    mismatches = collections.defaultdict(list)
    sources = {}
    for path, kind, name, line in tag_definitions(tags_listing, query, paths):
        mine = records.setdefault(path, collections.Counter())
        if kind == "property":
            outcomes[PROPERTY] += 1
            continue
        if path not in sources:
            sources[path] = open(path, encoding="utf-8", errors="replace").read().splitlines()
        if mine[(kind, name, line)] > 0:
            mine[(kind, name, line)] -= 1
            outcomes[RECORDED] += 1
            continue
        earlier = next(((kind, name, n) for n in range(max(1, line - 8), line) if mine[(kind, name, n)] > 0
                        and all(sources[path][m - 1].strip().startswith("@") for m in range(n, line))), None)
        if earlier:
            mine[earlier] -= 1
            outcomes[ATTRIBUTE_LINES] += 1
            continue
        if any(start < line <= end for start, end in spans.get(path, [])):
            if kind == "function":
                outcomes[NESTED_FUNCTION] += 1
                continue
            if kind in ("class", "interface"):
                outcomes[LOCAL_TYPE] += 1
                continue
        mismatches["found by the query but not recorded"].append(f"{path}:{line} {kind} {name}")
    for path, mine in records.items():
        for key, count in mine.items():
            if count <= 0:
                continue
            if key[0] == "extension":
                outcomes[EXTENSION] += count
                continue
            if key[1] in KEYWORD_NAMED and innermost_type_kind(types[path], key[2]) == "enum":
                outcomes[ENUM_INITIALISER_OR_SUBSCRIPT] += count
                continue
            if key[0] == "function" and not IDENTIFIER.fullmatch(key[1]):
                outcomes[OPERATOR_FUNCTION] += count
                continue
            mismatches["recorded but not found by the query"].append(f"{path}: {key}")
    return {"files": len(paths), "statuses": dict(statuses), "outcomes": outcomes, "mismatches": dict(mismatches)}


def format_report(report):
    return oracle_report.format_report(report, RULES)


def check(report):
    return oracle_report.check(report, RULES)
