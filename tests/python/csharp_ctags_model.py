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
# Events, delegates (which ctags tags as methods), indexers and local variables are not read.
NOT_READ = "not_read"
# An explicit interface implementation (IEnumerable.GetEnumerator) is named by ctags with its interface; the
# parser names the member alone, as the type's own member table does.
EXPLICIT_INTERFACE = "explicit_interface"
# ctags 5.9 reads C# as it was before records (C# 9): a record is tagged as a property or a method, if at all, and
# the members inside it are not tagged. The parser records them as a class and its members.
RECORD_TYPE = "record_type"
# ctags takes the type named by a generic constraint (where T : ITypeConverter) for a property or field, and
# leaves out the generic method the constraint belongs to; the parser records the method.
WHERE_CLAUSE = "where_clause"
# ctags tags a parameter of an expression-bodied member, or a name in a comment after a verbatim string it misread,
# as a field or property; neither declares anything.
NOT_A_DECLARATION = "not_a_declaration"
# Declarations ctags does not tag although the line declares them (nullable parameters, members after a raw string
# literal, which ctags 5.9 predates): the source text on the parser's line declares the recorded name.
MISSED_BY_CTAGS = "missed_by_ctags"
RULES = (RECORDED, ATTRIBUTE_LINES, ENUM_MEMBER, NAMESPACE, NOT_READ, EXPLICIT_INTERFACE, RECORD_TYPE, WHERE_CLAUSE,
         NOT_A_DECLARATION, MISSED_BY_CTAGS)
RECORD_DECLARATION = re.compile(r"\brecord\s+(?:class\s+|struct\s+)?(\w+)")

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
    records, variants, spans, statuses, current = {}, {}, {}, collections.Counter(), None
    for line in run.stdout.splitlines():
        fields = line.split("\t")
        if fields[0] == "file":
            current = fields[1]
            statuses[fields[2]] += 1
            records[current], variants[current], spans[current] = [], set(), []
        elif fields[0] == "function":
            records[current].append(("function", simple_name(fields[6]), int(fields[1])))
        elif fields[0] == "type":
            records[current].append((fields[1], simple_name(fields[4]), int(fields[2])))
            spans[current].append((int(fields[2]), int(fields[3]), simple_name(fields[4])))
        elif fields[0] == "enum":
            records[current].append(("enum", simple_name(fields[2]), int(fields[1])))
            variants[current].update(v for v in fields[3].split(",") if v)
        elif fields[0] == "field":
            records[current].append(("field", fields[3], int(fields[1])))
        elif fields[0] == "constant":
            records[current].append(("field", fields[3].rsplit(".", 1)[-1], int(fields[2])))
    return records, variants, spans, statuses


def ctags_tags(paths):
    run = subprocess.run(["ctags", "--output-format=json", "--fields=+nK", "--language-force=C#", "-o", "-",
                          *map(str, paths)], capture_output=True, text=True, check=True)
    return [json.loads(line) for line in run.stdout.splitlines() if line.startswith("{")]


def only_attributes_between(lines, first, last):
    """Whether source lines first..last-1 (1-based) hold only attribute lists."""
    return all(lines[n - 1].strip().startswith("[") for n in range(first, last))


def declaration_line(lines, line):
    """The first line at or after `line` that is not an attribute list: where the declaration's own text is."""
    while line < len(lines) and lines[line - 1].strip().startswith("["):
        line += 1
    return lines[line - 1] if 0 < line <= len(lines) else ""


def record_spans(lines, spans):
    """The lines of the record types among a file's type records."""
    return [(start, end) for start, end, name in spans
            if (m := RECORD_DECLARATION.search(declaration_line(lines, start))) and m.group(1) == name]


def declares(text, kind, name):
    """Whether a declaration line's text declares `name` as a member of that kind (the check of the source
    behind a record ctags has no tag for)."""
    if kind == "function":
        if name.startswith("operator "):
            return name in text
        return re.search(rf"\b{re.escape(name)}\s*(<[^()]*>)?\s*\(", text) is not None
    if kind == "field":
        return re.search(rf"\b{re.escape(name)}\s*(=>|=|;|{{|$)", text) is not None
    return re.search(rf"\b(class|struct|record|interface|enum)\s+{re.escape(name)}\b", text) is not None


def where_constraint(lines, line, name=None):
    """Whether `name` (any name if None) is the constraint of a where clause on the line or the two after it: the
    header of a generic method."""
    text = " ".join(lines[n - 1] for n in range(line, min(line + 3, len(lines) + 1)))
    named = r"\w+" if name is None else re.escape(name)
    return re.search(rf"\bwhere\s+\w+\s*:[^{{;]*\b{named}\b", text) is not None


def compare(listing, root, paths):
    records, variants, spans, statuses = parser_records(listing, root, paths)
    left = {path: collections.Counter(found) for path, found in records.items()}
    sources = {}
    outcomes = collections.Counter()
    mismatches = collections.defaultdict(list)

    def source(path):
        if path not in sources:
            sources[path] = open(path, encoding="utf-8", errors="replace").read().splitlines()
        return sources[path]

    def take(mine, kinds, name, line):
        """Takes the record of that name on the line or after the attribute lists it starts with."""
        exact = next(((k, name, line) for k in kinds if mine[(k, name, line)] > 0), None)
        if exact:
            mine[exact] -= 1
            return RECORDED
        earlier = next(((k, name, n) for k in kinds for n in range(max(1, line - 8), line)
                        if mine[(k, name, n)] > 0 and only_attributes_between(source(path), n, line)), None)
        if earlier:
            mine[earlier] -= 1
            return ATTRIBUTE_LINES
        return None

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
        if kind not in KINDS or name == "this" or name.endswith(".this"):
            outcomes[NOT_READ] += 1
            continue
        mine = left.setdefault(path, collections.Counter())
        wanted = KINDS[kind]
        kinds = ("class", "struct") if wanted in ("class", "struct") else (wanted,)
        rule = take(mine, kinds, name, line)
        if rule is None and "." in name:
            rule = EXPLICIT_INTERFACE if take(mine, kinds, name.rsplit(".", 1)[-1], line) else None
        if rule is None and kind == "method" and re.search(r"\bdelegate\b", source(path)[line - 1]):
            rule = NOT_READ
        if rule is None:
            text = source(path)[line - 1]
            if any(start <= line <= end for start, end in record_spans(source(path), spans.get(path, []))):
                rule = RECORD_TYPE
            elif kind in ("property", "field") and where_constraint(source(path), line, name):
                rule = WHERE_CLAUSE
            elif kind in ("property", "field") and (text.lstrip().startswith("//") or re.search(
                    rf"\([^()]*\b{re.escape(name)}\s*[,)]", text)):
                rule = NOT_A_DECLARATION
        if rule is None:
            mismatches["tagged but not recorded"].append(f"{path}:{line} {kind} {name}")
        else:
            outcomes[rule] += 1
    for path, mine in left.items():
        lines = source(path)
        in_records = record_spans(lines, spans.get(path, []))
        for (kind, name, line), count in mine.items():
            if count <= 0:
                continue
            text = declaration_line(lines, line)
            if any(start <= line <= end for start, end in in_records):
                rule = RECORD_TYPE
            elif kind == "function" and where_constraint(lines, line) and declares(text, kind, name):
                rule = WHERE_CLAUSE
            elif declares(text, kind, name):
                rule = MISSED_BY_CTAGS
            else:
                mismatches["recorded but not tagged"].append(f"{path}: {(kind, name, line)}")
                continue
            outcomes[rule] += count
    return {"files": len(paths), "statuses": dict(statuses), "outcomes": outcomes, "mismatches": dict(mismatches)}


def format_report(report):
    return oracle_report.format_report(report, RULES)


def check(report):
    return oracle_report.check(report, RULES)
