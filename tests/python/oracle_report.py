"""The report of a parser's cross-check against an independent reader: how many declarations each named rule
accounts for, and every mismatch, which the tests require to be none."""


def format_report(report, rules):
    lines = [f"files: {report['files']}, statuses: {report['statuses']}"]
    lines += [f"  {rule}: {report['outcomes'][rule]}" for rule in rules]
    for kind, items in report["mismatches"].items():
        lines.append(f"{kind}: {len(items)}")
        lines += [f"    {item}" for item in items[:20]]
    return "\n".join(lines)


def check(report, rules):
    """Asserts that files were read and parsed and that nothing differs outside the rules; returns the text."""
    text = format_report(report, rules)
    assert report["files"] > 0, text
    assert report["statuses"].get("empty", 0) == 0, text
    assert report["mismatches"] == {}, text
    return text


def check_every_rule(report, rules):
    """Asserts that a fixture made to show each rule shows every one of them."""
    missing = [rule for rule in rules if report["outcomes"][rule] == 0]
    assert missing == [], (missing, format_report(report, rules))


def check_tree(report, rules, shows_every_rule):
    """check, and for a tree made to show each rule check_every_rule; returns the report's text."""
    text = check(report, rules)
    if shows_every_rule:
        check_every_rule(report, rules)
    return text


def report_of(paths, statuses, outcomes, mismatches, records, unmatched):
    """The report of a comparison: the parser's records left over after matching (a Counter per path) are listed
    under `unmatched` as mismatches."""
    for path, mine in records.items():
        for key, count in mine.items():
            if count > 0:
                mismatches[unmatched].append(f"{path}: {key}")
    return {"files": len(paths), "statuses": dict(statuses), "outcomes": outcomes, "mismatches": dict(mismatches)}
