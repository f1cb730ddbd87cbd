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
