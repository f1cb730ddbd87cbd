"""Compares what the C# parser records with what universal-ctags (an independent reader of C#) tags in the same
files.

Every tag is either matched by a parser record (same kind and name, on the same line, or on the line after the
attribute lists that the parser's declaration starts with) or counted under the named rule that leaves it out;
every record the parser makes must be tagged. Whatever else differs is a mismatch.
"""

import collections
import json
import re
import subprocess

import oracle_report

RECORDED = "recorded"
# Attribute lists on the lines before a declaration belong to the declaration's node, so its record starts there.
ATTRIBUTE_LINES = "attribute_lines_before"
# Enum members are the variants of their enum's record, not records of their own.
ENUM_MEMBER = "enum_member"
# Namespaces give the module and qualified names, not records.
NAMESPACE = "namespace"
# Events, delegates (which ctags tags as methods) and local variables are not read.
NOT_READ = "not_read"
RULES = (RECORDED, ATTRIBUTE_LINES, ENUM_MEMBER, NAMESPACE, NOT_READ)

# ctags kind -> the listing's kind.
KINDS = {"class": "class", "struct": "struct", "interface": "interface", "enum": "enum", "method": "function",
         "field": "field", "property": "field"}


def simple_name(qualified):
    """The declared name in a qualified name: operators keep their whole text ("operator System.String") and a
    generic type's arity suffix ("`1") is not part of its name."""
    at = qualified.find(".operator ")
    if at >= 0:
        return qualified[at + 1:]
    return qualified.rsplit(".", 1)[-1].split("`", 1)[0]


def parser_records(listing, root, paths):
    run = subprocess.run([str(listing), "csharp", str(root)], input="".join(f"{p}\n" for p in paths),
                         capture_output=True, text=True, check=True)
    records, variants, statuses, current = {}, {}, collections.Counter(), None
    for line in run.stdout.splitlines():
        fields = line.split("\t")
        if fields[0] == "file":
            current = fields[1]
            statuses[fields[2]] += 1
            records[current], variants[current] = [], set()
        elif fields[0] == "function":
            records[current].append(("function", simple_name(fields[6]), int(fields[1])))
        elif fields[0] == "type":
            records[current].append((fields[1], simple_name(fields[4]), int(fields[2])))
        elif fields[0] == "enum":
            records[current].append(("enum", simple_name(fields[2]), int(fields[1])))
            variants[current].update(v for v in fields[3].split(",") if v)
        elif fields[0] == "field":
            records[current].append(("field", fields[3], int(fields[1])))
        elif fields[0] == "constant":
            records[current].append(("field", fields[3].rsplit(".", 1)[-1], int(fields[2])))
    return records, variants, statuses


def ctags_tags(paths):
    run = subprocess.run(["ctags", "--output-format=json", "--fields=+nK", "--language-force=C#", "-o", "-",
                          *map(str, paths)], capture_output=True, text=True, check=True)
    return [json.loads(line) for line in run.stdout.splitlines() if line.startswith("{")]


def only_attributes_between(lines, first, last):
    """Whether source lines first..last-1 (1-based) hold only attribute lists."""
    return all(lines[n - 1].strip().startswith("[") for n in range(first, last))


def compare(listing, root, paths):
    records, variants, statuses = parser_records(listing, root, paths)
    left = {path: collections.Counter(found) for path, found in records.items()}
    sources = {}
    outcomes = collections.Counter()
    mismatches = collections.defaultdict(list)
    for tag in ctags_tags(paths):
        path, kind, name, line = tag["path"], tag["kind"], tag["name"], tag["line"]
        if kind == "namespace":
            outcomes[NAMESPACE] += 1
            continue
        if kind == "enumerator":
            outcomes[ENUM_MEMBER] += 1
            if name not in variants.get(path, set()):
                mismatches["enum member not among the variants"].append(f"{path}:{line} {name}")
            continue
        if kind not in KINDS:
            outcomes[NOT_READ] += 1
            continue
        mine = left.setdefault(path, collections.Counter())
        wanted = KINDS[kind]
        kinds = ("class", "struct") if wanted in ("class", "struct") else (wanted,)
        exact = next(((k, name, line) for k in kinds if mine[(k, name, line)] > 0), None)
        if exact:
            mine[exact] -= 1
            outcomes[RECORDED] += 1
            continue
        if path not in sources:
            sources[path] = open(path, encoding="utf-8", errors="replace").read().splitlines()
        if kind == "method" and re.search(r"\bdelegate\b", sources[path][line - 1]):
            outcomes[NOT_READ] += 1
            continue
        earlier = next(((k, name, n) for k in kinds for n in range(max(1, line - 8), line)
                        if mine[(k, name, n)] > 0 and only_attributes_between(sources[path], n, line)), None)
        if earlier:
            mine[earlier] -= 1
            outcomes[ATTRIBUTE_LINES] += 1
            continue
        mismatches["tagged but not recorded"].append(f"{path}:{line} {kind} {name}")
    for path, mine in left.items():
        for key, count in mine.items():
            if count > 0:
                mismatches["recorded but not tagged"].append(f"{path}: {key}")
    return {"files": len(paths), "statuses": dict(statuses), "outcomes": outcomes, "mismatches": dict(mismatches)}


def format_report(report):
    return oracle_report.format_report(report, RULES)


def check(report):
    return oracle_report.check(report, RULES)
