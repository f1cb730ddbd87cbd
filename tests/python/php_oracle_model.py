"""Compares what the PHP parser records with what PHP-Parser (Debian's php-parser) finds in the same files.

Every declaration PHP-Parser lists is either recorded by the parser (same kind, simple name and line) or counted
under the named rule that leaves it out; every import is recorded with the same text. Whatever else differs is a
mismatch.
"""

import collections
import pathlib
import subprocess

import oracle_report

LISTER = pathlib.Path(__file__).parent / "php_oracle" / "list_declarations.php"

RECORDED = "recorded"
# Functions and classes declared inside a function body, a statement or an expression (conditional
# declarations, closures' classes) are not walked.
NESTED_DECLARATION = "nested_declaration"
# Enums, their cases and methods are not read.
ENUM = "enum"
# An interface's own constants are not read.
INTERFACE_CONSTANT = "interface_constant"
# A file PHP-Parser refuses (a syntax error) is compared for nothing.
REFUSED_FILE = "refused_file"
RULES = (RECORDED, NESTED_DECLARATION, ENUM, INTERFACE_CONSTANT, REFUSED_FILE)


def simple_name(qualified):
    return qualified.replace("::", "\\").rsplit("\\", 1)[-1]


def parser_records(listing, root, paths):
    """Per file: the multiset of (kind, simple name, line) the parser recorded, and its import texts."""
    run = subprocess.run([str(listing), "php", str(root)], input="".join(f"{p}\n" for p in paths),
                         capture_output=True, text=True, check=True)
    records, imports, statuses, current = {}, {}, collections.Counter(), None
    for line in run.stdout.splitlines():
        fields = line.split("\t")
        if fields[0] == "file":
            current = fields[1]
            statuses[fields[2]] += 1
            records[current], imports[current] = collections.Counter(), []
        elif fields[0] == "function":
            kind = "method" if fields[3] == "1" else "function"
            records[current][(kind, simple_name(fields[6]), int(fields[1]))] += 1
        elif fields[0] == "type":
            records[current][(fields[1], simple_name(fields[4]), int(fields[2]))] += 1
        elif fields[0] == "constant":
            records[current][("constant", simple_name(fields[3]), int(fields[2]))] += 1
        elif fields[0] == "import":
            imports[current].append(fields[1])
    return records, imports, statuses


def oracle_records(paths):
    run = subprocess.run(["php", str(LISTER)], input="".join(f"{p}\n" for p in paths), capture_output=True,
                         text=True, check=True)
    return [line.split("\t") for line in run.stdout.splitlines()]


def rule_of(kind, context):
    if kind == "enum" or context == "enum":
        return ENUM
    if context == "nested":
        return NESTED_DECLARATION
    if kind == "constant" and context == "interface":
        return INTERFACE_CONSTANT
    return RECORDED


def compare(listing, root, paths):
    records, imports, statuses = parser_records(listing, root, paths)
    outcomes = collections.Counter()
    mismatches = collections.defaultdict(list)
    oracle_imports = collections.defaultdict(list)
    refused = set()
    for path, kind, name, line, context in oracle_records(paths):
        if kind == "error":
            refused.add(path)
            outcomes[REFUSED_FILE] += 1
            continue
        if kind == "import":
            oracle_imports[path].append(name)
            continue
        rule = rule_of(kind, context)
        outcomes[rule] += 1
        if rule != RECORDED:
            continue
        key = (kind, name, int(line))
        if records.get(path, collections.Counter())[key] > 0:
            records[path][key] -= 1
        else:
            mismatches["missed by the parser"].append(f"{path}: {key}")
    for path, left in records.items():
        if path in refused:
            continue
        for key, count in left.items():
            if count > 0:
                mismatches["recorded but not found by PHP-Parser"].append(f"{path}: {key}")
        if path not in refused and oracle_imports.get(path, []) != imports.get(path, []):
            mismatches["imports differ"].append(f"{path}: {oracle_imports.get(path)} != {imports.get(path)}")
    return {"files": len(paths), "statuses": dict(statuses), "outcomes": outcomes, "mismatches": dict(mismatches)}


def format_report(report):
    return oracle_report.format_report(report, RULES)


def check(report):
    return oracle_report.check(report, RULES)
