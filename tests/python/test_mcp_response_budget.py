"""The response budget of `tessel-mcp-server` on `cypher_query` answers around the default 16384 bytes: an answer
within the budget goes out whole with the rows of the full answer; one past it is a preview that fits, shows a
prefix of the full rows, counts the rest exactly and names the next page where it stopped. The full answer of
each case comes from the same session (`mode: full`), so the expectations are computed, not written down. Two runs
of a statement differ only in the digits of `diagnostics.elapsed_ms`, so sizes are compared net of that number.
"""

import json

import pytest

from conftest import BUILD_DIR

from test_mcp_server_composition import HANDSHAKE, serve

SERVER = [str(BUILD_DIR / "bin" / "tessel-mcp-server")]
PROGRAMS = {name: [str(BUILD_DIR / "bin" / name)] for name in ("tessel-mcp-server", "vantrel-mcp")}
BUDGET = 16384


def compact_size(value):
    return len(json.dumps(value, separators=(",", ":"), ensure_ascii=False).encode())


def call(request_id, query, **response):
    arguments = {"query": query}
    if response:
        arguments["_response"] = response
    return {"jsonrpc": "2.0", "id": request_id, "method": "tools/call",
            "params": {"name": "cypher_query", "arguments": arguments}}


def answers(graph, requests, server=SERVER):
    run = serve(server, ["--graph", str(graph)], HANDSHAKE + requests)
    by_id = {}
    for line in run.stdout.splitlines():
        message = json.loads(line)
        by_id[message.get("id")] = message
    missing = [request["id"] for request in requests if request["id"] not in by_id]
    assert not missing, run.stderr
    return by_id


# The answer as the tool made it, whole: a budget no answer here reaches. (Full mode is no such oracle: it also
# writes every row into the text.)
WHOLE = {"max_bytes": 1 << 40}


def elapsed_digits(result):
    return len(json.dumps(result["structuredContent"]["diagnostics"]["elapsed_ms"]))


def rows_query(rows, pad, csv=False, last_only=False):
    cell = f"'{'x' * pad}'"
    if last_only:
        cell = f"CASE WHEN i = {rows} THEN {cell} ELSE '' END"
    return f"UNWIND range(1, {rows}) AS i RETURN i, {cell} AS v" + (" FORMAT CSV" if csv else "")


def query_of_size(graph, target, csv):
    """A query whose full answer is `target` bytes exactly when its elapsed time prints with as many digits as the
    probe's, and the size of that answer net of those digits. The padding sits in the last row, past the rows the
    text shows (15 rows, 200 in CSV), so each character of it adds one byte and the size can be met exactly."""
    rows = 240 if csv else 40
    got = answers(graph, [call(1, rows_query(rows, 0, csv, True), **WHOLE),
                          call(2, rows_query(rows, 100, csv, True), **WHOLE)])
    base = compact_size(got[1]["result"]) - elapsed_digits(got[1]["result"])
    wider = compact_size(got[2]["result"]) - elapsed_digits(got[2]["result"])
    assert wider - base == 100, "one byte per character of padding"
    assert base < target
    net_target = target - elapsed_digits(got[1]["result"])
    pad = net_target - base
    # A figure the answer states of itself (the full CSV's bytes in the truncation notice) can gain a digit with
    # the padding: the padding gives back what the answer measures over its target.
    for _ in range(3):
        answer = answers(graph, [call(1, rows_query(rows, pad, csv, True), **WHOLE)])[1]["result"]
        over = compact_size(answer) - elapsed_digits(answer) - net_target
        if over == 0:
            break
        pad -= over
    return rows, rows_query(rows, pad, csv, True), net_target


def preview_document(result):
    assert result["structuredContent"] == {"ferrule_preview": True}
    assert compact_size(result) <= BUDGET
    return json.loads(result["content"][0]["text"])["response_budget"]


def preview_rows(document):
    """The rows a preview shows whole, in order."""
    shown = next(field for field in document["preview"]["fields"] if field["path"] == "/rows")
    return [item["value"] for item in shown["items"] if item["complete"]]


def text_page(node):
    """The page of the first text block in an overview of a result's content."""
    if node.get("location") == "/0/text":
        return node
    for child in node.get("items", []) + node.get("fields", []):
        if (found := text_page(child)) is not None:
            return found
    return None


# Short rows: the table of the first 15 is a short text, while the CSV of up to 200 of the same rows would fill
# whatever share of the preview an excerpt of the text is given. The CSV is the rows again: its excerpt shows
# its head, the header and the 15 rows the table shows, and the rest of the share goes to the rows themselves.
@pytest.mark.parametrize("program", sorted(PROGRAMS))
@pytest.mark.parametrize("columns", ["i", "i, 'ab' AS v", "i, 'abcdefghij' AS v", "i, i * 7 AS j, 'x' AS v"])
def test_a_csv_answer_past_the_budget_shows_the_rows_once(shop_graph, program, columns):
    query = f"UNWIND range(1, 3000) AS i RETURN {columns}"
    got = answers(shop_graph, [call(1, query), call(2, query + " FORMAT CSV"),
                               call(3, query + " FORMAT CSV", mode="full")], PROGRAMS[program])
    table, csv = preview_document(got[1]["result"]), preview_document(got[2]["result"])
    csv_text = got[3]["result"]["content"][0]["text"]
    head = "".join(csv_text.splitlines(keepends=True)[:16])
    page = text_page(csv["content_overview"])
    assert page["excerpt"] == head
    shown, without = preview_rows(csv), preview_rows(table)
    assert len(shown) > 100
    assert shown[:len(without)] == without[:len(shown)], "the first rows, in order"


# (name, offset from the budget when the size is pinned, or else the rows and the padding of every row). The
# pinned sizes hold for the full answer net of the digits of its elapsed time; a run's own size may differ by those
# digits, which is why the cases next to the budget stand 32 bytes off it.
CASES = [
    ("just_under", -32, None, None),
    ("at", 0, None, None),
    ("just_over", 32, None, None),
    ("far_over_many_small_rows", None, 20000, 4),
    ("one_huge_cell", None, 1, 200000),
]


@pytest.mark.parametrize("csv", [False, True], ids=["json", "csv"])
@pytest.mark.parametrize("name, offset, rows, pad", CASES, ids=[case[0] for case in CASES])
def test_an_answer_fits_whole_or_is_a_preview_of_its_first_rows_with_exact_counts(shop_graph, name, offset, rows,
                                                                                   pad, csv):
    if offset is None:
        query = rows_query(rows, pad, csv)
    else:
        rows, query, net_size = query_of_size(shop_graph, BUDGET + offset, csv)
    got = answers(shop_graph, [call(1, query, **WHOLE), call(2, query)])
    full, bounded = got[1]["result"], got[2]["result"]
    full_size = compact_size(full)
    if offset is not None:
        assert full_size - elapsed_digits(full) == net_size
    rows_full = full["structuredContent"]["rows"]
    assert len(rows_full) == rows
    previewed = "ferrule_preview" in bounded["structuredContent"]
    # Unless previewed, the bounded run's whole answer: the same bytes, its elapsed time printed with its own digits.
    own_size = None if previewed else full_size - elapsed_digits(full) + elapsed_digits(bounded)
    if csv and not previewed and own_size > BUDGET:
        # Over the budget only by the CSV that repeats the rows: that text is cut at a row, the rows go whole.
        assert compact_size(bounded) <= BUDGET
        assert bounded["structuredContent"]["rows"] == rows_full
        shown = bounded["structuredContent"]["representation"]["text_rows"]
        assert 15 <= shown < rows and bounded["structuredContent"]["representation"]["text_complete"] is False
        head = "".join(full["content"][0]["text"].splitlines(keepends=True)[:1 + shown])
        assert bounded["content"][0]["text"].startswith(
            head + f"\nFORMAT CSV cut to fit the response budget: showing the first {shown} of {rows} row(s). ")
        return
    if not previewed:
        assert own_size == compact_size(bounded) <= BUDGET
        assert bounded["structuredContent"]["rows"] == rows_full
        assert bounded["structuredContent"]["columns"] == full["structuredContent"]["columns"]
        return
    assert full_size > BUDGET - 32, "only an answer over the budget becomes a preview"
    assert compact_size(bounded) <= BUDGET
    assert bounded["structuredContent"] == {"ferrule_preview": True}
    document = json.loads(bounded["content"][0]["text"])["response_budget"]
    assert document["original_bytes"] > BUDGET
    assert abs(document["original_bytes"] - full_size) <= 32
    assert document["max_bytes"] == BUDGET
    shown = next(field for field in document["preview"]["fields"] if field["path"] == "/rows")
    assert shown["total"] == rows
    if shown.get("unit") == "items":
        items = shown["items"]
        complete = [item["value"] for item in items if item["complete"]]
        assert complete == rows_full[:len(complete)], "rows shown are the first rows, in order"
        assert shown["omitted_items"] == rows - len(items)
        assert shown["end"] == len(items)
        if rows > 1:
            assert len(complete) > 0
        # The next page goes on after the rows shown, or inside the last one when only it was cut.
        page = document["next"]["page"]["arguments"]
        if shown["omitted_items"] > 0:
            assert (page["path"], page["offset"]) == ("/rows", len(items))
        else:
            assert not items[-1]["complete"] and page["path"].startswith(f"/rows/{len(items) - 1}/")
    else:
        assert shown["complete"] is False
