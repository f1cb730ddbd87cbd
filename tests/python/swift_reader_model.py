"""Compares what the Swift parser records with the declarations of swift_token_reader, a reader of Swift that
does not use tree-sitter.

Every declaration the reader finds is either recorded by the parser (same kind, name and owner, on the same line
or on the line after the attributes and modifiers the parser's declaration starts with) or counted under the
named rule that leaves it out; every record the parser makes must be found. Whatever else differs is a
mismatch; a record of the declared name on its line under another owner is reported as a wrong owner.
"""

import collections
import re
import subprocess

import oracle_report
from swift_tags_model import tag_definitions
from swift_token_reader import declarations

RECORDED = "recorded"
# Attributes and modifiers on the lines before a declaration belong to its node, so its record starts there.
ATTRIBUTE_LINES = "attribute_lines_before"
# Types and functions declared inside a function body, a closure or an accessor get no record; their calls count
# for the enclosing function.
LOCAL_DECLARATION = "local_declaration"
# An extension of a type that the same file declares adds its members to that type's record and gets none.
EXTENSION_OF_FILE_TYPE = "extension_of_a_type_of_the_file"
# A declaration inside a region the grammar could not parse (the file's syntax_errors, as the parser records
# them) whose node the grammar did not build: the grammar's own tags query finds no definition on its line, so
# nothing of it is in the tree to record. Only text that is no Swift (an unclosed literal) makes such a region:
# conditional compilation and macros the grammar does not read are handed to it in a form it reads.
SYNTAX_ERROR_REGION = "syntax_error_region"
# An extension of a specialised generic type (extension Range<Int>) is named with its type arguments, and so
# are its members by their owner.
SPECIALISED_EXTENSION = "specialised_extension"
GENERIC_ARGUMENTS = re.compile(r"<[^<>]*>")
RULES = (RECORDED, ATTRIBUTE_LINES, LOCAL_DECLARATION, EXTENSION_OF_FILE_TYPE, SYNTAX_ERROR_REGION,
         SPECIALISED_EXTENSION)


def parser_records(listing, root, paths):
    run = subprocess.run([str(listing), "swift", str(root)], input="".join(f"{p}\n" for p in paths),
                         capture_output=True, text=True, check=True)
    records, errors, statuses, current = {}, {}, collections.Counter(), None
    for line in run.stdout.splitlines():
        fields = line.split("\t")
        if fields[0] == "file":
            current = fields[1]
            statuses[fields[2]] += 1
            records[current], errors[current] = collections.Counter(), []
            module = fields[3] + "."
        elif fields[0] == "syntax_error":
            errors[current].append((int(fields[1]), int(fields[2])))
        elif fields[0] == "function":
            records[current][("function", in_module(fields[6], module), int(fields[1]))] += 1
        elif fields[0] == "type":
            records[current][(fields[1], in_module(fields[4], module), int(fields[2]))] += 1
    return records, errors, statuses


def in_module(qualified, module):
    """A record's name within its file's module: top-level functions carry no module, everything else does."""
    return qualified[len(module):] if qualified.startswith(module) else qualified


def specialisation(mine, name, line):
    """The extension record left on the line that is named by `name` with type arguments, or None."""
    return next((key for key, count in mine.items() if count > 0 and key[0] == "extension" and key[2] == line
                 and key[1].startswith(name + "<")), None)


def compare(listing, tags_listing, query, root, paths):
    records, errors, statuses = parser_records(listing, root, paths)
    in_tree = {(path, line) for path, _, _, line in tag_definitions(tags_listing, query, paths)}
    outcomes = collections.Counter()
    mismatches = collections.defaultdict(list)
    for path in map(str, paths):
        found = declarations(open(path, encoding="utf-8", errors="replace").read())
        declared = {name for kind, name, *_ in found if kind not in ("extension", "function")}
        mine = records.setdefault(path, collections.Counter())
        for kind, name, line, start, local, owner in found:
            rule = None
            qualified = f"{owner}.{name}" if owner else name
            for rule_line, named in ((line, RECORDED), (start, ATTRIBUTE_LINES)):
                if mine[(kind, qualified, rule_line)] > 0:
                    mine[(kind, qualified, rule_line)] -= 1
                    rule = named
                    break
            if rule is None and local:
                rule = LOCAL_DECLARATION
            if rule is None and kind == "extension" and name.rsplit(".", 1)[-1] in declared:
                rule = EXTENSION_OF_FILE_TYPE
            specialised = specialisation(mine, name, line) if rule is None and kind == "extension" else None
            if specialised:
                mine[specialised] -= 1
                rule = SPECIALISED_EXTENSION
            if rule is None and (path, line) not in in_tree and any(
                    first <= line <= last for first, last in errors.get(path, [])):
                rule = SYNTAX_ERROR_REGION
            misowned = [key for key in mine if mine[key] > 0 and key[0] == kind and key[2] in (line, start)
                        and key[1].rsplit(".", 1)[-1] == name] if rule is None and not local else []
            if misowned:
                mine[misowned[0]] -= 1
                if GENERIC_ARGUMENTS.sub("", misowned[0][1]) == qualified:
                    rule = SPECIALISED_EXTENSION
                else:
                    mismatches["recorded under a wrong owner"].append(
                        f"{path}:{line} {kind} {qualified} as {misowned[0][1]}")
                    continue
            if rule is None:
                mismatches["read but not recorded"].append(f"{path}:{line} {kind} {qualified}")
            else:
                outcomes[rule] += 1
    return oracle_report.report_of(paths, statuses, outcomes, mismatches, records, "recorded but not read")


def format_report(report):
    return oracle_report.format_report(report, RULES)


def check(report, shows_every_rule=False):
    return oracle_report.check_tree(report, RULES, shows_every_rule)
