// The official MCP SDK's client drives the graph MCP server in write mode (by flag and by manifest) and the
// manifest's Cypher tools; a raw child process sends the parameter values that only the request's own line
// can carry exactly. VANTREL_MCP (the code-review server program) and VANTREL_CLI name the two executables (ctest sets them).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { rawServer } from './raw_line_server.mjs';
import { CYPHER_SKILLS, splitAnswer } from './skill_notes.mjs';

const serverPath = process.env.VANTREL_MCP;
const cliPath = process.env.VANTREL_CLI;
let scratch;
let built;

const READ_ONLY_REFUSAL =
  'Cypher error: mutation Cypher (CREATE/SET/DELETE/REMOVE/MERGE, and schema DDL such as CREATE INDEX / DROP INDEX / ' +
  'CREATE CONSTRAINT / DROP CONSTRAINT) is not allowed through the MCP cypher_query tool. This server is read-only: ' +
  'an operator enables writes with the --writable flag or extensions.writable: true in the manifest ' +
  '(builtins.save_graph alone does not), and until then graph edits go through the tessel CLI. SHOW INDEXES and ' +
  'SHOW CONSTRAINTS are reads and are accepted.';
const NO_GRAPH = "No active graph. Pass --graph X.tsl or --watch DIR, or choose a directory with set_root_dir where that tool is listed.";
const STILL_READABLE =
  ' Nothing was changed here, and this graph is still readable — keep querying it. Retry the write once that ' +
  'server saves and releases the file; this server refreshes automatically on its next call, so you will be ' +
  'reading what it wrote.';

const MANIFEST_TOOLS = `tools:
  - name: callers_of
    description: Callers of a function, by name.
    cypher: "MATCH (c:Function)-[:CALLS]->(f:Function {name: $name}) RETURN c.name AS caller ORDER BY caller LIMIT $limit"
    parameters:
      type: object
      properties:
        name: {type: string}
        limit: {type: integer, default: 10}
      required: [name]
  - name: limit_and_other
    cypher: "RETURN $limit AS limit, $other AS other"
    parameters:
      type: object
      properties:
        limit: {type: integer, default: 10}
  - name: echo_ids
    cypher: "RETURN $ids AS ids"
  - name: make_note
    cypher: "CREATE (:Note {text: 'from a manifest tool'})"
`;

// The tool's own answer, without the skill notes after it (checked where the test names them).
function text(result) {
  return splitAnswer(result).body;
}

async function connect(args, env = {}) {
  const sdkClient = new Client({ name: 'graph-write-sdk-test', version: '1.0.0' });
  await sdkClient.connect(new StdioClientTransport({
    command: serverPath, args, stderr: 'ignore', env: { ...process.env, ...env },
  }));
  return sdkClient;
}

// A private copy of the built graph in a directory of its own, with `manifest` as its sibling manifest.
function servedCopy(name, manifest) {
  const home = fs.mkdtempSync(path.join(scratch, `${name}-`));
  const graph = path.join(home, `${name}.tsl`);
  fs.copyFileSync(built, graph);
  if (manifest !== undefined) fs.writeFileSync(path.join(home, `${name}_mcp.yaml`), manifest);
  return graph;
}

function noteCountOnDisk(graph) {
  const output = execFileSync(cliPath, ['query', '-g', graph, '--format', 'json', 'MATCH (n:Note) RETURN count(n)'],
    { encoding: 'utf8' });
  return JSON.parse(output).rows[0][0];
}

async function cypher(client, query, extra = {}) {
  return client.callTool({ name: 'cypher_query', arguments: { query, ...extra } });
}

async function noteCount(client) {
  const result = await cypher(client, 'MATCH (n:Note) RETURN count(n) AS c');
  assert.equal(result.isError, false, text(result));
  return result.structuredContent.rows[0][0];
}

before(() => {
  assert.ok(serverPath && cliPath, 'VANTREL_MCP and VANTREL_CLI must name the executables');
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tessel-mcp-write-'));
  const tree = path.join(scratch, 'tree');
  fs.mkdirSync(path.join(tree, 'pkg'), { recursive: true });
  fs.writeFileSync(path.join(tree, 'pkg', 'app.py'),
    'def helper():\n    return 1\n\n\ndef main():\n    return helper()\n\n\ndef other():\n    return helper()\n');
  built = path.join(scratch, 'tree.tsl');
  execFileSync(cliPath, ['build', tree, '-o', built], { stdio: 'ignore' });
});

after(() => {
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

const writeSurfaces = [
  ['the --writable flag', [], undefined],
  ['extensions.writable: true in the sibling manifest', [], 'extensions:\n  writable: true\n'],
];

for (const [name, flags, manifest] of writeSurfaces) {
  test(`${name} enables writes under the file's lease, and a peer's write is refused naming the holder`, async () => {
    const graph = servedCopy('served', manifest);
    const first = await connect(['--graph', graph, '--lease-label', 'First Client', ...(manifest ? flags : ['--writable'])]);
    const peer = await connect(['--graph', graph, '--writable', '--lease-label', 'Peer Client']);
    try {
      const { tools } = await first.listTools();
      const declared = tools.find((tool) => tool.name === 'cypher_query');
      assert.ok(declared.description.includes('on this write-enabled server, for mutations'));
      assert.ok(tools.some((tool) => tool.name === 'save_graph'));

      const created = await cypher(first, "CREATE (:Note {text: 'kept'})");
      assert.equal(created.isError, false, text(created));
      assert.ok(text(created).startsWith('OK: 1 node(s) created. [engine 0.20.0]\n\n— active graph: '),
        text(created));
      assert.match(text(created), / · unsaved changes — lease held since \S+Z$/);
      assert.match(fs.readFileSync(`${graph}.lock-owner`, 'utf8'), /\nlabel=First Client\n/);

      const refused = await cypher(peer, "CREATE (:Note {text: 'lost'})");
      assert.equal(refused.isError, true);
      const prefix = `Cypher error: cypher_query refused: ${graph} is open for writing by "First Client" (pid `;
      assert.ok(text(refused).startsWith(prefix), text(refused));
      assert.ok(text(refused).endsWith(STILL_READABLE), text(refused));
      assert.equal(await noteCount(peer), 0, 'a refused write changed nothing');

      const saved = await first.callTool({ name: 'save_graph', arguments: {} });
      assert.equal(saved.isError, false, text(saved));
      // The peer re-reads the saved file before its next call and may now write under the lease itself.
      const after = await cypher(peer, "CREATE (:Note {text: 'second'})");
      assert.equal(after.isError, false, text(after));
      assert.equal(await noteCount(peer), 2);
    } finally {
      await first.close();
      await peer.close();
    }
    assert.equal(noteCountOnDisk(graph), 1, 'only the saved write reached the file');
  });
}

// Holds the file's lease while a write runs; none when the file is not held.
function leaseLabel(graph) {
  try {
    return /\nlabel=([^\n]*)\n/.exec(fs.readFileSync(`${graph}.lock-owner`, 'utf8'))?.[1];
  } catch {
    return undefined;
  }
}

test('a cancelled write stops, leaves the graph as it was and gives the file back to a peer', async () => {
  const graph = servedCopy('cancelled', undefined);
  const writer = await connect(['--graph', graph, '--writable', '--lease-label', 'Cancelled Writer']);
  const peer = await connect(['--graph', graph, '--writable', '--lease-label', 'Peer Client']);
  try {
    // The note comes first; the rest of the statement, without a deadline, would run for half an hour (written
    // lists: a list from range() counts against the ceiling on materialised items).
    const list = `[${Array.from({ length: 2000 }, (_, i) => i + 1).join(', ')}]`;
    const controller = new AbortController();
    const write = writer.callTool({ name: 'cypher_query', arguments: { timeout_ms: 0, query:
      "CREATE (:Note {text: 'cancelled'}) WITH 1 AS one " +
      `RETURN reduce(a = 0, x IN ${list} | a + reduce(b = 0, y IN ${list} | b + reduce(c = 0, z IN ${list} | ` +
      'c + z))) AS n' } },
    undefined, { signal: controller.signal, timeout: 600_000 });
    // The write has begun once it holds the file's lease (bounded, so that a lost call fails the test).
    for (let i = 0; i < 6000 && leaseLabel(graph) !== 'Cancelled Writer'; i++) {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    assert.equal(leaseLabel(graph), 'Cancelled Writer');
    controller.abort('no longer needed');
    await assert.rejects(write);
    // The writer runs one call at a time, so this count comes after the cancelled statement has stopped.
    assert.equal(await noteCount(writer), 0);
    const created = await cypher(peer, "CREATE (:Note {text: 'after'})");
    assert.equal(created.isError, false, text(created));
    assert.equal(await noteCount(peer), 1);
  } finally {
    await writer.close();
    await peer.close();
  }
});

test('a read-only server refuses a write, and writes nothing to the lock file', async () => {
  const graph = servedCopy('readonly', 'extensions:\n  writable: false\n');
  const client = await connect(['--graph', graph]);
  try {
    const result = await cypher(client, "CREATE (:Note {text: 'x'})");
    assert.equal(result.isError, true);
    assert.equal(splitAnswer(result, CYPHER_SKILLS).body, READ_ONLY_REFUSAL);
    const { tools } = await client.listTools();
    assert.ok(!tools.some((tool) => tool.name === 'save_graph'));
  } finally {
    await client.close();
  }
  assert.equal(fs.existsSync(`${graph}.lock-owner`), false);
});

test('a write-enabled cypher_query declares write_scope and refuses arguments it does not declare', async () => {
  const graph = servedCopy('declared', undefined);
  const client = await connect(['--graph', graph, '--writable']);
  try {
    const { tools } = await client.listTools();
    const schema = tools.find((tool) => tool.name === 'cypher_query').inputSchema;
    assert.deepEqual(schema.properties.write_scope.type, ['array', 'null']);
    assert.deepEqual(schema.properties.write_scope.items, { type: 'string' });
    assert.equal(schema.additionalProperties, false);
    const misspelt = await cypher(client, 'CREATE (:Note)', { write_scop: ['Task'] });
    assert.equal(misspelt.isError, true);
    assert.equal(text(misspelt),
      'Invalid arguments: unknown field `write_scop`, expected one of `query`, `params`, `timeout_ms`, `valid_at`, `write_scope`');
    assert.equal(await noteCount(client), 0);
  } finally {
    await client.close();
  }
});

// A relationship is a change of the scope when one of its endpoints has a type in it: linking a note to an
// existing function changes the note's side of the graph, not the function. A new node outside the scope is no
// such link.
const edgeScopeCases = [
  ['an edge from a new Note to an existing Function', "MATCH (f:Function {name: 'helper'}) CREATE (:Note)-[:ABOUT]->(f)",
    null, 1],
  ['an edge from a new Note to a new Function', 'CREATE (:Note)-[:ABOUT]->(:Function)',
    "write scope violation: node type 'Function' is not in the allowed write set (Note)", 0],
  ['an edge between two existing Functions',
    "MATCH (a:Function {name: 'helper'}), (b:Function {name: 'other'}) CREATE (a)-[:ABOUT]->(b)",
    "write scope violation: relationship 'ABOUT' connects 'Function' to 'Function' and neither endpoint type is in the allowed write set (Note)", 0],
];

for (const [name, statement, refusal, notes] of edgeScopeCases) {
  test(`under write_scope [Note], ${name} ${refusal ? 'is refused' : 'is written'}`, async () => {
    const graph = servedCopy('edges', undefined);
    const client = await connect(['--graph', graph, '--writable']);
    try {
      const result = await cypher(client, statement, { write_scope: ['Note'] });
      assert.equal(result.isError, refusal !== null, text(result));
      if (refusal) assert.ok(text(result).includes(refusal), text(result));
      assert.equal(await noteCount(client), notes);
      const about = await cypher(client, 'MATCH ()-[r:ABOUT]->() RETURN count(r) AS c');
      assert.equal(about.structuredContent.rows[0][0], notes);
    } finally {
      await client.close();
    }
  });
}

test('the manifest write scope bounds every write of a write-enabled server', async () => {
  const graph = servedCopy('scoped', 'extensions:\n  writable: true\n  write_scope: [Task]\n');
  const client = await connect(['--graph', graph]);
  try {
    const refused = await cypher(client, 'CREATE (:Note)');
    assert.equal(refused.isError, true);
    assert.ok(text(refused).includes("write scope violation: node type 'Note' is not in the allowed write set"),
      text(refused));
    const allowed = await cypher(client, 'CREATE (:Task)');
    assert.equal(allowed.isError, false, text(allowed));
    // A call may narrow the pin but never widen it.
    const widened = await cypher(client, 'CREATE (:Note)', { write_scope: ['Note', 'Task'] });
    assert.equal(widened.isError, true);
    assert.equal(await noteCount(client), 0);
  } finally {
    await client.close();
  }
});

// Schema statements and change capture are writes too: a pinned --write-scope holds them, a refused one changes
// nothing the session or the saved file could show, and one on a type of the scope runs.
const OUT_OF_SCOPE = "write scope violation: node type 'Function' is not in the allowed write set (Task)";
const schemaChanges = [
  ['CREATE INDEX FOR (n:Function) ON (n.name)', OUT_OF_SCOPE],
  ['CREATE CONSTRAINT FOR (n:Function) REQUIRE n.name IS UNIQUE', OUT_OF_SCOPE],
  ['DROP INDEX FOR (n:Function) ON (n.name)', OUT_OF_SCOPE],
  ['CALL db.cdc.enable() YIELD enabled RETURN enabled',
    "write scope violation: procedure 'db.cdc.enable' changes the whole graph, not only nodes of the allowed write " +
    'set (Task)'],
];

test('a pinned --write-scope refuses schema statements and change capture outside it, and the file stays as it was',
  async () => {
    const graph = servedCopy('schema', undefined);
    const before = fs.readFileSync(graph);
    const client = await connect(['--graph', graph, '--writable', '--write-scope', 'Task']);
    try {
      for (const [statement, refusal] of schemaChanges) {
        const result = await cypher(client, statement);
        assert.equal(result.isError, true, statement);
        assert.ok(text(result).includes(refusal), `${statement}: ${text(result)}`);
      }
      for (const listing of ['SHOW INDEXES', 'SHOW CONSTRAINTS']) {
        const shown = await cypher(client, listing);
        assert.deepEqual(shown.structuredContent.rows, [], listing);
      }
      const status = await cypher(client, 'CALL db.cdc.status() YIELD enabled RETURN enabled');
      assert.deepEqual(status.structuredContent?.rows, [[false]], text(status));
      const saved = await client.callTool({ name: 'save_graph', arguments: {} });
      assert.ok(text(saved).startsWith('Nothing to save: '), text(saved));
      const allowed = await cypher(client, 'CREATE INDEX FOR (n:Task) ON (n.title)');
      assert.equal(allowed.isError, false, text(allowed));
      const indexes = await cypher(client, 'SHOW INDEXES');
      assert.equal(indexes.structuredContent.rows.length, 1, JSON.stringify(indexes.structuredContent));
    } finally {
      await client.close();
    }
    assert.deepEqual(fs.readFileSync(graph), before, 'a refused schema change reached the file');
  });

const refusedStarts = [
  ['extensions.writable that is no boolean', 'extensions:\n  writable: "yes"\n', [],
    'extensions.writable must be a boolean (true or false)'],
  ['extensions.write_scope that is no list', 'extensions:\n  writable: true\n  write_scope: Task\n', [],
    'extensions.write_scope must be a list of node types'],
  ['extensions.write_scope with an entry that is no name', 'extensions:\n  writable: true\n  write_scope: [Task, 3]\n',
    [], 'extensions.write_scope entries must be node types (strings); found 3'],
];

for (const [name, manifest, flags, message] of refusedStarts) {
  test(`start-up is refused for ${name}`, () => {
    const graph = servedCopy('refused', manifest);
    const run = spawnSync(serverPath, ['--graph', graph, ...flags], { input: '', encoding: 'utf8', timeout: 60000 });
    assert.equal(run.status, 1);
    assert.equal(run.stdout, '');
    assert.ok(run.stderr.includes(`vantrel-mcp start-up failed: ${message}`), run.stderr);
  });
}

test('a write-enabled server without --lease-label publishes TESSEL_LEASE_LABEL as the holder', async () => {
  const graph = servedCopy('labelled', undefined);
  const client = await connect(['--graph', graph, '--writable', '--lease-label', '   '], { TESSEL_LEASE_LABEL: ' Env Label ' });
  try {
    assert.equal((await cypher(client, 'CREATE (:Note)')).isError, false);
    assert.match(fs.readFileSync(`${graph}.lock-owner`, 'utf8'), /\nlabel=Env Label\n/);
  } finally {
    await client.close();
  }
});

test('manifest Cypher tools are declared as written, with the envelope as output schema', async () => {
  const graph = servedCopy('tools', MANIFEST_TOOLS);
  const client = await connect(['--graph', graph]);
  try {
    const { tools } = await client.listTools();
    const callers = tools.find((tool) => tool.name === 'callers_of');
    // The server adds its note on response budgets to every declaration.
    assert.ok(callers.description.startsWith('Callers of a function, by name.\n'), callers.description);
    assert.deepEqual(callers.inputSchema.properties.name, { type: 'string' });
    assert.deepEqual(callers.inputSchema.properties.limit, { type: 'integer', default: 10 });
    assert.deepEqual(callers.inputSchema.required, ['name']);
    assert.equal(callers.outputSchema.anyOf[0].title, 'CypherResultEnvelope');
    const echo = tools.find((tool) => tool.name === 'echo_ids');
    assert.ok(echo.description.trimStart().startsWith('Responses default to '), echo.description);
    assert.equal(echo.inputSchema.type, 'object');
  } finally {
    await client.close();
  }
});

const toolCalls = [
  ['the declared default fills a left-out argument', 'callers_of', { name: 'helper' }, [['main'], ['other']]],
  ['a given argument wins over the default', 'callers_of', { name: 'helper', limit: 1 }, [['main']]],
  ['a null argument is kept, not defaulted', 'limit_and_other', { limit: null, other: 'x' }, [[null, 'x']]],
  ['an argument the schema does not list is a parameter too', 'limit_and_other', { other: [1, 2] }, [[10, [1, 2]]]],
  ['list parameters arrive whole', 'echo_ids', { ids: [1, 2.5, 'three'] }, [[[1, 2.5, 'three']]]],
];

for (const [name, tool, args, rows] of toolCalls) {
  test(`a manifest Cypher tool runs with its arguments as parameters: ${name}`, async () => {
    const client = await connect(['--graph', servedCopy('tools', MANIFEST_TOOLS)]);
    try {
      const result = await client.callTool({ name: tool, arguments: args });
      assert.equal(result.isError, false, text(result));
      assert.equal(result.structuredContent.kind, 'cypher_result');
      assert.deepEqual(result.structuredContent.rows, rows);
      assert.ok(text(result).startsWith(`${rows.length} row(s):\n`), text(result));
    } finally {
      await client.close();
    }
  });
}

const toolFailures = [
  ['a writing statement, on a write-enabled server too', ['--writable'], 'make_note', {},
    (message) => message === READ_ONLY_REFUSAL],
  ['a parameter the call did not give', [], 'limit_and_other', {},
    (message) => message.startsWith('Cypher ') && message.includes('other')],
  ['an argument beyond the signed 64-bit range', [], 'echo_ids', { ids: 2 ** 63 },
    (message) => message === 'Query parameter $.ids integer is outside the signed 64-bit range'],
];

for (const [name, flags, tool, args, check] of toolFailures) {
  test(`a manifest Cypher tool answers an error result: ${name}`, async () => {
    const graph = servedCopy('tools', MANIFEST_TOOLS);
    const client = await connect(['--graph', graph, ...flags]);
    try {
      const result = await client.callTool({ name: tool, arguments: args });
      assert.equal(result.isError, true);
      assert.equal(result.structuredContent, undefined);
      assert.ok(check(text(result)), text(result));
    } finally {
      await client.close();
    }
    assert.equal(fs.existsSync(`${graph}.lock-owner`), false, 'a refused statement takes no lease');
  });
}

test('a manifest Cypher tool without an active graph answers that there is none', async () => {
  const manifest = path.join(scratch, 'tools_only_mcp.yaml');
  fs.writeFileSync(manifest, MANIFEST_TOOLS);
  const client = await connect(['--source-root', path.join(scratch, 'tree'), '--mcp-config', manifest]);
  try {
    const result = await client.callTool({ name: 'callers_of', arguments: { name: 'helper' } });
    assert.equal(result.isError, true);
    assert.equal(text(result), NO_GRAPH);
  } finally {
    await client.close();
  }
});


const call = (id, name, argumentsText) =>
  `{"jsonrpc":"2.0","id":${id},"method":"tools/call","params":{"name":"${name}","arguments":${argumentsText}}}`;

// Lines written by hand: JSON.stringify cannot write these numbers, and JSON.parse would change them.
const rawLines = [
  ['an integer one past the signed 64-bit range in cypher_query params',
    call(1, 'cypher_query', '{"query":"RETURN $limit","params":{"limit":9223372036854775808}}'),
    { error: 'Query parameter $.limit integer is outside the signed 64-bit range' }],
  ['an integer one below the signed 64-bit range, which a float would silently round',
    call(2, 'cypher_query', '{"query":"RETURN $n","params":{"n":-9223372036854775809}}'),
    { error: 'Query parameter $.n integer is outside the signed 64-bit range' }],
  ['a float beyond the finite range in a manifest tool argument',
    call(3, 'echo_ids', '{"ids":[1,2,1e400]}'),
    { error: 'Query parameter $.ids[2] number is outside the finite 64-bit float range' }],
  ['a float beyond the finite range in cypher_query params',
    call(4, 'cypher_query', '{"query":"RETURN $x","params":{"x":-2.5e999}}'),
    { error: 'Query parameter $.x number is outside the finite 64-bit float range' }],
  ['a large timeout_ms, outside the parameter path, is not the guard\'s business',
    call(5, 'cypher_query', '{"query":"RETURN 1 AS one","timeout_ms":9223372036854775808}'),
    { rows: [[1]] }],
  ['values within range run the tool unchanged',
    call(6, 'echo_ids', '{"ids":[9223372036854775807,-9223372036854775808,1.5e300]}'),
    { rowsText: '"rows":[[[9223372036854775807,-9223372036854775808,1.5e+300]]]' }],
  ['an unreadable float outside the parameter path drops the line as unparsable',
    call(7, 'cypher_query', '{"query":"RETURN 1","timeout_ms":1e400}'),
    { parseError: true }],
];

test('raw query routes re-read their parameters from the request line', async () => {
  const server = rawServer(serverPath, ['--graph', servedCopy('raw', MANIFEST_TOOLS)]);
  server.send(JSON.stringify({ jsonrpc: '2.0', id: 0, method: 'initialize', params: {
    protocolVersion: '2025-06-18', capabilities: {}, clientInfo: { name: 'raw', version: '1' } } }));
  server.send(JSON.stringify({ jsonrpc: '2.0', method: 'notifications/initialized' }));
  assert.equal((await server.answers(1))[0].id, 0);
  for (const [name, line, expected] of rawLines) {
    server.send(line);
    const [answer] = await server.answers(1);
    if (expected.parseError) {
      assert.deepEqual([answer.id, answer.error?.code], [null, -32700], `${name}: ${JSON.stringify(answer)}`);
      continue;
    }
    const result = answer.result;
    assert.ok(result, `${name}: ${JSON.stringify(answer)}`);
    if (expected.error) {
      assert.equal(result.isError, true, name);
      assert.deepEqual(result.content, [{ type: 'text', text: expected.error }], name);
      assert.equal(result.structuredContent, undefined, name);
    } else {
      assert.equal(result.isError, false, `${name}: ${JSON.stringify(result.content)}`);
      if (expected.rows) assert.deepEqual(result.structuredContent.rows, expected.rows, name);
      // Integers at the ends of the signed range survive only in the line itself.
      if (expected.rowsText) assert.ok(answer.line.includes(expected.rowsText), answer.line);
    }
  }
  server.child.stdin.end();
  assert.equal(await server.exited, 0);
});

test('cypher_query renamed by a manifest override keeps re-reading its parameters under its new name', async () => {
  const server = rawServer(serverPath,
    ['--graph', servedCopy('renamed', 'tools:\n  - bundled: cypher_query\n    rename: ask_graph\n')]);
  server.send(JSON.stringify({ jsonrpc: '2.0', id: 0, method: 'initialize', params: {
    protocolVersion: '2025-06-18', capabilities: {}, clientInfo: { name: 'raw', version: '1' } } }));
  assert.equal((await server.answers(1))[0].id, 0);
  server.send(call(1, 'ask_graph', '{"query":"RETURN $x","params":{"x":1e400}}'));
  const [answer] = await server.answers(1);
  assert.deepEqual(answer.result?.content,
    [{ type: 'text', text: 'Query parameter $.x number is outside the finite 64-bit float range' }], JSON.stringify(answer));
  server.child.stdin.end();
  assert.equal(await server.exited, 0);
});

// Value codecs of the manifest: function names are written "fn:<name>" by agents and stored bare.
const CODECS = `extensions:
  value_codecs:
    - {property: name, kind: prefix, prefix: "fn:", stored_type: str}
tools:
  - name: main_by_literal
    cypher: "MATCH (f:Function) WHERE f.name = 'fn:main' RETURN f.name AS shown, toString(f.name) AS stored"
`;

const codedCalls = [
  ['cypher_query reads an inline literal and shows the column', 'cypher_query',
    { query: "MATCH (f:Function {name: 'fn:helper'}) RETURN f.name" }, [['fn:helper']]],
  ['a literal without the prefix stays as written and compares with the stored text', 'cypher_query',
    { query: "MATCH (f:Function {name: 'helper'}) RETURN f.name" }, [['fn:helper']]],
  ['a literal with another prefix stays as written', 'cypher_query',
    { query: "MATCH (f:Function {name: 'fx:helper'}) RETURN f.name" }, []],
  ['a parameter value is not read', 'cypher_query',
    { query: 'MATCH (f:Function {name: $n}) RETURN f.name', params: { n: 'fn:helper' } }, []],
  ['a manifest Cypher tool runs with the codecs too', 'main_by_literal', {}, [['fn:main', 'main']]],
];

for (const [name, tool, args, rows] of codedCalls) {
  test(`manifest value codecs: ${name}`, async () => {
    const client = await connect(['--graph', servedCopy('coded', CODECS)]);
    try {
      const result = await client.callTool({ name: tool, arguments: args });
      assert.equal(result.isError, false, text(result));
      assert.deepEqual(result.structuredContent.rows, rows);
    } finally {
      await client.close();
    }
  });
}

test('manifest value codecs: a write stores the read form', async () => {
  const graph = servedCopy('coded', CODECS);
  const client = await connect(['--graph', graph, '--writable']);
  try {
    const result = await cypher(client, "CREATE (n:Note {name: 'fn:noted'}) RETURN n.name");
    assert.equal(result.isError, false, text(result));
    assert.deepEqual(result.structuredContent.rows, [['fn:noted']]);
    assert.equal((await client.callTool({ name: 'save_graph', arguments: {} })).isError, false);
  } finally {
    await client.close();
  }
  const output = execFileSync(cliPath, ['query', '-g', graph, '--format', 'json', 'MATCH (n:Note) RETURN n.name'],
    { encoding: 'utf8' });
  assert.deepEqual(JSON.parse(output).rows, [['noted']]);
});

const refusedCodecs = [
  ['a list that is no list', 'extensions:\n  value_codecs: {property: name}\n',
    'extensions.value_codecs must be a list of codec mappings'],
  ['an entry of an unknown kind', 'extensions:\n  value_codecs:\n    - {property: name, kind: Prefix}\n',
    'extensions.value_codecs parse failed: value_codecs[0].kind = "Prefix" is not supported (prefix | map | regex)'],
];

for (const [name, manifest, message] of refusedCodecs) {
  test(`start-up is refused for value codecs with ${name}`, () => {
    const run = spawnSync(serverPath, ['--graph', servedCopy('refused', manifest)], { input: '', encoding: 'utf8', timeout: 60000 });
    assert.equal(run.status, 1);
    assert.equal(run.stdout, '');
    assert.ok(run.stderr.includes(`vantrel-mcp start-up failed: ${message}`), run.stderr);
  });
}

test('--storage memory creates an empty graph where none stands, and a save writes it there', async () => {
  const home = fs.mkdtempSync(path.join(scratch, 'fresh-'));
  const graph = path.join(home, 'fresh.tsl');
  const client = await connect(['--graph', graph, '--storage', 'memory', '--writable', '--lease-label', 'Creator']);
  try {
    // The new file's writer lock is held from the start, before any write.
    assert.match(fs.readFileSync(`${graph}.lock-owner`, 'utf8'), /\nlabel=Creator\n/);
    assert.equal(await noteCount(client), 0);
    assert.equal((await cypher(client, 'CREATE (:Note)')).isError, false);
    assert.equal((await client.callTool({ name: 'save_graph', arguments: {} })).isError, false);
  } finally {
    await client.close();
  }
  assert.equal(noteCountOnDisk(graph), 1);
});

// The write road gives a refused statement's class as the read road does; a refusal of the server's own (the
// write scope) carries none.
test('a failed write carries the class of its mistake in the result metadata', async () => {
  const client = await connect(['--graph', servedCopy('classed'), '--writable', '--lease-label', 'Classes']);
  try {
    const cases = [
      ["CREATE (a:Note)-[:LINKS]->(:Note) WITH a DELETE a", 'ConstraintVerificationFailed',
        /^Cypher execution error: Cannot delete node '[^']+' because it still has relationships\. Use DETACH DELETE /],
      ["CREATE (a:Note) DELETE a SET a.text = 'x'", 'EntityNotFound',
        /^Cypher execution error: SET cannot write 'a': its node was deleted earlier in this statement$/],
      ['CREATE (:Note {text: missing})', 'SemanticError', /^Cypher error: Schema error: Undefined variable 'missing'$/],
      ['CREATE (:Note', 'SyntaxError', /^Cypher /],
    ];
    for (const [query, errorClass, message] of cases) {
      const result = await cypher(client, query);
      assert.equal(result.isError, true, query);
      assert.match(text(result), message);
      assert.deepEqual(result._meta?.['tessel/cypher_error'], { class: errorClass }, query);
    }
    const scoped = await cypher(client, 'CREATE (:Note)', { write_scope: [] });
    assert.equal(scoped.isError, true);
    assert.equal(scoped._meta?.['tessel/cypher_error'], undefined, text(scoped));
    assert.equal(await noteCount(client), 0, 'no failed write left a node');
  } finally {
    await client.close();
  }
});

// The same writes in a `.tsl` file and in a disk-mode directory, each created by --storage and saved twice (the
// second time by a server that opened what the first saved): a read-only server then answers the same rows.
const TWIN_WRITES = [
  ["CREATE (:Note {text: 'a', rank: 2}), (:Note {text: 'b', rank: 1, tags: ['x']}), (:Note {text: 'c'})"],
  ["MATCH (a:Note {text: 'a'}), (b:Note {text: 'b'}) CREATE (a)-[:LINKS {weight: 0.5}]->(b)",
    "MATCH (c:Note {text: 'c'}) SET c.rank = 3", "MATCH (b:Note {text: 'b'}), (c:Note {text: 'c'}) CREATE (b)-[:LINKS]->(c)"],
];
const TWIN_QUERIES = [
  'MATCH (n:Note) RETURN n.text, n.rank, n.tags ORDER BY n.text',
  'MATCH (a)-[r:LINKS]->(b) RETURN a.text, b.text, r.weight ORDER BY a.text',
  'MATCH (n) OPTIONAL MATCH (n)-[r]-() RETURN n.text, count(r) AS degree ORDER BY n.text',
];

async function servedRows(graph) {
  const client = await connect(['--graph', graph]);
  try {
    const rows = [];
    for (const query of TWIN_QUERIES) {
      const result = await cypher(client, query);
      assert.equal(result.isError, false, text(result));
      rows.push(result.structuredContent.rows);
    }
    return rows;
  } finally {
    await client.close();
  }
}

test('--storage disk creates a disk-mode directory that saves and serves the rows of the same graph in a file', async () => {
  const home = fs.mkdtempSync(path.join(scratch, 'twins-'));
  const twins = { memory: path.join(home, 'twin.tsl'), disk: path.join(home, 'twin_root') };
  for (const [mode, graph] of Object.entries(twins)) {
    for (const [round, statements] of TWIN_WRITES.entries()) {
      const flags = round === 0 ? ['--storage', mode] : [];
      const client = await connect(['--graph', graph, ...flags, '--writable', '--lease-label', 'Twins']);
      try {
        for (const statement of statements) {
          const result = await cypher(client, statement);
          assert.equal(result.isError, false, text(result));
        }
        const saved = await client.callTool({ name: 'save_graph', arguments: {} });
        assert.equal(saved.isError, false, text(saved));
        assert.ok(text(saved).startsWith(`Saved ${graph} (`), text(saved));
      } finally {
        await client.close();
      }
    }
  }
  assert.ok(fs.statSync(twins.disk).isDirectory());
  assert.ok(fs.existsSync(path.join(twins.disk, 'CURRENT')));
  const expected = await servedRows(twins.memory);
  assert.equal(expected[0].length, 3);
  assert.deepEqual(await servedRows(twins.disk), expected);
});

test('create_graph with storage disk makes the directory at once, and load_graph serves it again', async () => {
  const graph = servedCopy('creator');
  const home = path.dirname(graph);
  const root = path.join(home, 'made_root');
  const client = await connect(['--graph', graph, '--writable', '--lease-label', 'Creator']);
  try {
    const created = await client.callTool({ name: 'create_graph', arguments: { path: root, storage: 'disk' } });
    assert.equal(created.isError, false, text(created));
    assert.ok(fs.existsSync(path.join(root, 'CURRENT')), 'the root opens as a graph before any save');
    assert.equal((await cypher(client, "CREATE (:Note {text: 'on disk'})")).isError, false);
    const saved = await client.callTool({ name: 'save_graph', arguments: {} });
    assert.equal(saved.isError, false, text(saved));
    // The directory is the graph: it is not written anywhere else, and its lease stays bound to it.
    const elsewhere = path.join(home, 'elsewhere.tsl');
    const copied = await client.callTool({ name: 'save_graph_as', arguments: { path: elsewhere } });
    assert.equal(copied.isError, true);
    assert.equal(text(copied), `save_graph_as refused: the active graph is a disk-mode directory (${root}), which ` +
      `saves by publishing a new generation in place, so it cannot be written to ${elsewhere}. Call save_graph to save it.`);
    assert.equal(fs.existsSync(elsewhere), false);
    assert.equal((await cypher(client, "CREATE (:Note {text: 'second'})")).isError, false);
    const resaved = await client.callTool({ name: 'save_graph', arguments: {} });
    assert.equal(resaved.isError, false, text(resaved));
    assert.equal(noteCountOnDisk(root), 2);
    const back = await client.callTool({ name: 'load_graph', arguments: { path: graph } });
    assert.equal(back.isError, false, text(back));
    assert.equal(await noteCount(client), 0);
    const again = await client.callTool({ name: 'load_graph', arguments: { path: root } });
    assert.equal(again.isError, false, text(again));
    assert.equal(await noteCount(client), 2);
  } finally {
    await client.close();
  }
  assert.equal(noteCountOnDisk(root), 2);
});

const refusedStorage = [
  [['--storage', 'Memory'], "vantrel-mcp start-up failed: Unknown storage mode 'Memory'. Expected 'memory', 'mapped', or 'disk'."],
  [[], 'vantrel-mcp start-up failed: graph path does not exist: '],
];

for (const [flags, message] of refusedStorage) {
  test(`start-up is refused for a missing graph with ${JSON.stringify(flags)}`, () => {
    const graph = path.join(fs.mkdtempSync(path.join(scratch, 'absent-')), 'absent.tsl');
    const run = spawnSync(serverPath, ['--graph', graph, ...flags], { input: '', encoding: 'utf8', timeout: 60000 });
    assert.equal(run.status, 1);
    assert.equal(run.stdout, '');
    assert.ok(run.stderr.includes(message), run.stderr);
    assert.equal(fs.existsSync(graph), false);
  });
}

// The overview's property lines say what the schema statements declared: the index kinds, the constraint, the
// declared type and the shape (declared, or inferred from a stored list or map).
test('graph_overview shows the indexes, constraints, declared types and shapes of a property', async () => {
  const graph = servedCopy('declared');
  const client = await connect(['--graph', graph, '--writable']);
  try {
    for (const statement of [
      "MATCH (f:Function) SET f.area = 'core', f.sig = f.qualified_name, f.rank = 1, f.params = [{name: 'x', n: 1}]",
      'CREATE INDEX FOR (f:Function) ON (f.area)',
      'CREATE RANGE INDEX FOR (f:Function) ON (f.rank)',
      'CREATE CONSTRAINT FOR (f:Function) REQUIRE f.sig IS UNIQUE',
      'CREATE CONSTRAINT FOR (f:Function) REQUIRE f.rank IS :: INTEGER',
    ]) {
      const result = await cypher(client, statement);
      assert.equal(result.isError, false, `${statement}: ${text(result)}`);
    }
    const overview = await client.callTool({ name: 'graph_overview', arguments: {} });
    assert.equal(overview.isError, false, text(overview));
    const props = new Map([...text(overview).matchAll(/<prop name="([^"]+)"[^\n]*\/>/g)].map((m) => [m[1], m[0]]));
    assert.match(props.get('area'), / indexed="eq"/);
    assert.doesNotMatch(props.get('area'), / constraint=/);
    assert.match(props.get('rank'), / indexed="eq,range" declared_type="INTEGER"/);
    assert.match(props.get('sig'), / constraint="unique"/);
    assert.doesNotMatch(props.get('sig'), / indexed=/);
    assert.match(props.get('params'), / shape="list&lt;map\{n: integer, name: string\}&gt;" shape_inferred="true"/);
    assert.doesNotMatch(props.get('area'), / shape=/);
  } finally {
    await client.close();
  }
});
