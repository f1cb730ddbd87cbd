"""The change stream of a graph served from a saved file by a write-enabled graph MCP server: the events that
`db.cdc.query` reports for each statement of a script are the difference between listings of the graph taken
with plain reads before and after the statement, and only the hand-off record of the stream survives a save and
a reload.
"""

import json

from test_graph_mcp_writes import Server


def rows(server, query):
    result = server.request("tools/call", {"name": "cypher_query", "arguments": {"query": query}})
    assert not result["isError"], result["content"][0]["text"]
    return result["structuredContent"]["rows"]


def key(value):
    return json.dumps(value, sort_keys=True)


# The script writes only Note nodes, the one Function it names and TAGS relationships, so the listing covers
# those and nothing else of the code graph.
LISTED_NODES = "MATCH (n) WHERE n:Note OR (n:Function AND n.id = $function) "
LISTED_EDGES = "MATCH (a)-[r:TAGS]->(b) "


def listing(server, function):
    """Element identity -> image, in the shape the stream's state column uses."""
    found = {}
    params = json.dumps(function)
    for labels, node_id, title, props in rows(server, LISTED_NODES.replace("$function", params) +
                                              "RETURN labels(n), n.id, n.title, properties(n)"):
        # properties() also shows the id, the title and the type, which events carry apart; a code graph's
        # Function shows its id and title once more under the names it gives them.
        shown_apart = {"id": node_id, "title": title, "qualified_name": node_id, "name": title}
        props = {name: value for name, value in props.items()
                 if name != "type" and not (name in shown_apart and shown_apart[name] == value)}
        found[key(["node", labels[0], node_id, None, None, None])] = {
            "labels": labels[1:], "properties": props, "title": title}
    for rel_type, src, tgt, props in rows(server, LISTED_EDGES + "RETURN type(r), a.id, b.id, properties(r)"):
        props = {name: value for name, value in props.items() if name != "type"}
        found[key(["relationship", None, None, rel_type, src, tgt])] = {"properties": props}
    return found


def expected_events(before, after):
    """Under enrichment 'full': one event per element that appeared, vanished or changed."""
    events = []
    for identity, image in after.items():
        if identity not in before:
            events.append(["create", *json.loads(identity), {"after": image, "before": None}])
        elif before[identity] != image:
            events.append(["update", *json.loads(identity), {"after": image, "before": before[identity]}])
    for identity, image in before.items():
        if identity not in after:
            events.append(["delete", *json.loads(identity), {"after": None, "before": image}])
    return sorted(events, key=key)


STREAM = ("CALL db.cdc.query({from: $cursor}) YIELD seq, operation, elementType, nodeType, nodeId, "
          "relationshipType, srcId, tgtId, state RETURN seq, operation, elementType, nodeType, nodeId, "
          "relationshipType, srcId, tgtId, state")

SCRIPT = [
    "CREATE (:Note {id: 'n1', text: 'first'}), (:Note {id: 'n2', text: 'second'})",
    "MATCH (f:Function {id: $function}) SET f.reviewed = true",
    "MATCH (n:Note {id: 'n1'}) SET n.text = 'changed', n:Pinned",
    "MATCH (n:Note {id: 'n1'}) REMOVE n.text, n:Pinned",
    "MERGE (n:Note {id: 'n3'}) ON CREATE SET n.text = 'merged'",
    "MATCH (a:Note {id: 'n1'}), (b:Note {id: 'n2'}) CREATE (a)-[:TAGS {w: 1}]->(b)",
    "MATCH (:Note {id: 'n1'})-[r:TAGS]->() SET r.w = 2",
    "MERGE (a:Note {id: 'n2'}) MERGE (b:Note {id: 'n3'}) MERGE (a)-[:TAGS]->(b)",
    "MATCH (n:Note {id: 'n2'}) DETACH DELETE n",
    "MATCH (f:Function {id: $function}) REMOVE f.reviewed",
]


def test_the_stream_is_the_difference_of_listings_and_only_its_hand_off_is_saved(shop_graph, tmp_path):
    served = tmp_path / "served.tsl"
    served.write_bytes(shop_graph.read_bytes())
    server = Server(["--graph", str(served), "--writable", "--lease-label", "pytest-cdc"])
    try:
        function = rows(server, "MATCH (f:Function) RETURN f.id ORDER BY f.id LIMIT 1")[0][0]
        [[epoch, cursor]] = rows(server, "CALL db.cdc.enable({enrichment: 'full'}) YIELD epoch, cursor "
                                         "RETURN epoch, cursor")
        seen = 0
        for statement in SCRIPT:
            statement = statement.replace("$function", json.dumps(function))
            before = listing(server, function)
            is_error, text = server.cypher(statement)
            assert not is_error, text
            after = listing(server, function)
            streamed = rows(server, STREAM.replace("$cursor", json.dumps(cursor)))
            assert [row[0] for row in streamed] == list(range(seen + 1, seen + 1 + len(streamed))), statement
            assert sorted((row[1:] for row in streamed), key=key) == expected_events(before, after), statement
            seen += len(streamed)
            cursor = rows(server, "CALL db.cdc.current() YIELD id RETURN id")[0][0]
        assert seen > len(SCRIPT)

        is_error, text = server.call("save_graph", {})
        assert not is_error, text
        is_error, text = server.call("reload_graph", {})
        assert not is_error, text
        assert rows(server, "CALL db.cdc.status() YIELD enabled, epoch RETURN enabled, epoch") == [[False, None]]
        [[new_epoch]] = rows(server, "CALL db.cdc.enable() YIELD epoch RETURN epoch")
        assert new_epoch > epoch
        is_error, text = server.cypher(STREAM.replace("$cursor", json.dumps(cursor)))
    finally:
        server.close()
    assert is_error
    assert text.startswith(
        f"Cypher execution error: db.cdc.query: this cursor belongs to change-stream epoch {epoch}, and this graph "
        f"is serving epoch {new_epoch}. The log is in-process runtime state, so a new epoch means a different log: "
        "capture was restarted, the graph was loaded from a file, or this is an independent copy. That epoch ended "
        f"at change {seen}, recorded when this graph was last saved. You were caught up at that point, so nothing "
        "published before the save was missed. Resync with db.cdc.earliest() to read what this log holds, or "
        "db.cdc.current() to take only what happens next."), text


def test_a_cursor_of_the_log_of_an_earlier_process_is_refused_with_the_hand_off(shop_graph, tmp_path):
    """Epochs count from 1 in every process, so the log a restarted server enables may carry the number of the
    one a consumer followed before the restart: its cursor must still be told apart, not read as this log's."""
    served = tmp_path / "served.tsl"
    served.write_bytes(shop_graph.read_bytes())
    arguments = ["--graph", str(served), "--writable", "--lease-label", "pytest-cdc"]
    first = Server(arguments)
    try:
        [[epoch]] = rows(first, "CALL db.cdc.enable() YIELD epoch RETURN epoch")
        for n in range(3):
            is_error, text = first.cypher(f"CREATE (:Note {{id: 'n{n}'}})")
            assert not is_error, text
        # The consumer has read change 1 only.
        cursor = rows(first, "CALL db.cdc.query({}) YIELD id RETURN id")[0][0]
        is_error, text = first.call("save_graph", {})
        assert not is_error, text
    finally:
        first.close()

    second = Server(arguments)
    try:
        [[new_epoch]] = rows(second, "CALL db.cdc.enable() YIELD epoch RETURN epoch")
        assert new_epoch == epoch  # the situation under test: the number alone cannot tell the logs apart
        is_error, text = second.cypher("CREATE (:Note {id: 'after'})")
        assert not is_error, text
        is_error, text = second.cypher(STREAM.replace("$cursor", json.dumps(cursor)))
        # The log's own cursors still work.
        [[own]] = rows(second, "CALL db.cdc.earliest() YIELD id RETURN id")
        assert [row[0] for row in rows(second, STREAM.replace("$cursor", json.dumps(own)))] == [1]
    finally:
        second.close()
    assert is_error, text
    assert text == (
        f"Cypher execution error: db.cdc.query: this cursor belongs to change-stream epoch {epoch} of another log, "
        f"and this graph is serving epoch {new_epoch}. The log is in-process runtime state, so a new epoch means a "
        "different log: capture was restarted, the graph was loaded from a file, or this is an independent copy. "
        "That epoch ended at change 3, recorded when this graph was last saved. You had consumed up to change 1, "
        "so 2 changes published before the save were never delivered \u2014 and are not recoverable, because the "
        "log is not persisted. Resync with db.cdc.earliest() to read what this log holds, or db.cdc.current() to "
        "take only what happens next."), text
