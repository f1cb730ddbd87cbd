"""Compares what the C# parser records with what universal-ctags (an independent reader of C#) tags in the same
files.

Every tag is either matched by a parser record (same kind and name, on the same line, or on the line after the
attribute lists that the parser's declaration starts with) or counted under the named rule that leaves it out;
every record the parser makes must be tagged. A matched member's owner is the type ctags scopes it in, and a
matched type's enclosing type is likewise ctags' scope. Whatever else differs is a mismatch.
"""

import collections
import json
import re
import subprocess

import oracle_report

RECORDED = "recorded"
# Attribute lists on the lines before a declaration belong to the declaration's node, so its record starts there;
# an attribute list may span lines and have blank, comment or preprocessor lines (#if, #pragma) among them.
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
# leaves out the generic method the constraint belongs to; the parser records the method. A type whose header
# ends in `where T : class` is tagged as a class named T, and its members are scoped in T.
WHERE_CLAUSE = "where_clause"
# ctags tags a parameter of an expression-bodied member, or a name in a comment after a verbatim string it misread,
# as a field or property, and a call (a member access such as pipeline.Execute or .Does in a chain, a constructor
# initializer's base or this, a call statement among top-level statements) as a method; none declares anything.
NOT_A_DECLARATION = "not_a_declaration"
# ctags 5.9 predates primary constructors (C# 12): a class or struct with a parameter list is tagged as a method of
# the type's name and not as a type; the parser records the type.
PRIMARY_CONSTRUCTOR = "primary_constructor"
# A function declared among top-level statements is a local function of the program's entry point, and local
# functions have no record of their own (their calls belong to the enclosing body); ctags tags it as a method.
TOP_LEVEL_LOCAL_FUNCTION = "top_level_local_function"
# Declarations ctags does not tag although the line declares them (nullable parameters, members after a raw string
# literal, which ctags 5.9 predates): the source text on the parser's line declares the recorded name.
MISSED_BY_CTAGS = "missed_by_ctags"
RULES = (RECORDED, ATTRIBUTE_LINES, ENUM_MEMBER, NAMESPACE, NOT_READ, EXPLICIT_INTERFACE, RECORD_TYPE, WHERE_CLAUSE,
         NOT_A_DECLARATION, PRIMARY_CONSTRUCTOR, TOP_LEVEL_LOCAL_FUNCTION, MISSED_BY_CTAGS)
RECORD_DECLARATION = re.compile(r"\brecord\s+(?:class\s+|struct\s+)?(\w+)")
# The start of a local function's head: its modifiers and a return type (no statement keyword) before the name.
LOCAL_FUNCTION_RETURN = (r"^\s*(?:(?:static|async|unsafe)\s+)*(?!(?:await|return|new|throw|var)\b)"
                         r"[\w.]+(?:<[^()]*>)?[?\[\]]*\s+")
# ctags kinds that scope a member in a type.
TYPE_SCOPES = ("class", "struct", "interface", "enum")

# ctags kind -> the listing's kind.
KINDS = {"class": "class", "struct": "struct", "interface": "interface", "enum": "enum", "method": "function",
         "field": "field", "property": "field"}


def owner_name(qualified):
    """The simple name of what encloses a qualified name's declaration (its type, or its namespace's last part)."""
    at = qualified.find(".operator ")
    head = qualified[:at] if at >= 0 else qualified.rsplit(".", 1)[0] if "." in qualified else ""
    return head.rsplit(".", 1)[-1].split("`", 1)[0]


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
    # (path, kind, name, line) -> the owners of the records so keyed.
    owners = collections.defaultdict(list)
    for line in run.stdout.splitlines():
        fields = line.split("\t")
        if fields[0] == "file":
            current = fields[1]
            statuses[fields[2]] += 1
            records[current], variants[current], spans[current] = [], set(), []
            continue
        if fields[0] == "function":
            record, owner = ("function", simple_name(fields[6]), int(fields[1])), owner_name(fields[6])
        elif fields[0] == "type":
            record, owner = (fields[1], simple_name(fields[4]), int(fields[2])), owner_name(fields[4])
            spans[current].append((int(fields[2]), int(fields[3]), simple_name(fields[4])))
        elif fields[0] == "enum":
            record, owner = ("enum", simple_name(fields[2]), int(fields[1])), owner_name(fields[2])
            variants[current].update(v for v in fields[3].split(",") if v)
        elif fields[0] == "field":
            record, owner = ("field", fields[3], int(fields[1])), simple_name(fields[2])
        elif fields[0] == "constant":
            record, owner = ("field", fields[3].rsplit(".", 1)[-1], int(fields[2])), owner_name(fields[3])
        else:
            continue
        records[current].append(record)
        owners[(current, *record)].append(owner)
    return records, variants, spans, statuses, owners


def ctags_tags(paths):
    run = subprocess.run(["ctags", "--output-format=json", "--fields=+nK", "--language-force=C#", "-o", "-",
                          *map(str, paths)], capture_output=True, text=True, check=True)
    return [json.loads(line) for line in run.stdout.splitlines() if line.startswith("{")]


def attribute_list_end(lines, line):
    """The line (1-based) on which the attribute list opening on `line` closes, and whether text follows it there;
    brackets inside string literals do not count."""
    depth = 0
    while line <= len(lines):
        text = re.sub(r'"(?:[^"\\]|\\.)*"', '""', lines[line - 1])
        for at, char in enumerate(text):
            depth += {"[": 1, "]": -1}.get(char, 0)
            if depth == 0 and char == "]":
                rest = text[at + 1:].strip()
                return line, bool(rest) and not rest.startswith(("//", "[", "/*"))
        line += 1
    return len(lines), False


def declaration_start(lines, line):
    """The first line at or after `line` that is not part of the attribute lists a declaration starts with (nor a
    blank, comment or preprocessor line among them): where the declaration's own text is."""
    while line < len(lines):
        text = lines[line - 1].strip()
        if text.startswith("["):
            line, followed = attribute_list_end(lines, line)
            if followed:
                return line
        elif text and not text.startswith(("//", "/*", "*", "#")):
            return line
        line += 1
    return line


def only_attributes_between(lines, first, last):
    """Whether source lines first..last-1 (1-based) hold only attribute lists and the lines allowed among them."""
    return lines[first - 1].strip().startswith(("[", "#")) and declaration_start(lines, first) == last


def declaration_line(lines, line):
    """The text of the line where the declaration whose node starts on `line` has its own text."""
    line = declaration_start(lines, line)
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
        # A type parameter may carry an attribute list with parentheses of its own.
        return re.search(rf"\b{re.escape(name)}\s*(<(?:[^<>]|<[^<>]*>)*>)?\s*\(", text) is not None
    if kind == "field":
        return re.search(rf"\b{re.escape(name)}\s*(=>|=|;|{{|$)", text) is not None
    return re.search(rf"\b(class|struct|record|interface|enum)\s+{re.escape(name)}\b", text) is not None


def where_constraint(lines, line, name=None):
    """Whether `name` (any name if None) is the constraint of a where clause in the header that starts on the line
    (up to the line of its body or its end, at most twelve lines): the header of a generic method."""
    last = line
    while last < min(line + 11, len(lines)) and not re.search(r"[{;]|=>", lines[last - 1]):
        last += 1
    text = " ".join(lines[n - 1] for n in range(line, last + 1))
    named = r"\w+" if name is None else re.escape(name)
    return re.search(rf"\bwhere\s+\w+\s*:[^{{;]*\b{named}\b", text) is not None


def compare(listing, root, paths):
    records, variants, spans, statuses, owners = parser_records(listing, root, paths)
    tags = ctags_tags(paths)
    left = {path: collections.Counter(found) for path, found in records.items()}
    sources = {}
    outcomes = collections.Counter()
    mismatches = collections.defaultdict(list)

    def source(path):
        if path not in sources:
            sources[path] = open(path, encoding="utf-8", errors="replace").read().splitlines()
        return sources[path]

    def take(mine, kinds, name, line):
        """Takes the record of that name on the line or after the attribute lists it starts with; returns the
        rule and the record taken."""
        exact = next(((k, name, line) for k in kinds if mine[(k, name, line)] > 0), None)
        if exact:
            mine[exact] -= 1
            return RECORDED, exact
        earlier = next(((k, name, n) for k in kinds for n in range(max(1, line - 16), line)
                        if mine[(k, name, n)] > 0 and only_attributes_between(source(path), n, line)), None)
        if earlier:
            mine[earlier] -= 1
            return ATTRIBUTE_LINES, earlier
        return None, None

    def outside_types(path, line):
        """Whether a line lies outside every type of its file: among top-level statements."""
        return not any(start <= line <= end for start, end, _ in spans.get(path, []))

    def is_call(path, name, line):
        """Whether the method ctags tags on the line is a call there, not a declaration."""
        text = source(path)[line - 1]
        member = re.escape(name.rsplit(".", 1)[-1])
        if name in ("base", "this"):
            return re.search(rf"(^|:)\s*{name}\s*\(", text.strip()) is not None
        # A type word before the name makes the line a declaration's head, whatever calls it holds.
        if re.search(rf"\b(?!(?:await|return|new|throw)\b)\w+[?>\]]*\s+{member}\s*(<(?:[^<>]|<[^<>]*>)*>)?\s*\(",
                     text):
            return False
        if re.search(rf"\.\s*{member}\s*(<[^()]*>)?\s*\(", text) or "." in name and name + "(" in text:
            return True
        return outside_types(path, line) and \
            re.match(rf"^\s*(?:await\s+)?{re.escape(name)}\s*\(", text) is not None

    # ctags names a type whose header ends in `where T : class` after T, and scopes the type's members in T.
    misread_constraints = {
        (tag["path"], tag["name"]) for tag in tags if tag["kind"] == "class" and
        re.match(rf"^\s*where\s+{re.escape(tag['name'])}\s*:", source(tag["path"])[tag["line"] - 1])}

    def owner_rule(tag, taken, rule):
        """The rule for a matched tag once its owner is compared with the record's."""
        if tag.get("scopeKind") not in TYPE_SCOPES:
            return rule
        owner = tag["scope"].rsplit(".", 1)[-1]
        if owner.startswith("__anon") or owner in owners[(tag["path"], *taken)]:
            return rule
        if (tag["path"], owner) in misread_constraints:
            return WHERE_CLAUSE
        mismatches["owned by another type"].append(
            f"{tag['path']}:{tag['line']} {tag['name']}: ctags {owner}, parser {owners[(tag['path'], *taken)]}")
        return None

    for tag in tags:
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
        rule, taken = take(mine, kinds, name, line)
        if rule is None and "." in name:
            rule, taken = take(mine, kinds, name.rsplit(".", 1)[-1], line)
            rule = EXPLICIT_INTERFACE if rule else None
        if rule is not None:
            rule = owner_rule(tag, taken, rule)
            if rule is not None:
                outcomes[rule] += 1
            continue
        text = source(path)[line - 1]
        if kind == "method" and re.search(r"\bdelegate\b", text):
            rule = NOT_READ
        elif kind == "method" and re.search(rf"\b(class|struct)\s+{re.escape(name)}\s*(<[^()]*>)?\s*\(",
                                            declaration_line(source(path), line)):
            rule = PRIMARY_CONSTRUCTOR if take(mine, ("class", "struct"), name, line)[0] else None
        elif (path, name) in misread_constraints:
            rule = WHERE_CLAUSE
        elif any(start <= line <= end for start, end in record_spans(source(path), spans.get(path, []))):
            rule = RECORD_TYPE
        elif kind in ("property", "field") and where_constraint(source(path), line, name):
            rule = WHERE_CLAUSE
        elif kind in ("property", "field") and (text.lstrip().startswith("//") or re.search(
                rf"\([^()]*\b{re.escape(name)}\s*[,)]", text)):
            rule = NOT_A_DECLARATION
        elif kind == "method" and is_call(path, name, line):
            rule = NOT_A_DECLARATION
        elif kind == "method" and outside_types(path, line) and \
                re.match(rf"{LOCAL_FUNCTION_RETURN}{re.escape(name)}\s*(?:<[^()]*>)?\s*\(", text):
            rule = TOP_LEVEL_LOCAL_FUNCTION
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
