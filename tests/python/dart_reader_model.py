"""Compares what the Dart parser records with the declarations of dart_token_reader, a reader of Dart that does
not use tree-sitter.

Every declaration the reader finds is either recorded by the parser (same kind and name on the same line) or
counted under the named rule that leaves it out; every record the parser makes must be read. Whatever else
differs is a mismatch.
"""

import collections
import subprocess

import oracle_report
from dart_token_reader import declarations

RECORDED = "recorded"
# Functions declared inside a function body get no record; their calls count for the enclosing function.
LOCAL_DECLARATION = "local_declaration"
# A file marked as generated is recorded with its skip reason alone.
GENERATED_FILE = "generated_file"
# Metadata on the lines before a type (@Deprecated(...)) belongs to its node, so its record starts there.
METADATA_LINES = "metadata_lines_before"
RULES = (RECORDED, METADATA_LINES, LOCAL_DECLARATION, GENERATED_FILE)


def parser_records(listing, root, paths):
    run = subprocess.run([str(listing), "dart", str(root)], input="".join(f"{p}\n" for p in paths),
                         capture_output=True, text=True, check=True)
    records, statuses, skipped, module, current = {}, collections.Counter(), set(), "", None
    for line in run.stdout.splitlines():
        fields = line.split("\t")
        if fields[0] == "file":
            current, module = fields[1], fields[3]
            statuses[fields[2]] += 1
            records[current] = collections.Counter()
            if fields[2].startswith("skipped:"):
                skipped.add(current)
        elif fields[0] == "function":
            name = fields[6][len(module) + 1:] if fields[6].startswith(module + ".") else fields[6]
            if fields[3] == "1":
                name = name.split(".", 1)[1]  # Type.member: Dart types do not nest
            records[current][("function", name, int(fields[1]))] += 1
        elif fields[0] == "type":
            records[current][(fields[1], fields[4][len(module) + 1:], int(fields[2]))] += 1
        elif fields[0] == "enum":
            records[current][("enum", fields[2][len(module) + 1:], int(fields[1]))] += 1
        elif fields[0] == "field":
            records[current][("field", fields[3], int(fields[1]))] += 1
        elif fields[0] == "constant":
            kind = "typedef" if fields[1] == "type_alias" else "constant"
            records[current][(kind, fields[3][len(module) + 1:], int(fields[2]))] += 1
    return records, statuses, skipped


def compare(listing, root, paths):
    records, statuses, skipped = parser_records(listing, root, paths)
    outcomes = collections.Counter()
    mismatches = collections.defaultdict(list)
    for path in map(str, paths):
        mine = records.setdefault(path, collections.Counter())
        text = open(path, encoding="utf-8", errors="replace").read()
        for kind, name, line, local, first_line in declarations(text):
            if mine[(kind, name, line)] > 0:
                mine[(kind, name, line)] -= 1
                outcomes[RECORDED] += 1
            elif first_line != line and mine[(kind, name, first_line)] > 0:
                mine[(kind, name, first_line)] -= 1
                outcomes[METADATA_LINES] += 1
            elif path in skipped:
                outcomes[GENERATED_FILE] += 1
            elif local:
                outcomes[LOCAL_DECLARATION] += 1
            else:
                mismatches["read but not recorded"].append(f"{path}:{line} {kind} {name}")
    return oracle_report.report_of(paths, statuses, outcomes, mismatches, records, "recorded but not read")


def format_report(report):
    return oracle_report.format_report(report, RULES)


def check(report, shows_every_rule=False):
    return oracle_report.check_tree(report, RULES, shows_every_rule)
