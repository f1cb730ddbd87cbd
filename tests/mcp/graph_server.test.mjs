// The official MCP SDK's client drives the graph MCP server over standard input and output, on a graph that
// `vantrel build` made of a small tree and on a source root; a raw child process then feeds it malformed input.
// VANTREL_MCP names the code-review server program, TESSEL_MCP_SERVER the plain one and VANTREL_CLI the command
// line (ctest sets them).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { ToolListChangedNotificationSchema } from '@modelcontextprotocol/sdk/types.js';
import { WORKERS, withBusyWorkers } from './busy_workers.mjs';
import { rawServer } from './raw_line_server.mjs';
import { CYPHER_SKILLS, splitAnswer } from './skill_notes.mjs';

const serverPath = process.env.VANTREL_MCP;
const plainServerPath = process.env.TESSEL_MCP_SERVER;
const cliPath = process.env.VANTREL_CLI;
// The one release version the package, the command line and both MCP servers report.
const RELEASE_VERSION = fs.readFileSync(new URL('../../VERSION', import.meta.url), 'utf8').trim();
let scratch;
let graphPath;
let client;

const READ_ONLY_REFUSAL =
  'Cypher error: mutation Cypher (CREATE/SET/DELETE/REMOVE/MERGE, and schema DDL such as CREATE INDEX / DROP INDEX / ' +
  'CREATE CONSTRAINT / DROP CONSTRAINT) is not allowed through the MCP cypher_query tool. This server is read-only: ' +
  'an operator enables writes with the --writable flag or extensions.writable: true in the manifest ' +
  '(builtins.save_graph alone does not), and until then graph edits go through the tessel CLI. SHOW INDEXES and ' +
  'SHOW CONSTRAINTS are reads and are accepted.';
const NO_GRAPH = "No active graph. Pass --graph X.tsl or --watch DIR, or choose a directory with set_root_dir where that tool is listed.";
const CALLERS = "MATCH (c:Function)-[:CALLS]->(f:Function {name: $name}) RETURN c.name AS caller ORDER BY caller";

// The tool's own answer, without the skill notes after it (checked where the test names them).
function text(result) {
  return splitAnswer(result).body;
}

// The same, with the footer's age of the graph ("loaded ... (3s ago)") blanked: two answers to one statement
// are equal but for that age, which moves on with the clock between two calls.
function textAtAnyAge(result) {
  return text(result).replace(/ \((\d+[smhd] )*\d+[smhd] ago\) · /, ' (age) · ');
}

async function connect(args, command = serverPath) {
  const sdkClient = new Client({ name: 'graph-sdk-test', version: '1.0.0' });
  await sdkClient.connect(new StdioClientTransport({ command, args, stderr: 'ignore' }));
  return sdkClient;
}

// The first processor this process may run on. The code-review server answers tool calls on one worker per
// processor it may use, so one confined to this processor runs exactly one.
function firstAllowedCpu() {
  const status = fs.readFileSync('/proc/self/status', 'utf8');
  const allowed = status.split('\n').find((line) => line.startsWith('Cpus_allowed_list:'));
  return allowed.split(':')[1].trim().split(/[,-]/)[0];
}

// A writable server on a copy of the test graph in its own directory, with `manifest` beside it (trusted: only
// its owner may write it).
async function connectWithManifest(name, manifest) {
  const dir = path.join(scratch, name);
  fs.mkdirSync(dir, { recursive: true });
  const served = path.join(dir, 'served.tsl');
  fs.copyFileSync(graphPath, served);
  const manifestPath = path.join(dir, 'served_mcp.yaml');
  fs.writeFileSync(manifestPath, manifest);
  fs.chmodSync(manifestPath, 0o644);
  return connect(['--graph', served, '--writable']);
}

before(async () => {
  assert.ok(serverPath && plainServerPath && cliPath,
    'VANTREL_MCP, TESSEL_MCP_SERVER and VANTREL_CLI must name the executables');
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tessel-mcp-sdk-'));
  const tree = path.join(scratch, 'tree');
  fs.mkdirSync(path.join(tree, 'pkg'), { recursive: true });
  fs.writeFileSync(path.join(tree, 'pkg', 'app.py'),
    'def helper():\n    return 1\n\n\ndef main():\n    return helper()\n\n\ndef other():\n    return helper()\n');
  graphPath = path.join(scratch, 'tree.tsl');
  execFileSync(cliPath, ['build', tree, '-o', graphPath], { stdio: 'ignore' });
  client = await connect(['--graph', graphPath]);
});

after(async () => {
  await client?.close();
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

test('initialize names the graph server by its mode, and its version', () => {
  assert.deepEqual(client.getServerVersion(), { name: 'Tessel (single-graph)', version: RELEASE_VERSION });
  assert.equal(client.getInstructions(), undefined);
});

test('cypher_query is declared read-only, with its argument record and the envelope as output schema', async () => {
  const { tools } = await client.listTools();
  const tool = tools.find((candidate) => candidate.name === 'cypher_query');
  assert.ok(tool);
  assert.equal(tool.inputSchema.title, 'ReadCypherArgs');
  for (const field of ['query', 'params', 'timeout_ms', 'valid_at']) assert.ok(tool.inputSchema.properties[field], field);
  for (const field of ['write_scope', 'git_sha', 'modified_by']) assert.equal(tool.inputSchema.properties[field], undefined);
  assert.deepEqual(tool.inputSchema.required, ['query']);
  assert.equal(tool.inputSchema.additionalProperties, false);
  // Declarations gain the preview alternative: the envelope is the first branch of the output schema.
  assert.equal(tool.outputSchema.anyOf[0].title, 'CypherResultEnvelope');
  assert.deepEqual(tool.outputSchema.anyOf[1].required, ['ferrule_preview']);
  assert.ok(tool.description.startsWith('Query, explore, and understand the active knowledge graph with Cypher — '));
});

test('callers by name come back as text and as the exact envelope', async () => {
  const result = await client.callTool({ name: 'cypher_query', arguments: { query: CALLERS, params: { name: 'helper' } } });
  assert.equal(result.isError, false);
  const body = text(result);
  const footer = result.structuredContent.identity.footer;
  assert.equal(body, `2 row(s):\ncaller\nmain\nother\n${footer}`);
  assert.match(footer, new RegExp(`^\\n\\n— active graph: ${graphPath.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')} · loaded \\S+Z \\(\\d+s ago\\) · file saved \\S+Z · load 1 · clean$`));
  const envelope = structuredClone(result.structuredContent);
  assert.equal(typeof envelope.diagnostics.elapsed_ms, 'number');
  delete envelope.diagnostics.elapsed_ms;
  delete envelope.navigation;
  delete envelope.identity.footer;
  assert.deepEqual(envelope, {
    columns: ['caller'],
    coverage: {
      database_population: 'unknown', engine_row_limit: null, executed_rows: 2,
      literal_limit_status: 'no_literal_limit', query_literal_limits: [], rows_before_engine_limit: null,
    },
    diagnostics: { retrieval: [], row_limit: null, timeout_ms: 180000, total_rows: null, warnings: [] },
    identity: { rebuild_warning: null, steering: [] },
    kind: 'cypher_result',
    operation: { mutation: false, output_format: 'rows' },
    representation: { text_complete: true, text_kind: 'row_preview', text_row_limit: 15, text_rows: 2 },
    rows: [['main'], ['other']],
    schema_version: 1,
  });
  assert.deepEqual(Object.keys(result.structuredContent), Object.keys(result.structuredContent).sort());
});

// Each failure with the class of the statement's mistake that the result's `_meta` carries (none where the
// server refused the call before the engine read the statement).
const failures = [
  ['a write is refused', { query: "CREATE (n:Function {name: 'x'})" }, (message) => message === READ_ONLY_REFUSAL, undefined],
  ['a syntax error', { query: 'MATCH (n RETURN n' }, (message) => message.startsWith('Cypher '), 'SyntaxError'],
  ['a parameter without a value', { query: CALLERS }, (message) => message.startsWith('Cypher ') && message.includes('name'),
    undefined],
  ['an undefined variable', { query: 'RETURN missing' },
    (message) => message === "Cypher error: Schema error: Undefined variable 'missing'", 'SemanticError'],
  ['a property of a number', { query: 'WITH 123 AS x RETURN x.num' },
    (message) => message.startsWith('Cypher execution error: Type mismatch: cannot read property'), 'TypeError'],
  ['a zero range step', { query: 'RETURN range(2, 8, 0)' },
    (message) => message === 'Cypher execution error: range() step must not be zero', 'ArgumentError'],
  ['an unknown procedure', { query: 'CALL no.such.proc() YIELD out RETURN out' },
    (message) => message.startsWith("Cypher execution error: Unknown procedure 'no.such.proc'. Available: "), 'ProcedureError'],
  // 2^63 reaches the server as an integer literal one past the signed 64-bit range.
  ['an out-of-range integer parameter', { query: 'RETURN $n', params: { n: 2 ** 63 } },
    (message) => message === 'Query parameter $.n integer is outside the signed 64-bit range', undefined],
  ['a missing query', {}, (message) => message.startsWith('Invalid arguments: '), undefined],
  ['params of the wrong type', { query: 'RETURN 1', params: [1] }, (message) => message.startsWith('Invalid arguments: '),
    undefined],
  ['a misspelt argument', { query: 'RETURN 1', qurey: 'RETURN 2' },
    (message) => message === 'Invalid arguments: unknown field `qurey`, expected one of `query`, `params`, `timeout_ms`, `valid_at`',
    undefined],
  ['write_scope on a read-only server', { query: 'RETURN 1', write_scope: ['Note'] },
    (message) => message.startsWith('Invalid arguments: unknown field `write_scope`, '), undefined],
];

for (const [name, args, check, errorClass] of failures) {
  test(`cypher_query fails as an error result: ${name}`, async () => {
    const result = await client.callTool({ name: 'cypher_query', arguments: args });
    assert.equal(result.isError, true);
    assert.equal(result.structuredContent, undefined);
    assert.ok(check(text(result)), text(result));
    assert.deepEqual(result._meta?.['tessel/cypher_error'], errorClass === undefined ? undefined : { class: errorClass });
    // The session was pointed at the skills by its first answer (below for a session of its own).
    splitAnswer(result, []);
  });
}

test('a session is pointed at each skill of a tool once, by its first answer, failed or not', async () => {
  const session = await connect(['--graph', graphPath]);
  try {
    // A parameter the server cannot read is refused before the tool runs, so that answer carries no notes.
    const refused = await session.callTool({ name: 'cypher_query', arguments: { query: 'RETURN $n', params: { n: 2 ** 63 } } });
    splitAnswer(refused, []);
    const failed = await session.callTool({ name: 'cypher_query', arguments: { query: 'MATCH (n RETURN n' } });
    assert.equal(failed.isError, true);
    splitAnswer(failed, CYPHER_SKILLS);
    for (let i = 0; i < 3; i++) {
      const answered = await session.callTool({ name: 'cypher_query', arguments: { query: CALLERS, params: { name: 'helper' } } });
      assert.equal(answered.isError, false);
      assert.equal(answered.content.length, 1);
      splitAnswer(answered, []);
    }
    // Another tool's skills are its own: graph_overview's first answer names those the session has not been shown.
    const overview = await session.callTool({ name: 'graph_overview', arguments: {} });
    assert.ok(!splitAnswer(overview).noted.some((skill) => CYPHER_SKILLS.includes(skill)));
  } finally {
    await session.close();
  }
});

// Every declaration an agent reads, on a writable code graph with a source root: each parameter says what it is, the
// schemas use only JSON Schema's own formats, each skill block and the budget sentence come once, and the examples
// are about code.
test('tool declarations describe every parameter once, in valid JSON Schema, about code', async () => {
  const server = await connectWithManifest('declarations', `source_root: ${path.join(scratch, 'tree')}\n`);
  try {
    const { tools } = await server.listTools();
    const names = tools.map((tool) => tool.name);
    for (const name of ['cypher_query', 'read_source', 'run_recipe_query', 'list_recipe_queries', 'save_graph', 'expand_response']) {
      assert.ok(names.includes(name), name);
    }
    assert.ok(!names.includes('fetch_images'), 'a code graph has no images to fetch');
    const problems = [];
    for (const tool of tools) {
      const schema = JSON.stringify(tool.inputSchema);
      for (const [property, declaration] of Object.entries(tool.inputSchema.properties ?? {})) {
        if (typeof declaration !== 'object' || !declaration.description) problems.push(`${tool.name}.${property}: no description`);
      }
      for (const format of schema.matchAll(/"format":"([^"]*)"/g)) problems.push(`${tool.name}: format ${format[1]}`);
      const description = tool.description ?? '';
      for (const word of ['statute', 'wells', 'Vessel', 'legal-corpus', 'o&g']) {
        if (description.includes(word) || schema.includes(word)) problems.push(`${tool.name}: mentions ${word}`);
      }
      const budget = description.split('Responses default to 16384 serialized bytes').length - 1;
      // The skill loader and the inspect tool are never budgeted, so they carry no budget sentence.
      const expected = ['skill', 'expand_response'].includes(tool.name) ? 0 : 1;
      if (budget !== expected) problems.push(`${tool.name}: budget sentence ${budget} times`);
      for (const block of description.matchAll(/<!-- mcp-skill:([^ ]+) -->/g)) {
        const times = description.split(block[0]).length - 1;
        if (times !== 1) problems.push(`${tool.name}: skill block ${block[1]} ${times} times`);
      }
      // No run of twelve words is said twice in one description.
      const words = description.split(/\s+/);
      const seen = new Set();
      for (let i = 0; i + 12 <= words.length; i++) {
        const run = words.slice(i, i + 12).join(' ');
        if (seen.has(run)) problems.push(`${tool.name}: repeats "${run}"`);
        seen.add(run);
      }
    }
    assert.deepEqual(problems, []);
    const expand = tools.find((tool) => tool.name === 'expand_response');
    assert.ok(expand.inputSchema.properties._response);
    assert.equal(expand.inputSchema.properties.response, undefined);
    assert.deepEqual(expand.inputSchema.properties.offset, {
      default: 0, description: expand.inputSchema.properties.offset.description, minimum: 0, type: 'integer' });
  } finally {
    await server.close();
  }
});

test('the plain tessel-mcp-server serves the graph without the code-review skill, recipes or graph builder', async () => {
  const plain = new Client({ name: 'graph-sdk-test', version: '1.0.0' });
  await plain.connect(new StdioClientTransport({ command: plainServerPath, args: ['--graph', graphPath], stderr: 'ignore' }));
  try {
    assert.deepEqual(plain.getServerVersion(), { name: 'Tessel (single-graph)', version: RELEASE_VERSION });
    const names = (await plain.listTools()).tools.map((tool) => tool.name);
    assert.ok(names.includes('cypher_query') && names.includes('graph_overview'), names.join());
    for (const absent of ['run_recipe_query', 'list_recipe_queries', 'skill']) assert.ok(!names.includes(absent), names.join());
    // Without a skill layer every answer carries no skill notes: exactly the composed server's answer body, for
    // rows, a read-only refusal, errors and an inline CSV export cut with its notice.
    // The two servers loaded the graph at their own moments and timed their own statements: the footer's load
    // times and the elapsed time may differ, nothing else.
    const untimed = (answer) => answer.replace(/\u2014 active graph: [^"\n]*/g, '\u2014 active graph');
    const withoutTiming = (envelope) => envelope &&
      JSON.parse(untimed(JSON.stringify(envelope)).replace(/"elapsed_ms":[-+.\deE]+/g, '"elapsed_ms":0'));
    const calls = [{ query: CALLERS, params: { name: 'helper' } }, { query: 'UNWIND range(1, 250) AS i RETURN i FORMAT CSV' },
      ...failures.map(([, args]) => args)];
    for (const args of calls) {
      const call = { name: 'cypher_query', arguments: args };
      const [bare, composed] = [await plain.callTool(call), await client.callTool(call)];
      assert.equal(bare.content.length, 1);
      assert.equal(bare.content[0].type, 'text');
      assert.equal(untimed(bare.content[0].text), untimed(text(composed)), JSON.stringify(args));
      assert.equal(bare.isError, composed.isError, JSON.stringify(args));
      assert.deepEqual(withoutTiming(bare.structuredContent), withoutTiming(composed.structuredContent));
    }
  } finally {
    await plain.close();
  }
  const watched = startupFailure(['--watch', path.join(scratch, 'tree')], plainServerPath);
  assert.ok(watched && watched.status !== 0 && watched.out === '', JSON.stringify(watched));
  assert.ok(watched.err.includes('tessel-mcp-server start-up failed: initial workspace graph build failed: ' +
    'workspace-graph building is not configured in this binary. Embed tessel-mcp-server and inject ' +
    'WorkspaceGraphHooks through ServerExtensions::with_workspace_graph. For source-code graphs, use vantrel-mcp. ' +
    'Reading existing .tsl graphs with --graph remains available.'), watched.err);
});

test('FORMAT CSV comes back inline, cut at 200 rows with a notice naming the total', async () => {
  const result = await client.callTool({
    name: 'cypher_query', arguments: { query: 'UNWIND range(1, 250) AS i RETURN i FORMAT CSV' },
  });
  assert.equal(result.isError, false);
  const body = text(result);
  const lines = body.split('\n');
  assert.equal(lines[0], 'i');
  assert.equal(lines[200], '200');
  assert.equal(lines[201], '');
  assert.ok(lines[202].startsWith('FORMAT CSV truncated: showing the first 200 of 250 row(s) ('), lines[202]);
  assert.deepEqual(result.structuredContent.representation,
    { text_complete: false, text_kind: 'csv', text_row_limit: 200, text_rows: 200 });
  assert.equal(result.structuredContent.rows.length, 250);
});

test('a source root serves the source tools and no graph', async () => {
  const sourceClient = await connect(['--source-root', path.join(scratch, 'tree')]);
  try {
    const listed = splitAnswer(await sourceClient.callTool({ name: 'list_source', arguments: {} }), ['list_source']);
    assert.equal(listed.body, 'pkg/');
    const result = await sourceClient.callTool({ name: 'cypher_query', arguments: { query: 'RETURN 1' } });
    assert.equal(result.isError, true);
    assert.equal(text(result), NO_GRAPH);
  } finally {
    await sourceClient.close();
  }
});

// Without a source root from the command line or the manifest, and none the graph records, the folder the graph
// file sits in is the source root, or the tree that holds it when that folder is the build's own `.tessel`; a
// manifest whose declared roots all fail to resolve leaves the server none, and its source tools say so. The
// folder is read as any source root is: nothing outside it, through a link or '..', is reached.
test('a graph without a declared source root serves the folder it sits in, and nothing outside it', async () => {
  const SOURCE_TOOLS = ['read_source', 'grep', 'list_source', 'read_code_source'];
  // A built graph file with the writer's lock files and the build's sidecar beside it.
  const beside = (file) => [file, `${file}.lock`, `${file}.lock-owner`, `${file}.meta.json`].join('\n');
  const cases = [
    // [name, where the graph is written under the tree, manifest beside it, list_source (null: no source root)]
    ['graph inside its tree', 'g.tsl', null, `${beside('g.tsl')}\nlib.py\nlink.txt`],
    ['default output folder', '.tessel/code-review.tsl', null, '.tessel/\nlib.py\nlink.txt'],
    ['manifest naming no root', 'g.tsl', 'name: notes\n', `${beside('g.tsl')}\ng_mcp.yaml\nlib.py\nlink.txt`],
    ['declared root that is missing', 'g.tsl', 'source_root: missing\n', null],
  ];
  fs.writeFileSync(path.join(scratch, 'outside.txt'), 'outside the root\n');
  for (const [name, graphName, manifest, listing] of cases) {
    const tree = path.join(scratch, `folder-root-${name.replaceAll(' ', '-')}`);
    fs.mkdirSync(tree, { recursive: true });
    fs.writeFileSync(path.join(tree, 'lib.py'), 'def shared():\n    return 2\n');
    fs.symlinkSync(path.join(scratch, 'outside.txt'), path.join(tree, 'link.txt'));
    const graph = path.join(tree, graphName);
    execFileSync(cliPath, ['build', tree, '-o', graph], { stdio: 'ignore' });
    if (manifest !== null) {
      const manifestPath = graph.replace(/\.tsl$/, '_mcp.yaml');
      fs.writeFileSync(manifestPath, manifest);
      fs.chmodSync(manifestPath, 0o644);
    }
    const session = await connect(['--graph', graph]);
    const call = async (tool, args) => text(await session.callTool({ name: tool, arguments: args }));
    try {
      const names = (await session.listTools()).tools.map((tool) => tool.name);
      for (const tool of SOURCE_TOOLS) assert.ok(names.includes(tool), `${name}: ${tool} in ${names.join()}`);
      if (listing === null) {
        // The server has no source root; the tools say why instead of reading the graph's folder.
        assert.equal(await call('list_source', {}),
          "Cannot list source: no active source root. Declare source_root in the server's manifest, start the server " +
          'with --source-root DIR, or choose one with set_root_dir where that tool is listed.\n' +
          `declared source root "missing" did not resolve: ${path.join(tree, 'missing')} is not an existing directory`);
        continue;
      }
      assert.equal(await call('list_source', {}), listing, name);
      for (const [file, refusal] of [
        ['../outside.txt', 'Error: file not found or access denied: ../outside.txt'],
        ['link.txt', 'Error: file not found or access denied: link.txt'],
      ]) {
        assert.equal(await call('read_source', { file_path: file }), refusal, `${name}: ${file}`);
      }
      assert.equal(await call('list_source', { path: '..' }), "Error: path '..' resolves outside the configured source roots.");
      if (listing.includes('lib.py')) {
        assert.equal(await call('read_source', { file_path: 'lib.py' }), 'lib.py  (2 lines)\ndef shared():\n    return 2', name);
      }
    } finally {
      await session.close();
    }
  }
});

// A source tool that could not do what it was asked says so as an error result, in the same words; one that did
// it, finding nothing, does not. The source root is the tree the test graph was built from (`pkg/app.py`).
const SOURCE_ANSWERS = [
  // [tool, arguments, isError, the text's first line, ROOT standing for the source root]
  ['read_source', { file_path: 'nope.py' }, true, 'Error: file not found or access denied: nope.py'],
  ['read_source', { file_path: '../outside.txt' }, true, 'Error: file not found or access denied: ../outside.txt'],
  ['read_source', { file_path: 'pkg/app.py', grep: '(' }, true, 'Error: invalid grep pattern: missing ): ('],
  ['read_source', { file_path: 'pkg/app.py', rev: 'HEAD' }, true,
    'Error: rev-aware read requires a git repository as the active source root, but the current root is not a git ' +
    'work tree.'],
  ['read_source', { file_path: 'pkg/app.py', grep: 'zzz' }, false, 'pkg/app.py  (0 matches in 10 lines)'],
  ['grep', { pattern: '(' }, true, 'Error: invalid regex pattern: missing ): ('],
  ['grep', { pattern: 'x', glob: '[' }, true, "Error: invalid glob pattern '[': unclosed character class"],
  ['grep', { pattern: 'zzzq' }, false, "No matches for pattern 'zzzq'."],
  ['list_source', { path: '..' }, true, "Error: path '..' resolves outside the configured source roots."],
  ['list_source', { path: 'pkg/nope' }, true, "Error: path 'pkg/nope' does not exist."],
  ['list_source', { path: 'pkg/app.py' }, true, "Error: path 'ROOT/pkg/app.py' is not a directory."],
  ['list_source', { path: 'pkg' }, false, 'pkg/app.py'],
  ['read_code_source', { qualified_name: 'no_such_function' }, true,
    'read_code_source: graph.source(no_such_function) returned no match. Try passing `node_type` or using a ' +
    'different qualified name.'],
  ['read_code_source', {}, true, 'read_code_source: missing required argument `qualified_name`.'],
  ['read_code_source', { qualified_name: 'helper' }, false, '// helper (pkg/app.py:1-2)'],
];

for (const [name, program] of [['vantrel-mcp', () => serverPath], ['tessel-mcp-server', () => plainServerPath]]) {
  test(`${name}: a source tool's failure is an error result, and finding nothing is not`, async () => {
    const served = path.join(scratch, `source-answers-${name}`);
    fs.mkdirSync(served);
    fs.writeFileSync(path.join(scratch, 'outside.txt'), 'outside the root\n');
    const graph = path.join(served, 'g.tsl');
    fs.copyFileSync(graphPath, graph);
    const manifest = path.join(served, 'g_mcp.yaml');
    fs.writeFileSync(manifest, `source_root: ${path.join(scratch, 'tree')}\n`);
    fs.chmodSync(manifest, 0o644);
    const session = await connect(['--graph', graph], program());
    try {
      for (const [tool, args, isError, first] of SOURCE_ANSWERS) {
        const answer = await session.callTool({ name: tool, arguments: args });
        const label = `${tool} ${JSON.stringify(args)}: ${text(answer)}`;
        assert.equal(answer.isError, isError, label);
        assert.equal(text(answer).split('\n')[0], first.replace('ROOT', path.join(scratch, 'tree')), label);
      }
    } finally {
      await session.close();
    }
  });
}

// What the skills of the source tools and of the code-graph views tell an agent about the answers is what the
// answers are: the line format of a search, what a listing and a search leave out, and which properties are JSON.
test('the source and code-graph skills describe the answers the tools give', async () => {
  const tree = path.join(scratch, 'skill-claims');
  fs.mkdirSync(path.join(tree, 'src'), { recursive: true });
  fs.mkdirSync(path.join(tree, 'ignored'), { recursive: true });
  fs.writeFileSync(path.join(tree, '.ignore'), 'ignored/\n');
  fs.writeFileSync(path.join(tree, 'src', 'a.py'), 'def needle(x: int = 1):\n    return x\n');
  fs.writeFileSync(path.join(tree, 'ignored', 'b.txt'), 'needle\n');
  fs.writeFileSync(path.join(tree, 'blob.bin'), '\u0000\u0001 needle\n');
  const graph = path.join(scratch, 'skill-claims.tsl');
  execFileSync(cliPath, ['build', tree, '-o', graph], { stdio: 'ignore' });
  const manifest = path.join(scratch, 'skill-claims_mcp.yaml');
  fs.writeFileSync(manifest, `source_root: ${tree}\n`);
  fs.chmodSync(manifest, 0o644);
  const session = await connect(['--graph', graph]);
  try {
    const skill = async (name) => text(await session.callTool({ name: 'skill', arguments: { name } })).replaceAll('\n', ' ');
    const grepSkill = await skill('grep');
    const format = grepSkill.match(/answers each match as `([^`]+)`/)[1];
    const shape = new RegExp(`^${format.replace('path', '[^:]+').replace('line', '\\d+').replace('text', '.*')}$`);
    const found = text(await session.callTool({ name: 'grep', arguments: { pattern: 'needle' } })).split('\n');
    assert.deepEqual(found, ['blob.bin:1:\u0000\u0001 needle', 'src/a.py:1:def needle(x: int = 1):']);
    for (const line of found) assert.match(line, shape, format);
    assert.ok(!/binary files are skipped/.test(grepSkill), grepSkill);

    const listSkill = await skill('list_source');
    const listed = text(await session.callTool({ name: 'list_source', arguments: {} })).split('\n');
    assert.ok(listed.includes('ignored/') && listed.includes('.ignore'), listed.join());
    assert.ok(!/ignores do not appear/.test(listSkill), listSkill);

    const views = await skill('code_graph_views');
    const json = views.match(/^.*?## Structured fields (.*?) are JSON strings/)[1];
    const rows = async (query) => (await session.callTool({ name: 'cypher_query',
      arguments: { query, _response: { mode: 'full' } } })).structuredContent.rows;
    assert.deepEqual(await rows("MATCH (f:Function {name: 'needle'}) RETURN parse_json(f.parameters)[0].name, " +
      'parse_json(f.signature)'), [['x', null]]);
    assert.ok(json.includes('`Function.parameters`') && !json.includes('`Function.signature`'), json);
  } finally {
    await session.close();
  }
});

// A misspelt argument is never answered as if it were absent: every tool either server lists declares that it
// takes no other arguments, and a call with one is refused, naming it.
for (const [name, program] of [['vantrel-mcp', () => serverPath], ['tessel-mcp-server', () => plainServerPath]]) {
  test(`${name}: every tool refuses an argument it does not declare`, async () => {
    const served = path.join(scratch, `undeclared-${name}.tsl`);
    fs.copyFileSync(graphPath, served);
    const session = await connect(['--graph', served], program());
    try {
      const { tools } = await session.listTools();
      assert.ok(tools.length >= 10, tools.map((tool) => tool.name).join());
      for (const tool of tools) {
        assert.equal(tool.inputSchema.additionalProperties, false, tool.name);
        const refusal = await session.callTool({ name: tool.name, arguments: { zz_undeclared: 1 } })
          .then((result) => (result.isError ? text(result) : `answered: ${text(result)}`), (error) => error.message);
        assert.match(refusal, /unknown (field|argument) `zz_undeclared`/, tool.name);
      }
    } finally {
      await session.close();
    }
  });
}

// A budgeted answer: one text holding the preview document, and the preview marker as structured content.
function previewDocument(result) {
  assert.deepEqual(result.structuredContent, { ferrule_preview: true });
  assert.ok(JSON.stringify(result).length <= 16384, 'a preview fits the default budget');
  return JSON.parse(text(result)).response_budget;
}

test('a cypher_query result over the budget is a preview whose pages give back every row exactly', async () => {
  const query = "UNWIND range(1, 3000) AS i RETURN i, 'row ' + toString(i) AS label";
  const whole = await client.callTool({ name: 'cypher_query', arguments: { query, _response: { mode: 'full' } } });
  const rows = whole.structuredContent.rows;
  assert.equal(rows.length, 3000);
  const document = previewDocument(await client.callTool({ name: 'cypher_query', arguments: { query } }));
  assert.equal(document.tool, 'cypher_query');
  assert.equal(document.max_bytes, 16384);
  assert.ok(document.original_bytes > 16384);
  assert.equal(document.preview.path, '');
  const collected = [];
  let call = { name: 'expand_response',
    arguments: { result_id: document.result_id, path: '/rows', offset: 0, response: { mode: 'bounded' } } };
  for (let pages = 0; call; pages++) {
    assert.ok(pages < 30, 'a page holds more than a hundred rows');
    const page = previewDocument(await client.callTool(call));
    assert.equal(page.preview.offset, collected.length);
    for (const item of page.preview.items) {
      assert.equal(item.complete, true);
      assert.equal(item.path, `/rows/${collected.length}`);
      collected.push(item.value);
    }
    call = page.next.page;
  }
  assert.deepEqual(collected, rows);
  assert.deepEqual((await client.callTool(document.next.full_result)).structuredContent.rows, rows);
  const wider = await client.callTool({ name: 'cypher_query', arguments: { query, _response: { max_bytes: 1 << 20 } } });
  assert.deepEqual(wider.structuredContent.rows, rows);
  await assert.rejects(client.callTool({ name: 'cypher_query', arguments: { query, _response: { max_bytes: 100 } } }),
    /max_bytes must be at least 4096/);
});

// What a preview says of a result (its domain guidance) condenses the structured content: an answer sent whole,
// inline or in full mode, carries the content and not that condensed copy of it; a preview still carries it.
test('an answer sent whole leaves out the guidance its preview would carry', async () => {
  const small = await client.callTool({ name: 'cypher_query', arguments: { query: 'UNWIND range(1, 3) AS i RETURN i' } });
  assert.equal(small._meta?.['ferrule/preview'], undefined, JSON.stringify(small._meta));
  assert.equal(small.structuredContent.rows.length, 3);
  assert.ok(small.structuredContent.navigation.targets.length > 0);
  const query = 'UNWIND range(1, 3000) AS i RETURN i';
  const full = await client.callTool({ name: 'cypher_query', arguments: { query, _response: { mode: 'full' } } });
  assert.equal(full._meta?.['ferrule/preview'], undefined);
  const document = previewDocument(await client.callTool({ name: 'cypher_query', arguments: { query } }));
  assert.equal(document.domain_guidance.complete, true);
  assert.equal(document.domain_guidance.value.summary, 'cypher_query retained 3000 executed row(s) in original order.');
  assert.deepEqual(document.domain_guidance.value.navigation, full.structuredContent.navigation);
});

// A host that hands the model only the text content gets the whole answer in full mode: every row, in the
// same table the 15-row text shows, with the representation saying the text is complete.
const fullTextCases = [
  ['16 rows', 16],
  ['40 rows', 40],
];

for (const [name, count] of fullTextCases) {
  test(`mode=full writes every row into the text: ${name}`, async () => {
    const query = `UNWIND range(1, ${count}) AS i RETURN i, 'row ' + toString(i) AS label`;
    const lines = ['i\tlabel', ...Array.from({ length: count }, (_, i) => `${i + 1}\trow ${i + 1}`)];
    const full = await client.callTool({ name: 'cypher_query', arguments: { query, _response: { mode: 'full' } } });
    assert.ok(text(full).startsWith(`${count} row(s):\n${lines.join('\n')}\n`), text(full));
    assert.equal(full.structuredContent.representation.text_complete, true);
    assert.equal(full.structuredContent.representation.text_rows, count);
    assert.equal(full.structuredContent.rows.length, count);
    const bounded = await client.callTool({ name: 'cypher_query', arguments: { query } });
    assert.ok(text(bounded).startsWith(`${count} row(s) (showing first 15):\n${lines.slice(0, 16).join('\n')}\n\n`), text(bounded));
    assert.equal(bounded.structuredContent.representation.text_complete, false);
  });
}

// A result over the budget, opened later whole through the preview's full_result call, reads as the same
// answer in full mode: every row in its text (floats and nulls written as the table writes them), the first
// time (rows as the tool made them) and again once the retained rows are held as text.
test('a retained result opened in full mode holds every row in its text, as cypher_query full mode does', async () => {
  const query = "UNWIND range(1, 3000) AS i RETURN i, 'row ' + toString(i) AS label, " +
    'CASE WHEN i % 1000 = 0 THEN null ELSE i / 4.0 END AS quarter';
  const full = await client.callTool({ name: 'cypher_query', arguments: { query, _response: { mode: 'full' } } });
  assert.ok(text(full).startsWith('3000 row(s):\ni\tlabel\tquarter\n1\trow 1\t0.25\n'), text(full).slice(0, 200));
  assert.ok(text(full).includes('\n1000\trow 1000\tnull\n1001\trow 1001\t250.25\n'));
  const document = previewDocument(await client.callTool({ name: 'cypher_query', arguments: { query } }));
  assert.equal(document.next.full_result.arguments._response.mode, 'full');
  for (const round of ['first', 'again']) {
    const opened = await client.callTool(document.next.full_result);
    assert.equal(textAtAnyAge(opened), textAtAnyAge(full), round);
    assert.equal(opened.structuredContent.representation.text_complete, true, round);
    assert.equal(opened.structuredContent.representation.text_rows, 3000, round);
    assert.deepEqual(opened.structuredContent.rows, full.structuredContent.rows, round);
  }
});

// The same for an inline CSV past its 200 rows, on both servers: full mode gives the CSV of every row, with no
// notice of a cut, and so does the retained result opened whole, before and after its rows are held as text.
test('full mode and a retained result opened whole give an inline CSV every row', async () => {
  const query = "UNWIND range(1, 3000) AS i RETURN i, 'a,\"b' + toString(i) AS quoted FORMAT CSV";
  const csv = ['i,quoted', ...Array.from({ length: 3000 }, (_, i) => `${i + 1},"a,""b${i + 1}"`)].join('\n') + '\n';
  const plain = await connect(['--graph', graphPath], plainServerPath);
  try {
    for (const [name, server] of [['vantrel-mcp', client], ['tessel-mcp-server', plain]]) {
      const full = await server.callTool({ name: 'cypher_query', arguments: { query, _response: { mode: 'full' } } });
      assert.ok(text(full).startsWith(`${csv}\n`), `${name}: ${text(full).slice(-400)}`);
      assert.ok(!text(full).includes('FORMAT CSV truncated'), name);
      assert.deepEqual([full.structuredContent.representation.text_complete, full.structuredContent.representation.text_rows],
        [true, 3000], name);
      const document = previewDocument(await server.callTool({ name: 'cypher_query', arguments: { query } }));
      for (const round of ['first', 'again']) {
        const opened = await server.callTool(document.next.full_result);
        assert.equal(textAtAnyAge(opened), textAtAnyAge(full), `${name} ${round}`);
        assert.equal(opened.structuredContent.representation.text_complete, true, `${name} ${round}`);
      }
    }
  } finally {
    await plain.close();
  }
});

// Rows that fit the budget whole as a row table fit it as an inline CSV too: the CSV repeats the rows of the
// structured content, so it is what gives way, cut at a row with a notice that says where every row is, never
// below the rows the row table shows. Past that, the answer is a preview as before.
test('FORMAT CSV under the budget keeps every row of an answer that fits as a row table, on both servers', async () => {
  const rows = (n) => `UNWIND range(1, ${n}) AS i RETURN i, 'abcdefghij' + toString(i) + '${'k'.repeat(28)}' AS s`;
  const plain = await connect(['--graph', graphPath], plainServerPath);
  try {
    for (const [name, server] of [['vantrel-mcp', client], ['tessel-mcp-server', plain]]) {
      // 120 rows fit whole in both forms; 200 and 230 only as a row table or with the CSV cut.
      for (const [n, cut] of [[120, false], [200, true], [230, true]]) {
        const table = await server.callTool({ name: 'cypher_query', arguments: { query: rows(n) } });
        assert.equal(table.structuredContent.rows.length, n, `${name} ${n}: the row table fits whole`);
        const csv = await server.callTool({ name: 'cypher_query', arguments: { query: `${rows(n)} FORMAT CSV` } });
        const where = `${name} ${n}`;
        assert.ok(JSON.stringify(csv).length <= 16384, `${where}: ${JSON.stringify(csv).length} bytes`);
        assert.notDeepEqual(csv.structuredContent, { ferrule_preview: true }, `${where}: a preview`);
        assert.deepEqual(csv.structuredContent.rows, table.structuredContent.rows, where);
        const body = text(csv);
        const lines = body.split('\n');
        assert.equal(lines[0], 'i,s', where);
        const shown = lines.slice(1).findIndex((line) => line === '');
        assert.ok(cut ? shown >= 15 && shown < n : shown === n, `${where}: ${shown} rows in the text`);
        lines.slice(1, 1 + shown).forEach((line, k) =>
          assert.equal(line, `${k + 1},abcdefghij${k + 1}${'k'.repeat(28)}`, where));
        const notice = `FORMAT CSV cut to fit the response budget: showing the first ${shown} of ${n} row(s). `;
        assert.equal(lines[shown + 2].startsWith(notice), cut, `${where}: ${lines[shown + 2]}`);
        // One notice: the cut one stands in for the 200-row one.
        assert.equal(body.includes('FORMAT CSV truncated'), !cut && n > 200, where);
        assert.deepEqual([csv.structuredContent.representation.text_complete, csv.structuredContent.representation.text_rows],
          [!cut, shown], where);
        // Full mode still writes every row into the text.
        const full = await server.callTool({ name: 'cypher_query',
          arguments: { query: `${rows(n)} FORMAT CSV`, _response: { mode: 'full' } } });
        assert.equal(text(full).split('\n').indexOf(''), n + 1, where);
      }
    }
  } finally {
    await plain.close();
  }
});

// The node of an excerpt or overview at a path (`path` in previews, `location` in overviews), found anywhere in it.
function excerptAt(node, where) {
  if (node === null || typeof node !== 'object') return undefined;
  if (node.path === where || node.location === where) return node;
  for (const child of [...(node.fields ?? []), ...(node.items ?? [])]) {
    const found = excerptAt(child, where);
    if (found) return found;
  }
  return undefined;
}

test('a preview spends its budget on content: rows that fit, a count of the rest, and a next page over them', async () => {
  // 400 CSV rows of about 60 bytes: over the budget even as a row table, so with the CSV cut too.
  const csv = "UNWIND range(1, 400) AS i RETURN i, 'function_name_' + toString(i) + '_in_module_path' AS name FORMAT CSV";
  const csvPreview = previewDocument(await client.callTool({ name: 'cypher_query', arguments: { query: csv } }));
  const rows = excerptAt(csvPreview.preview, '/rows');
  assert.equal(rows.total, 400, 'the count of all rows');
  assert.ok(rows.items.length >= 50, `rows shown: ${rows.items.length}`);
  assert.equal(rows.omitted_items, 400 - rows.items.length);
  assert.deepEqual(csvPreview.next.page.arguments, {
    result_id: csvPreview.result_id, path: '/rows', offset: rows.items.length, _response: { mode: 'bounded' } });
  // The CSV text itself shows its first lines too.
  const csvText = excerptAt(csvPreview.content_overview, '/0/text');
  assert.ok(csvText.excerpt.split('\n').length > 10, csvText.excerpt);

  const procedures = await client.callTool({ name: 'cypher_query',
    arguments: { query: 'CALL list_procedures()', _response: { max_bytes: 8192 } } });
  const listed = (await client.callTool({ name: 'cypher_query',
    arguments: { query: 'CALL list_procedures()', _response: { mode: 'full' } } })).structuredContent.rows;
  const shown = excerptAt(JSON.parse(text(procedures)).response_budget.preview, '/rows');
  assert.ok(JSON.stringify(procedures).length <= 8192);
  assert.ok(shown.items.length >= 5 && shown.items.length < listed.length, `procedures shown: ${shown.items.length}`);
  shown.items.forEach((item, i) => assert.deepEqual(item.value, listed[i]));

  // A wider page holds proportionally more rows, within its max_bytes.
  const query = "UNWIND range(1, 20000) AS i RETURN i, 'row ' + toString(i) AS label";
  const document = previewDocument(await client.callTool({ name: 'cypher_query', arguments: { query } }));
  const wide = await client.callTool({ name: 'expand_response',
    arguments: { result_id: document.result_id, path: '/rows', offset: 100, _response: { max_bytes: 200000 } } });
  assert.ok(JSON.stringify(wide).length <= 200000);
  const page = JSON.parse(text(wide)).response_budget;
  assert.equal(page.preview.offset, 100);
  assert.ok(page.preview.items.length > 2000, `rows in 200000 bytes: ${page.preview.items.length}`);
  assert.equal(page.preview.items[0].path, '/rows/100');
  assert.equal(page.next.page.arguments.offset, 100 + page.preview.items.length);
});

// The official client reads at most 10 MiB in one line; the server's default ceiling is below that, so an answer
// too large for it fails that call with an error naming the option, and the session, with what it retained, goes on.
test('a mode=full answer larger than the client reads in one line fails that call and the session goes on', async () => {
  const session = await connect(['--graph', graphPath]);
  try {
    const query = `UNWIND range(1, 11000) AS i RETURN i, '${'x'.repeat(1000)}' AS pad`;
    const document = previewDocument(await session.callTool({ name: 'cypher_query', arguments: { query } }));
    await assert.rejects(session.callTool({ name: 'cypher_query', arguments: { query, _response: { mode: 'full' } } }),
      (error) => /response of \d+ bytes exceeds the limit of 8388608 bytes set by --max-response-bytes/.test(error.message));
    assert.deepEqual(await session.ping(), {});
    const page = previewDocument(await session.callTool(document.next.page));
    assert.ok(page.preview.items.length > 0);
  } finally {
    await session.close();
  }
});

// A server of its own, so that the count of retained results starts at zero (one stdio process serves one session;
// sessions apart are the unit tests' business).
test('retained results are bounded in count, and the inspect tool says what it cannot open', async () => {
  const other = await connect(['--graph', graphPath]);
  try {
    const query = "UNWIND range(1, 3000) AS i RETURN i, 'row ' + toString(i) AS label";
    const document = previewDocument(await other.callTool({ name: 'cypher_query', arguments: { query } }));
    const unavailable = /Result unavailable in this session \(expired or evicted\)\. The original operation was not rerun\./;
    assert.equal(document.result_id, 'r1');
    await assert.rejects(other.callTool({ name: 'expand_response', arguments: { result_id: document.result_id, path: '/nope' } }),
      /No value at that JSON Pointer/);
    await assert.rejects(other.callTool({ name: 'expand_response', arguments: { result_id: document.result_id, path: '/rows', offset: 3001 } }),
      /offset is beyond the selected value/);
    // 32 more previews push the first one out.
    for (let i = 0; i < 32; i++) previewDocument(await other.callTool({ name: 'cypher_query', arguments: { query } }));
    await assert.rejects(other.callTool({ name: 'expand_response', arguments: { result_id: document.result_id } }), unavailable);
    assert.equal(previewDocument(await other.callTool({ name: 'expand_response', arguments: { result_id: 'r2' } })).result_id, 'r2');
  } finally {
    await other.close();
  }
});

test('source tools read, search and list inside the root only, with ranges, budgets and binary files', async () => {
  const root = path.join(scratch, 'sources');
  fs.mkdirSync(path.join(root, 'src'), { recursive: true });
  const long = Array.from({ length: 3000 }, (_, i) => `line ${i + 1} of the long file`).join('\n') + '\n';
  fs.writeFileSync(path.join(root, 'src', 'long.txt'), long);
  fs.writeFileSync(path.join(root, 'src', 'blob.bin'), Buffer.from([0, 1, 2, 0x6e, 0x65, 0x65, 0x64, 0x6c, 0x65, 10, 0xff, 10]));
  fs.writeFileSync(path.join(root, 'src', 'latin1.txt'), Buffer.from('needle caf\xe9\n', 'latin1'));
  fs.writeFileSync(path.join(scratch, 'secret.txt'), 'needle outside\n');
  fs.symlinkSync(path.join(scratch, 'secret.txt'), path.join(root, 'escape.txt'));
  fs.symlinkSync(scratch, path.join(root, 'up'));
  execFileSync('mkfifo', [path.join(root, 'pipe')]);
  const sources = await connect(['--source-root', root]);
  const call = async (name, args) => text(await sources.callTool({ name, arguments: args }));
  try {
    const sliced = await sources.callTool({ name: 'read_source',
      arguments: { file_path: 'src/long.txt', start_line: 10, end_line: 11 } });
    assert.equal(splitAnswer(sliced, ['read_source']).body,
      'src/long.txt  (lines 10-11 of 3000)\nline 10 of the long file\nline 11 of the long file');
    // A range that selects no line says why, in numbers that are true of the file; it is no failure.
    for (const [range, header] of [
      [{ start_line: 999999 }, 'src/long.txt  (no lines: line 999999 is past the end; the file has 3000 lines)'],
      [{ start_line: 3001, end_line: 4000 }, 'src/long.txt  (no lines: line 3001 is past the end; the file has 3000 lines)'],
      [{ start_line: 20, end_line: 10 }, 'src/long.txt  (no lines: end_line 10 is before line 20; the file has 3000 lines)'],
      [{ end_line: 0 }, 'src/long.txt  (no lines: end_line 0 is before line 1; the file has 3000 lines)'],
      [{ start_line: 3000, end_line: 5000 }, 'src/long.txt  (lines 3000-3000 of 3000)\nline 3000 of the long file'],
    ]) {
      const empty = await sources.callTool({ name: 'read_source', arguments: { file_path: 'src/long.txt', ...range } });
      assert.equal(empty.isError, false, JSON.stringify(range));
      assert.equal(text(empty).replace(/\n$/, ''), header, JSON.stringify(range));
    }
    assert.equal(await call('read_source', { file_path: 'src/long.txt', grep: 'line 2999 ', grep_context: 1 }),
      'src/long.txt  (1 matches in 3000 lines)\n  2998: line 2998 of the long file\n  2999: line 2999 of the long file\n' +
      '  3000: line 3000 of the long file');
    // The whole file is over the budget: its pages, followed to the end, are the file's text exactly.
    const document = previewDocument(await sources.callTool({ name: 'read_source', arguments: { file_path: 'src/long.txt' } }));
    let collected = '';
    for (let page = document; ; ) {
      collected += page.preview.excerpt;
      if (!page.next.page) break;
      page = previewDocument(await sources.callTool(page.next.page));
    }
    // The budget pages the finished answer; the first answer pointed this session at the skill, so it ends with the file.
    assert.equal(collected, `src/long.txt  (3000 lines)\n${long.slice(0, -1)}`);
    assert.equal(await call('read_source', { file_path: 'src/blob.bin' }), 'Error reading file: stream did not contain valid UTF-8');
    for (const [file, refusal] of [
      ['../secret.txt', 'Error: file not found or access denied: ../secret.txt'],
      [path.join(scratch, 'secret.txt'), `Error: file not found or access denied: ${path.join(scratch, 'secret.txt')}`],
      ['escape.txt', 'Error: file not found or access denied: escape.txt'],
      ['up/secret.txt', 'Error: file not found or access denied: up/secret.txt'],
      ['pipe', 'Error reading file: not a regular file'],
      // The system would read src/long.txt: a path ends at its first NUL byte.
      ['src/long.txt\u0000.png', 'Error: file_path may not contain a NUL byte'],
    ]) {
      assert.equal(await call('read_source', { file_path: file }), refusal, file);
    }
    // A binary file is searched like text, but a matching line that is not UTF-8 drops its file.
    assert.equal(await call('grep', { pattern: 'needle' }), 'src/blob.bin:1:\u0000\u0001\u0002needle');
    const capped = await call('grep', { pattern: 'line \\d+0 of', max_results: 2 });
    assert.equal(capped, 'src/long.txt:10:line 10 of the long file\nsrc/long.txt:20:line 20 of the long file\n\n' +
      '(showing first 2 matches \u2014 pass max_results=null for all)');
    // The note's advice, taken as the JSON argument it spells, lifts the cap.
    const [, argument, value] = capped.match(/pass (\w+)=(\S+) for all\)$/);
    const everything = previewDocument(await sources.callTool({ name: 'grep',
      arguments: { pattern: 'long', [argument]: JSON.parse(value) } }));
    assert.equal(everything.tool, 'grep');
    assert.equal(await call('list_source', {}), 'escape.txt\npipe\nsrc/\nup');
    assert.equal(await call('list_source', { path: 'src', glob: '*.txt' }), 'src/latin1.txt\nsrc/long.txt');
    assert.equal(await call('list_source', { path: 'up' }), "Error: path 'up' resolves outside the configured source roots.");
    assert.equal(await call('list_source', { path: '..' }), "Error: path '..' resolves outside the configured source roots.");
    const small = await sources.callTool({ name: 'read_source',
      arguments: { file_path: 'src/long.txt', end_line: 400, _response: { max_bytes: 4096 } } });
    assert.ok(JSON.stringify(small).length <= 4096);
    assert.equal(JSON.parse(text(small)).response_budget.max_bytes, 4096);
  } finally {
    await sources.close();
  }
});


const malformed = [
  ['invalid JSON', () => '{"jsonrpc": "2.0", "id": 1,', { id: null, code: -32700 }],
  ['an unknown method', () => JSON.stringify({ jsonrpc: '2.0', id: 7, method: 'graph/explode' }), { id: 7, code: -32601 }],
  ['a request without a method', () => JSON.stringify({ jsonrpc: '2.0', id: 8, method: 5 }), { id: 8, code: -32600 }],
  ['tools/call with params of the wrong type', () => JSON.stringify({ jsonrpc: '2.0', id: 9, method: 'tools/call', params: 'x' }),
    { id: 9, code: -32602 }],
  ['a 100 MB line', () => `{"jsonrpc":"2.0","id":10,"method":"ping","params":{"pad":"${'x'.repeat(100 * 1024 * 1024)}"}}`,
    { id: null, code: -32600, includes: '--max-line-bytes' }],
  ['a request after shutdown was asked for', () => JSON.stringify({ jsonrpc: '2.0', id: 11, method: 'shutdown' }),
    { id: 11, code: -32601 }],
  // Ids the server cannot echo: a float, a number beyond 64 bits, an object, a boolean, null.
  ...['12.5', '3.0', '18446744073709551616', '{"n":1}', 'true', 'null'].map((id) => [`a request with the id ${id}`,
    () => `{"jsonrpc":"2.0","id":${id},"method":"ping"}`, { id: null, code: -32600 }]),
];

test('every malformed line is answered with a JSON-RPC error and the server keeps serving', async () => {
  const server = rawServer(serverPath, ['--graph', graphPath]);
  server.send(JSON.stringify({ jsonrpc: '2.0', id: 0, method: 'initialize', params: {
    protocolVersion: '2025-06-18', capabilities: {}, clientInfo: { name: 'raw', version: '1' } } }));
  server.send(JSON.stringify({ jsonrpc: '2.0', method: 'notifications/initialized' }));
  assert.equal((await server.answers(1))[0].id, 0);
  for (const [name, line, expected] of malformed) {
    server.send(line());
    const [answer] = await server.answers(1);
    assert.equal(answer.id, expected.id, name);
    assert.equal(answer.error?.code, expected.code, `${name}: ${JSON.stringify(answer)}`);
    if (expected.includes) assert.ok(answer.error.message.includes(expected.includes), answer.error.message);
    server.send(JSON.stringify({ jsonrpc: '2.0', id: `after-${name}`, method: 'ping' }));
    const [pong] = await server.answers(1);
    assert.deepEqual(pong, { jsonrpc: '2.0', id: `after-${name}`, result: {} }, name);
  }
  server.child.stdin.end();
  assert.equal(await server.exited, 0);
});

test('an answer over --max-response-bytes becomes a JSON-RPC error naming the option, and the server keeps serving', async () => {
  const server = rawServer(plainServerPath, ['--graph', graphPath, '--max-response-bytes', '4096']);
  try {
    server.send(JSON.stringify({ jsonrpc: '2.0', id: 0, method: 'initialize', params: {
      protocolVersion: '2025-06-18', capabilities: {}, clientInfo: { name: 'raw', version: '1' } } }));
    server.send(JSON.stringify({ jsonrpc: '2.0', method: 'notifications/initialized' }));
    assert.equal((await server.answers(1))[0].id, 0);
    // 500 rows answer in about 8 KB: over the ceiling, under the budget that would turn them into a preview.
    server.send(JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'tools/call',
      params: { name: 'cypher_query', arguments: { query: 'UNWIND range(1, 500) AS i RETURN i' } } }));
    const [tooLarge] = await server.answers(1);
    assert.equal(tooLarge.id, 1);
    assert.equal(tooLarge.error?.code, -32603, JSON.stringify(tooLarge));
    assert.match(tooLarge.error.message, /^response of \d+ bytes exceeds the limit of 4096 bytes set by --max-response-bytes$/);
    server.send(JSON.stringify({ jsonrpc: '2.0', id: 2, method: 'ping' }));
    assert.deepEqual(await server.answers(1), [{ jsonrpc: '2.0', id: 2, result: {} }]);
  } finally {
    server.child.stdin.end();
  }
  assert.equal(await server.exited, 0);
});

test('concurrent requests are all answered, each under its own id, and a closed input ends the server cleanly', async () => {
  const server = rawServer(serverPath, ['--graph', graphPath]);
  server.send(JSON.stringify({ jsonrpc: '2.0', id: 0, method: 'initialize', params: {
    protocolVersion: '2025-06-18', capabilities: {}, clientInfo: { name: 'raw', version: '1' } } }));
  server.send(JSON.stringify({ jsonrpc: '2.0', method: 'notifications/initialized' }));
  await server.answers(1);
  const names = ['helper', 'main', 'missing'];
  for (let i = 0; i < 30; ++i) {
    server.send(JSON.stringify({ jsonrpc: '2.0', id: i + 1, method: 'tools/call',
      params: { name: 'cypher_query', arguments: { query: CALLERS, params: { name: names[i % 3] } } } }));
  }
  // Closing the input at once: the requests already read are still answered before the server ends.
  server.child.stdin.end();
  const answers = await server.answers(30);
  assert.equal(await server.exited, 0);
  const byId = new Map(answers.map((answer) => [answer.id, answer]));
  assert.equal(byId.size, 30);
  for (let i = 0; i < 30; ++i) {
    const expected = names[i % 3] === 'helper' ? [['main'], ['other']] : [];
    assert.deepEqual(byId.get(i + 1).result.structuredContent.rows, expected, `request ${i + 1}`);
  }
});

// Under a ceiling on its address space the system refuses some of the server's threads (each takes its stack
// from it); the server must still answer with the threads it got, never abort or hang. 1.6 GB holds the
// process on any machine of this kind, but not a thread for every core and worker.
const ADDRESS_SPACE_CEILING = 1_600_000_000;
let prlimitPath;
try {
  prlimitPath = execFileSync('sh', ['-c', 'command -v prlimit'], { encoding: 'utf8' }).trim() || undefined;
} catch {
  prlimitPath = undefined;
}

for (const [name, program] of [['vantrel-mcp', () => serverPath], ['tessel-mcp-server', () => plainServerPath]]) {
  test(`${name} under a 1.6 GB address-space ceiling answers initialize and a query`,
    { skip: process.env.VANTREL_SANITIZED ? 'a sanitized server reserves more address space than the ceiling'
      : prlimitPath ? false : 'prlimit (util-linux) is not on this machine' }, async () => {
      const limited = new Client({ name: 'graph-sdk-test', version: '1.0.0' });
      await limited.connect(new StdioClientTransport({ command: prlimitPath,
        args: [`--as=${ADDRESS_SPACE_CEILING}`, '--', program(), '--graph', graphPath], stderr: 'ignore' }));
      try {
        assert.ok(limited.getServerVersion()?.name, 'initialize named no server');
        const result = await limited.callTool({ name: 'cypher_query', arguments: { query: CALLERS,
          params: { name: 'helper' } } });
        assert.equal(result.isError, false, text(result));
        assert.deepEqual(result.structuredContent.rows, [['main'], ['other']]);
      } finally {
        await limited.close();
      }
    });
}

// A read that runs for about half an hour on any graph, in little memory and under every ceiling: 8 * 10^9
// additions over written lists (a list from range() counts against the ceiling on materialised items).
const WRITTEN_LIST = `[${Array.from({ length: 2000 }, (_, i) => i + 1).join(', ')}]`;
const ENDLESS = `RETURN reduce(a = 0, x IN ${WRITTEN_LIST} | a + reduce(b = 0, y IN ${WRITTEN_LIST} | ` +
  `b + reduce(c = 0, z IN ${WRITTEN_LIST} | c + z))) AS n`;

// The deadline text tells an agent how to allow a longer run: every way it names is one a front end takes.
for (const [name, program] of [['vantrel-mcp', () => serverPath], ['tessel-mcp-server', () => plainServerPath]]) {
  test(`${name}: a statement past its deadline names only deadlines that exist`, async () => {
    const served = await connect(['--graph', graphPath], program());
    try {
      const result = await served.callTool({ name: 'cypher_query', arguments: { query: ENDLESS, timeout_ms: 1 } });
      assert.equal(result.isError, true);
      const said = text(result);
      assert.ok(said.startsWith('Cypher error: Query timed out. '), said);
      assert.ok(said.includes('timeout_ms=N in the MCP cypher_query tool (0 means no deadline) or --timeout SECONDS '
        + 'on the command line'), said);
      for (const missing of ['--timeout-ms', 'set_default_timeout', 'in Python']) assert.ok(!said.includes(missing), said);
    } finally {
      await served.close();
    }
  });
}

test('ping and the tool list answer while every worker runs a query, and cancelled queries give their workers back',
  async () => {
    const busy = await connect(['-c', firstAllowedCpu(), serverPath, '--graph', graphPath], 'taskset');
    try {
      // Queries without a deadline: only their cancellation ends them.
      await withBusyWorkers(busy, { name: 'cypher_query', arguments: { query: ENDLESS, timeout_ms: 0 } }, async () => {
        assert.deepEqual(await busy.ping(), {});
        assert.ok((await busy.listTools()).tools.some((tool) => tool.name === 'cypher_query'));
      }, 1);
      // A query needs a worker: it is answered once the cancelled statements have stopped.
      const answer = await busy.callTool({ name: 'cypher_query', arguments: { query: 'RETURN 41 + 1 AS n' } });
      assert.deepEqual(answer.structuredContent.rows, [[42]]);
    } finally {
      await busy.close();
    }
  });

// A short call is answered while long statements hold every worker the server started with: a call that waited
// for one of them would wait for ever (they end only when cancelled) and fail by the SDK's own timeout.
const busyServers = [
  ['tessel-mcp-server with its four workers', () => [plainServerPath, ['--graph', graphPath]], WORKERS],
  ['vantrel-mcp confined to one processor', () => ['taskset', ['-c', firstAllowedCpu(), serverPath, '--graph', graphPath]], 1],
];

for (const [name, command, workers] of busyServers) {
  test(`${name} answers a short query while long ones run`, async () => {
    const [program, args] = command();
    const busy = await connect(args, program);
    try {
      await withBusyWorkers(busy, { name: 'cypher_query', arguments: { query: ENDLESS, timeout_ms: 0 } }, async () => {
        const answer = await busy.callTool({ name: 'cypher_query', arguments: { query: 'RETURN 41 + 1 AS n' } });
        assert.deepEqual(answer.structuredContent.rows, [[42]]);
      }, workers);
    } finally {
      await busy.close();
    }
  });
}

// Paging deep into a result holds the page, not every row skipped before it. 150,000 calls; the ceiling holds
// a slice of the MATCH's expansion but not the 100,000 rows and more a page deep in the result would need if the
// skipped rows were kept. The oracle is the same page on a server without the ceiling, asked with a SKIP that is
// no literal, which the statement applies after the rows are made.
test('SKIP pages far into a MATCH under a ceiling the skipped rows would pass', async () => {
  const tree = path.join(scratch, 'paged-tree');
  fs.mkdirSync(tree, { recursive: true });
  const count = 150000;
  const body = Array.from({ length: count }, (_, i) => `def f${i}():\n    return f${i + 1}()\n\n`).join('');
  fs.writeFileSync(path.join(tree, 'chain.py'), `${body}def f${count}():\n    return 0\n`);
  const graph = path.join(scratch, 'paged.tsl');
  execFileSync(cliPath, ['build', tree, '-o', graph], { stdio: 'ignore' });
  const pairs = 'MATCH (a:Function)-[:CALLS]->(b:Function) RETURN a.qualified_name AS a, b.qualified_name AS b';
  const whole = await connect(['--graph', graph]);
  const capped = await connect(['--graph', graph, '--max-intermediate-bytes', '24000000']);
  try {
    const kept = await capped.callTool({ name: 'cypher_query', arguments: { query: `${pairs} LIMIT 100010` } });
    assert.equal(kept.isError, true, 'the ceiling is below what 100,000 held rows take');
    // The statement has its LIMIT: the refusal does not tell it to add one.
    assert.ok(text(kept).includes('Narrow the query (its LIMIT bounds only the rows it returns): anchor the pattern'), text(kept));
    assert.ok(!text(kept).includes('add a LIMIT clause'), text(kept));
    for (const skip of [0, 70000, 140000, count - 5]) {
      const page = await capped.callTool({ name: 'cypher_query', arguments: { query: `${pairs} SKIP ${skip} LIMIT 10` } });
      assert.equal(page.isError, false, text(page));
      const expected = await whole.callTool({ name: 'cypher_query',
        arguments: { query: `${pairs} SKIP toInteger('${skip}') LIMIT 10` } });
      assert.equal(expected.isError, false, text(expected));
      assert.deepEqual(page.structuredContent.rows, expected.structuredContent.rows, `SKIP ${skip}`);
      assert.equal(page.structuredContent.rows.length, Math.min(10, count - skip));
    }
    const past = await capped.callTool({ name: 'cypher_query', arguments: { query: `${pairs} SKIP ${count + 5} LIMIT 10` } });
    assert.deepEqual(past.structuredContent.rows, []);
  } finally {
    await whole.close();
    await capped.close();
  }
});

test('the tool list of a single-graph server and of a source root', async () => {
  const names = (await client.listTools()).tools.map((tool) => tool.name);
  for (const name of ['cypher_query', 'graph_overview', 'reload_graph']) assert.ok(names.includes(name), name);
  for (const name of ['save_graph', 'load_graph', 'create_graph', 'save_graph_as', 'rebuild_graph']) {
    assert.ok(!names.includes(name), name);
  }
  const overview = (await client.listTools()).tools.find((tool) => tool.name === 'graph_overview');
  assert.equal(overview.inputSchema.title, 'OverviewArgs');
  assert.deepEqual(overview.inputSchema.$defs.DetailSelection.anyOf.map((choice) => choice.type), ['boolean', 'array']);
  const reload = (await client.listTools()).tools.find((tool) => tool.name === 'reload_graph');
  assert.equal(reload.inputSchema.properties.discard_unsaved.default, false);
  assert.deepEqual(reload.inputSchema.required ?? [], []);

  const sourceClient = await connect(['--source-root', path.join(scratch, 'tree')]);
  try {
    const sourceNames = (await sourceClient.listTools()).tools.map((tool) => tool.name);
    assert.ok(sourceNames.includes('graph_overview'));
    assert.ok(!sourceNames.includes('reload_graph'));
  } finally {
    await sourceClient.close();
  }
});

// The counts graph_overview must report, asked of the graph through the command line.
function listing(graph, query) {
  const out = execFileSync(cliPath, ['query', '-g', graph, '--format', 'json', query], { encoding: 'utf8' });
  return JSON.parse(out).rows;
}

test('a graph file older than its source says so in every answer, and a function added since is not found', async () => {
  const tree = path.join(scratch, 'stale-tree');
  fs.mkdirSync(tree, { recursive: true });
  fs.writeFileSync(path.join(tree, 'app.py'), 'def first():\n    return 1\n');
  const graph = path.join(scratch, 'stale.tsl');
  execFileSync(cliPath, ['build', tree, '-o', graph], { stdio: 'ignore' });
  fs.writeFileSync(path.join(tree, 'app.py'), 'def first():\n    return 1\n\n\ndef added():\n    return 2\n');
  const session = await connect(['--graph', graph]);
  try {
    const warning = 'WARNING: graph is stale: ';
    const found = await session.callTool({ name: 'cypher_query',
      arguments: { query: "MATCH (f:Function {name: 'added'}) RETURN f.name" } });
    assert.equal(found.isError, false);
    assert.ok(text(found).startsWith('No results.'), text(found));
    assert.ok(text(found).includes(warning), text(found));
    assert.ok(text(found).includes('Rebuild it with `vantrel build`'), text(found));
    assert.ok(found.structuredContent.identity.rebuild_warning.startsWith(warning));
    const failed = await session.callTool({ name: 'cypher_query', arguments: { query: 'RETURN nothing' } });
    assert.equal(failed.isError, true);
    assert.ok(text(failed).includes(warning), text(failed));
    const overview = await session.callTool({ name: 'graph_overview', arguments: {} });
    assert.ok(text(overview).includes(warning), text(overview));
  } finally {
    await session.close();
  }
  // The same file rebuilt from the source as it is: no warning.
  execFileSync(cliPath, ['build', tree, '-o', graph], { stdio: 'ignore' });
  const fresh = await connect(['--graph', graph]);
  try {
    const found = await fresh.callTool({ name: 'cypher_query',
      arguments: { query: "MATCH (f:Function {name: 'added'}) RETURN f.name" } });
    assert.ok(text(found).startsWith('1 row(s):'), text(found));
    assert.ok(!text(found).includes('WARNING'), text(found));
    assert.equal(found.structuredContent.identity.rebuild_warning, null);
  } finally {
    await fresh.close();
  }
});

// A source edited while the server runs: the answer after the edit says the graph is stale, on both servers. The
// edit has ended (its file closed) before the next call is sent, so that call is the first to see it.
for (const [serverName, command] of [['vantrel-mcp', serverPath], ['tessel-mcp-server', plainServerPath]]) {
  test(`${serverName}: a source edited after the load makes the next answer say the graph is stale`, async () => {
    const tree = path.join(scratch, `edited-tree-${serverName}`);
    fs.mkdirSync(path.join(tree, 'pkg'), { recursive: true });
    fs.writeFileSync(path.join(tree, 'app.py'), 'def first():\n    return 1\n');
    fs.writeFileSync(path.join(tree, 'pkg', 'util.py'), 'def helper():\n    return 2\n');
    const graph = path.join(scratch, `edited-${serverName}.tsl`);
    execFileSync(cliPath, ['build', tree, '-o', graph], { stdio: 'ignore' });
    const session = await connect(['--graph', graph], command);
    const ADDED = "MATCH (f:Function {name: 'added'}) RETURN f.name";
    const warning = 'WARNING: graph is stale: ';
    try {
      const before = await session.callTool({ name: 'cypher_query', arguments: { query: ADDED } });
      assert.ok(text(before).startsWith('No results.'), text(before));
      assert.ok(!text(before).includes('WARNING'), text(before));
      assert.ok(!/· load 1 · clean · stale/.test(text(before)), text(before));
      // A file the build never reads changes nothing it knows of.
      fs.writeFileSync(path.join(tree, 'notes.bin'), 'scratch');
      const untouched = await session.callTool({ name: 'cypher_query', arguments: { query: ADDED } });
      assert.ok(!text(untouched).includes('WARNING'), text(untouched));
      fs.writeFileSync(path.join(tree, 'pkg', 'util.py'),
        'def helper():\n    return 2\n\n\ndef added():\n    return 3\n');
      const after = await session.callTool({ name: 'cypher_query', arguments: { query: ADDED } });
      assert.equal(after.isError, false);
      assert.ok(text(after).startsWith('No results.'), text(after));
      assert.ok(text(after).includes('· load 1 · clean · stale'), text(after));
      assert.ok(text(after).includes(warning), text(after));
      assert.ok(after.structuredContent.identity.rebuild_warning.startsWith(warning));
      // Stale it stays: the edit is not undone by asking again.
      const overview = await session.callTool({ name: 'graph_overview', arguments: {} });
      assert.ok(text(overview).includes(warning), text(overview));
      // Undone, it is: the source is again what the graph was built from.
      fs.writeFileSync(path.join(tree, 'pkg', 'util.py'), 'def helper():\n    return 2\n');
      const undone = await session.callTool({ name: 'cypher_query', arguments: { query: ADDED } });
      assert.ok(!text(undone).includes('WARNING'), text(undone));
      assert.ok(!text(undone).includes('· stale'), text(undone));
    } finally {
      await session.close();
    }
  });
}

// Every name a text points an agent at exists where the agent reads it: a tool of this server, an argument of one,
// a property of the served graph, or a Cypher function the engine runs. The texts are every tool's description and
// every argument's, and the overview; the names are the snake_case ones written in backticks or as calls.
function namedInText(text) {
  const named = new Set();
  for (const match of text.matchAll(/`([a-z][a-z0-9]*_[a-z0-9_]+)(?=[`(=])/g)) named.add(match[1]);
  for (const match of text.matchAll(/(?<![.\w$'"])([a-z][a-z0-9]*_[a-z0-9_]+)\(/g)) named.add(match[1]);
  // A dotted call in backticks (`db.labels()`) names a procedure or a function of the engine.
  for (const match of text.matchAll(/`([a-z][a-zA-Z0-9_]*(?:\.[a-zA-Z][a-zA-Z0-9_]*)+)\(\)`/g)) named.add(match[1]);
  return named;
}

async function unknownNames(session, texts) {
  const { tools } = await session.listTools();
  const known = new Set(tools.map((tool) => tool.name));
  for (const tool of tools) for (const name of Object.keys(tool.inputSchema.properties ?? {})) known.add(name);
  const overview = text(await session.callTool({ name: 'graph_overview', arguments: {} }));
  for (const match of overview.matchAll(/(?:prop name|_alias)="([^"]+)"/g)) known.add(match[1]);
  for (const match of overview.matchAll(/ ([a-z_]+)="/g)) known.add(match[1]);
  const missing = [];
  for (const [where, body] of texts(tools, overview)) {
    for (const name of namedInText(body)) {
      if (known.has(name)) continue;
      const probe = await session.callTool({ name: 'cypher_query', arguments: { query: `RETURN ${name}('1')` } });
      if (!text(probe).includes('Unknown function')) continue;
      if (name.includes('.')) {
        const called = await session.callTool({ name: 'cypher_query', arguments: { query: `CALL ${name}()` } });
        if (!text(called).includes('Unknown procedure')) continue;
      }
      missing.push(`${where}: ${name}`);
    }
  }
  return { missing, tools, overview };
}

const describedTexts = (tools, overview) => [
  ['overview', overview],
  ...tools.flatMap((tool) => [[tool.name, tool.description ?? ''],
    ...Object.entries(tool.inputSchema.properties ?? {}).map(([name, field]) => [`${tool.name}.${name}`, field.description ?? ''])]),
];

for (const [name, extra] of [['read-only', []], ['write-enabled', ['--writable']]]) {
  test(`every tool, argument and function a ${name} server's texts name exists`, async () => {
    const served = path.join(scratch, `named-${name}.tsl`);
    fs.copyFileSync(graphPath, served);
    const session = await connect(['--graph', served, ...extra]);
    try {
      const { missing, tools, overview } = await unknownNames(session, describedTexts);
      assert.deepEqual(missing, []);
      // The overview's calls of itself use its own arguments only.
      const overviewArguments = new Set(Object.keys(tools.find((tool) => tool.name === 'graph_overview').inputSchema.properties));
      for (const match of overview.matchAll(/graph_overview\(([a-z_]+)=/g)) assert.ok(overviewArguments.has(match[1]), match[0]);
      for (const match of overview.matchAll(/skill\("([^"]+)"\)/g)) {
        const loaded = await session.callTool({ name: 'skill', arguments: { name: match[1] } });
        assert.equal(loaded.isError, false, match[0]);
      }
      assert.ok(!overview.includes('fluent'), 'the server has no method-chaining API');
      // An annotation the overview explains is one a property line of it carries.
      const annotations = (body) => new Set([...body.matchAll(/indexed="([a-z,]+)"/g)].map((m) => m[1]));
      for (const match of overview.matchAll(/indexed='([a-z,]+)'/g)) {
        assert.ok(annotations(overview).has(match[1]), `indexed='${match[1]}' is on no property line`);
      }
      if (extra.includes('--writable')) {
        const created = await session.callTool({ name: 'cypher_query',
          arguments: { query: 'CREATE INDEX FOR (f:Function) ON (f.file_path)' } });
        assert.equal(created.isError, false, text(created));
        const indexed = text(await session.callTool({ name: 'graph_overview', arguments: {} }));
        assert.ok(annotations(indexed).has('eq'), indexed);
        assert.ok(indexed.includes("Properties annotated indexed='eq' serve indexed equality lookup"), indexed);
      }
      assert.ok(overview.includes('vantrel query apply a default Cypher deadline of 3 minutes'), overview);
    } finally {
      await session.close();
    }
  });
}

// Every tool, argument and option the README names exists. Options: each `--option` the README writes is in the
// --help of one of the programs it documents, or belongs to another program whose command it quotes on the same
// line. Tools: each backticked snake_case name in a sentence that speaks of tools is a tool one of the servers
// lists (a served graph with a source root, the GitHub builtins and an Image node, and a local workspace) or an
// argument of one.
const README = fs.readFileSync(new URL('../../README.md', import.meta.url), 'utf8');
const OTHER_PROGRAMS_OPTIONS = [['--ignore-scripts', 'npm ci'], ['--system-site-packages', '-m venv'],
  ['--no-build-isolation', 'pip install'], ['--tests', 'scripts/setup'], ['--readme', 'tools/include_layers.py']];

function readmeToolNames() {
  const prose = README.split('<!-- end of layers -->')[1].replace(/```[\s\S]*?```/g, '. ').replaceAll('\n', ' ');
  const names = new Set();
  for (const sentence of prose.split(/(?<=[.;])\s+/)) {
    if (!/\btools?\b/.test(sentence)) continue;
    for (const match of sentence.matchAll(/`([a-z][a-z0-9_]*)(?=[`(])/g)) names.add(match[1]);
  }
  return names;
}

test('every option and tool the README names exists', async () => {
  const helps = [[cliPath, '--help'], [cliPath, 'build', '--help'], [cliPath, 'query', '--help'],
    [cliPath, 'status', '--help'], [cliPath, 'skill', 'install', '--help'], [serverPath, '--help'],
    [plainServerPath, '--help']].map(([program, ...args]) => execFileSync(program, args, { encoding: 'utf8' }));
  const options = new Set(helps.flatMap((help) => [...help.matchAll(/(?<![\w-])--[a-z][a-z0-9-]*/g)].map((m) => m[0])));
  const named = new Set([...README.matchAll(/(?<![\w-])--[a-z][a-z0-9-]*/g)].map((m) => m[0]));
  assert.ok(named.size > 20, [...named].join());
  for (const option of named) {
    const other = OTHER_PROGRAMS_OPTIONS.find(([name]) => name === option);
    if (other) {
      assert.ok(README.split('\n').some((line) => line.includes(option) && line.includes(other[1])), option);
    } else {
      assert.ok(options.has(option), `${option} is in no --help`);
    }
  }

  const dir = path.join(scratch, 'readme-names');
  fs.mkdirSync(path.join(dir, 'sandbox', 'root'), { recursive: true });
  const served = path.join(dir, 'served.tsl');
  fs.copyFileSync(graphPath, served);
  const writer = await connect(['--graph', served, '--writable']);
  try {
    const created = await writer.callTool({ name: 'cypher_query',
      arguments: { query: "CREATE (:Image {id: 'logo', path: 'logo.png'})" } });
    assert.equal(created.isError, false, text(created));
    assert.equal((await writer.callTool({ name: 'save_graph', arguments: {} })).isError, false);
  } finally {
    await writer.close();
  }
  const manifest = path.join(dir, 'served_mcp.yaml');
  fs.writeFileSync(manifest, `source_root: ${path.join(scratch, 'tree')}\nbuiltins: {github: true}\n`);
  fs.chmodSync(manifest, 0o644);
  const workspace = path.join(dir, 'sandbox', 'workspace_mcp.yaml');
  fs.writeFileSync(workspace, 'workspace:\n  kind: local\n  root: root\n  sandbox_root: .\n');
  fs.chmodSync(workspace, 0o644);
  const known = new Set();
  for (const [args, env] of [[['--graph', served, '--writable'], { GITHUB_TOKEN: 'ghp_readme_names' }],
    [['--mcp-config', workspace], {}]]) {
    const session = new Client({ name: 'readme-names', version: '1.0.0' });
    await session.connect(new StdioClientTransport({ command: serverPath, args, env: { ...process.env, ...env }, stderr: 'ignore' }));
    try {
      for (const tool of (await session.listTools()).tools) {
        known.add(tool.name);
        for (const name of Object.keys(tool.inputSchema.properties ?? {})) known.add(name);
      }
    } finally {
      await session.close();
    }
  }
  const tools = readmeToolNames();
  assert.ok(tools.has('cypher_query') && tools.has('set_root_dir'), [...tools].join());
  assert.deepEqual([...tools].filter((name) => !known.has(name)), []);
});

// The README's road from a source tree to an agent's source tools, command by command as it writes them (the
// tree and the programs put in place of its names): the build, the manifest written by hand, the server on the
// graph alone. The modes it says a server takes one of are refused together.
test("the README's --graph road serves the graph and the source tools", async () => {
  const block = README.split('## What works today')[1].split('```sh\n')[1].split('```')[0];
  const project = path.join(scratch, 'readme-road');
  fs.mkdirSync(project, { recursive: true });
  fs.writeFileSync(path.join(project, 'app.py'), 'def alpha():\n    return 1\n');
  const bin = path.dirname(serverPath);
  const commands = block.split('\n').filter((line) => /^(build\/bin\/vantrel-cli build|printf) /.test(line))
    .map((line) => line.replace(/\s+# .*$/, '').replaceAll('path/to/project', project).replaceAll('build/bin', bin));
  assert.equal(commands.length, 2, block);
  for (const command of commands) execFileSync('/bin/sh', ['-c', command], { stdio: 'ignore' });
  const served = block.match(/^build\/bin\/vantrel-mcp (--graph \S+)/m);
  assert.ok(served, block);
  const session = await connect(served[1].replace('path/to/project', project).split(' '));
  try {
    const names = (await session.listTools()).tools.map((tool) => tool.name);
    for (const name of ['cypher_query', 'read_source', 'grep', 'list_source', 'read_code_source']) {
      assert.ok(names.includes(name), `${name}: ${names.join()}`);
    }
    const read = await session.callTool({ name: 'read_source', arguments: { file_path: 'app.py' } });
    assert.equal(read.isError, false, text(read));
    assert.ok(text(read).includes('def alpha():'), text(read));
    const found = await session.callTool({ name: 'cypher_query', arguments: { query: 'MATCH (f:Function) RETURN f.name' } });
    assert.ok(text(found).startsWith('1 row(s):\nf.name\nalpha\n'), text(found));
  } finally {
    await session.close();
  }
  const graph = path.join(project, '.tessel', 'code-review.tsl');
  for (const pair of [['--graph', graph, '--source-root', project], ['--graph', graph, '--watch', project],
    ['--source-root', project, '--watch', project]]) {
    assert.throws(() => execFileSync(serverPath, pair, { stdio: 'pipe', input: '' }),
      (error) => error.status === 2 && /cannot be used with/.test(String(error.stderr)), pair.join(' '));
  }
});

test('graph_overview: the inventory under the active-graph header, and the drill-downs', async () => {
  const bare = await client.callTool({ name: 'graph_overview', arguments: {} });
  assert.equal(bare.isError, false);
  const body = text(bare);
  const escaped = graphPath.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  assert.match(body.split('\n')[0], new RegExp(
    `^<active_graph root="${escaped}" loaded_at="\\S+Z" age="\\d+s" file_saved="\\S+Z" load="\\d+" state="clean"/>$`));
  // A small graph gets the full overview: every type with its count, every relationship type with its count.
  assert.ok(body.split('\n')[1].startsWith('<graph tessel_version="0.20.0" nodes="'), body.split('\n')[1]);
  for (const [type, count] of listing(graphPath, 'MATCH (n) RETURN labels(n)[0] AS t, count(*) AS c')) {
    assert.ok(body.includes(`    <type name="${type}" count="${count}"`), `${type} ${count}`);
  }
  for (const [type, count] of listing(graphPath, 'MATCH ()-[r]->() RETURN type(r) AS t, count(*) AS c')) {
    assert.ok(body.includes(`    <conn type="${type}" count="${count}" `), `${type} ${count}`);
  }

  const detail = text(await client.callTool({ name: 'graph_overview', arguments: { types: ['Function'] } }));
  assert.ok(detail.includes('<type name="Function" count="3" id_alias="qualified_name" title_alias="name">'), detail);
  assert.ok(detail.includes('<prop name="signature" type="String" unique="3" vals="def helper ()|def main ()|def other ()"/>'),
    detail);
  assert.ok(detail.includes('<out type="CALLS" target="Function" count="2"/>'), detail);
  const unknown = await client.callTool({ name: 'graph_overview', arguments: { types: ['Functon'] } });
  assert.equal(unknown.isError, true);
  assert.match(text(unknown), /^graph_overview error: Node type 'Functon' not found\. Did you mean 'Function'\? Available: /);
  const sections = text(await client.callTool({ name: 'graph_overview',
    arguments: { types: ['Function'], connections: ['CALLS'], cypher: ['WHERE'] } }));
  assert.ok(sections.includes('<pair from="Function" to="Function" count="2"/>'), sections);
  // A clause topic's entry is an element named after the clause.
  assert.ok(sections.includes('\n  <WHERE>\n'), sections);
  assert.ok(!sections.includes('<MATCH>'), sections);
  assert.ok(!sections.includes('<type name="Function"'), sections);
  const example = detail.match(/<example query="(.*)"\/>/)[1].replaceAll('&quot;', '"').replaceAll('&lt;', '<')
    .replaceAll('&gt;', '>').replaceAll('&amp;', '&');
  const answered = await client.callTool({ name: 'cypher_query', arguments: { query: example } });
  assert.equal(answered.isError, false, text(answered));
  assert.ok(text(answered).startsWith('1 row(s):'), text(answered));

  const refused = await client.callTool({ name: 'graph_overview', arguments: { connections: 3 } });
  assert.equal(refused.isError, true);
  assert.equal(text(refused), 'invalid arguments: data did not match any variant of untagged enum DetailSelection');
});

// A graph of few node types (15: the full layout's tier), each with many properties, whose full overview is
// larger than the response budget: the overview is written in the compact layout so that the answer fits and
// still names every type; asked with room for it (full mode), the full layout comes back.
test('graph_overview fits the response budget on a graph whose full overview does not, naming every type', async () => {
  const dir = path.join(scratch, 'wide-types');
  fs.mkdirSync(dir, { recursive: true });
  const served = path.join(dir, 'wide.tsl');
  fs.copyFileSync(graphPath, served);
  const session = await connect(['--graph', served, '--writable']);
  try {
    const types = Array.from({ length: 10 }, (_, t) => `Wide${t}`);
    const properties = Array.from({ length: 14 }, (_, p) => `attribute_${p}: 'value of attribute ${p} for row ' + toString(i)`);
    for (const type of types) {
      const created = await session.callTool({ name: 'cypher_query',
        arguments: { query: `UNWIND range(1, 20) AS i CREATE (:${type} {${properties.join(', ')}})` } });
      assert.equal(created.isError, false, text(created));
    }
    const full = await session.callTool({ name: 'graph_overview', arguments: { _response: { mode: 'full' } } });
    assert.ok(JSON.stringify(full).length > 16384, 'the full overview is larger than the budget');
    for (const type of types) assert.ok(text(full).includes(`<type name="${type}" count="20"`), type);

    for (const args of [{}, { connections: false }]) {
      const fitted = await session.callTool({ name: 'graph_overview', arguments: args });
      assert.equal(fitted.structuredContent, undefined, 'an answer, not a preview');
      assert.ok(JSON.stringify(fitted).length <= 16384, `${JSON.stringify(fitted).length} bytes`);
      const body = text(fitted);
      for (const type of [...types, 'Function', 'File']) assert.match(body, new RegExp(`\\b${type}\\[`), type);
      assert.ok(body.includes("Use graph_overview(types=['TypeName']) for properties, samples."), body);
      assert.ok(!body.includes('<prop '), body);
    }
    // The size class of every type in the compact line is the one the skill's legend gives its node count.
    const skill = text(await session.callTool({ name: 'skill', arguments: { name: 'graph_overview' } }));
    const legend = [...skill.replaceAll('\n  ', ' ').matchAll(/`(v?[a-z]{1,2})` below ([\d,]+)/g)]
      .slice(0, 4).map(([, name, bound]) => [name, Number(bound.replaceAll(',', ''))]);
    assert.deepEqual(legend.map(([name]) => name), ['vs', 's', 'm', 'l'], skill);
    const compact = text(await session.callTool({ name: 'graph_overview', arguments: {} }));
    const tokens = [...compact.matchAll(/\b([A-Z]\w*)\[([a-z]+),([a-z]+)/g)];
    assert.ok(tokens.length >= 12, compact);
    for (const [token, type, size] of tokens) {
      const counted = await session.callTool({ name: 'cypher_query',
        arguments: { query: `MATCH (n:${type}) RETURN count(n)` } });
      const count = counted.structuredContent.rows[0][0];
      assert.equal(size, legend.find(([, bound]) => count < bound)?.[0] ?? 'vl', `${token}: ${count} nodes`);
    }
    // So is the richness class of the keys its nodes carry besides id, title and type: a property the type
    // declares but no node holds is not one an agent finds.
    const richness = [...skill.replaceAll('\n  ', ' ').matchAll(/`(v?[a-z])` below ([\d,]+) properties|`(v?[a-z])` below ([\d,]+)(?=[,;.])/g)]
      .slice(4).map((match) => [match[1] ?? match[3], Number((match[2] ?? match[4]).replaceAll(',', ''))]);
    assert.deepEqual(richness, [['vl', 4], ['l', 9], ['m', 16], ['h', 31]], skill);
    const richnessOf = async (server, where) => {
      const line = text(await server.callTool({ name: 'graph_overview', arguments: {} }));
      const listed = [...line.matchAll(/\b([A-Z]\w*)\[([a-z]+),([a-z]+)/g)];
      assert.ok(listed.length >= 5, `${where}: ${line}`);
      for (const [token, type, , width] of listed) {
        const counted = await server.callTool({ name: 'cypher_query', arguments: { query:
          `MATCH (n:${type}) UNWIND keys(n) AS k WITH DISTINCT k WHERE NOT k IN ['id', 'title', 'type'] RETURN count(k)` } });
        const count = counted.structuredContent.rows[0][0];
        assert.equal(width, richness.find(([, bound]) => count < bound)?.[0] ?? 'vh', `${where} ${token}: ${count} properties`);
      }
    };
    await richnessOf(session, 'wide types');
    // Code graphs, whose types declare properties no node of a small tree holds, and name two of their keys
    // (an id alias and a title alias) in the node's id and title.
    for (const fixture of ['go', 'python']) {
      const built = path.join(dir, `${fixture}.tsl`);
      execFileSync(cliPath, ['build', fileURLToPath(new URL(`../fixtures/${fixture}`, import.meta.url)), '-o', built],
        { stdio: 'ignore' });
      const code = await connect(['--graph', built]);
      try {
        await richnessOf(code, fixture);
      } finally {
        await code.close();
      }
    }
  } finally {
    await session.close();
  }
});

// A directory of this repository, built by the command line, saved and served: every type count and every
// relationship count the overview states is what a query of the saved file answers.
test('graph_overview describes a built directory of this repository truthfully', async () => {
  const source = fileURLToPath(new URL('../../engine/src/graph/description', import.meta.url));
  const saved = path.join(scratch, 'description-dir.tsl');
  execFileSync(cliPath, ['build', source, '-o', saved], { stdio: 'ignore' });
  const served = await connect(['--graph', saved]);
  try {
    const body = text(await served.callTool({ name: 'graph_overview', arguments: {} }));
    const types = listing(saved, 'MATCH (n) RETURN labels(n)[0] AS t, count(*) AS c');
    assert.ok(types.length > 0);
    for (const [type, count] of types) {
      assert.ok(body.includes(`<type name="${type}" count="${count}"`) || body.includes(`${type}[`),
        `${type} ${count}\n${body}`);
    }
    for (const [type, count] of listing(saved, 'MATCH ()-[r]->() RETURN type(r) AS t, count(*) AS c')) {
      assert.ok(body.includes(`<conn type="${type}" count="${count}" `), `${type} ${count}`);
    }
    const nodes = listing(saved, 'MATCH (n) RETURN count(*) AS c')[0][0];
    assert.ok(body.includes(` nodes="${nodes}" `), body.split('\n')[1]);
    const [largest, largestCount] = types.reduce((a, b) => (b[1] > a[1] ? b : a));
    const detail = text(await served.callTool({ name: 'graph_overview', arguments: { types: [largest] } }));
    assert.ok(detail.includes(`\n  <type name="${largest}" count="${largestCount}"`), detail.slice(0, 400));
    assert.ok(detail.endsWith('  </type>\n</graph>') || detail.includes('  </type>\n</graph>'), detail.slice(-200));
  } finally {
    await served.close();
  }
});

test('reload_graph serves the rebuilt file, and a failed re-read keeps the graph it had', async () => {
  const tree = path.join(scratch, 'reload-tree');
  fs.mkdirSync(tree, { recursive: true });
  fs.writeFileSync(path.join(tree, 'one.py'), 'def alpha():\n    return 1\n');
  const reloadPath = path.join(scratch, 'reload.tsl');
  execFileSync(cliPath, ['build', tree, '-o', reloadPath], { stdio: 'ignore' });
  const reloadClient = await connect(['--graph', reloadPath]);
  try {
    const count = (nodes, edges, load) => `Reloaded ${reloadPath} (${nodes} nodes, ${edges} edges). Load ${load} on this server.`;
    const totals = () => [listing(reloadPath, 'MATCH (n) RETURN count(n)')[0][0],
      listing(reloadPath, 'MATCH ()-[r]->() RETURN count(r)')[0][0]];
    let result = await reloadClient.callTool({ name: 'reload_graph', arguments: {} });
    assert.equal(result.isError, false);
    assert.equal(text(result), count(...totals(), 2));

    fs.writeFileSync(path.join(tree, 'two.py'), 'def beta():\n    return 2\n\n\ndef gamma():\n    return beta()\n');
    execFileSync(cliPath, ['build', tree, '-o', reloadPath], { stdio: 'ignore' });
    result = await reloadClient.callTool({ name: 'reload_graph', arguments: { discard_unsaved: true } });
    assert.equal(text(result), count(...totals(), 3));

    fs.rmSync(reloadPath);
    result = await reloadClient.callTool({ name: 'reload_graph', arguments: {} });
    assert.equal(result.isError, true);
    assert.ok(text(result).startsWith('reload_graph error: tessel graph open/create failed: '), text(result));
    const still = await reloadClient.callTool({ name: 'cypher_query', arguments: {
      query: "MATCH (f:Function) RETURN f.name AS name ORDER BY name", } });
    assert.equal(still.isError, false);
    assert.deepEqual(still.structuredContent.rows, [['alpha'], ['beta'], ['gamma']]);
    const badArgs = await reloadClient.callTool({ name: 'reload_graph', arguments: { discard_unsaved: 'yes' } });
    assert.equal(badArgs.isError, true);
    assert.ok(text(badArgs).startsWith('invalid arguments: '), text(badArgs));
  } finally {
    await reloadClient.close();
  }
});

function selftest(args, env = {}) {
  try {
    const out = execFileSync(serverPath, ['--selftest', ...args], {
      encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, ...env } });
    return { status: 0, out };
  } catch (error) {
    return { status: error.status, out: error.stdout, err: error.stderr };
  }
}

// Each program's help offers the modes it serves: both serve a GitHub workspace, and only the plain server, which
// brings no graph producer of its own, serves a vault.
for (const [name, program, vault] of [['vantrel-mcp', () => serverPath, false], ['tessel-mcp-server', () => plainServerPath, true]]) {
  test(`${name} --help lists the modes it serves`, async () => {
    const help = execFileSync(program(), ['--help'], { encoding: 'utf8' });
    for (const option of ['--graph', '--source-root', '--workspace', '--watch', '--stale-after-days']) {
      assert.ok(help.includes(`${option} <`), `${option} is not listed:\n${help}`);
    }
    for (const option of ['--vault', '--vault-cache']) assert.equal(help.includes(`${option} <`), vault, option);
    if (!vault) {
      const notes = path.join(scratch, 'notes');
      fs.mkdirSync(notes, { recursive: true });
      assert.throws(() => execFileSync(program(), ['--vault', notes], { input: '', stdio: 'pipe' }),
        (error) => /--vault is not served by this program, which builds code graphs from source trees/.test(String(error.stderr)));
    }
  });
}

test('--selftest passes on a built graph and on a source root', () => {
  const graphRun = selftest(['--selftest-path', scratch, '--graph', graphPath]);
  assert.equal(graphRun.status, 0, graphRun.out + graphRun.err);
  const nodes = listing(graphPath, 'MATCH (n) RETURN count(n)')[0][0];
  const lines = graphRun.out.split('\n');
  assert.equal(lines[0], 'tessel-mcp-server --selftest  (mode: single-graph)');
  assert.equal(lines[1], '  spawning child server for a live MCP handshake …');
  assert.ok(lines.includes('  ✓ server initializes: serverInfo.name = Tessel (single-graph)'), graphRun.out);
  assert.ok(lines.some((line) => /^ {2}✓ graph tools registered: cypher_query \+ graph_overview present \(\d+ tools total\)$/.test(line)));
  assert.ok(lines.includes(`  ✓ graph hydrates: MATCH (n) RETURN count(n) → ${nodes} node(s)`), graphRun.out);
  assert.equal(lines.at(-2), 'Selftest PASSED — the server is configured correctly.');

  const sourceRun = selftest(['--source-root', path.join(scratch, 'tree')]);
  assert.equal(sourceRun.status, 0, sourceRun.out + sourceRun.err);
  assert.ok(sourceRun.out.includes('  – graph hydrates: no graph in this mode (file/bare tools only)\n'), sourceRun.out);
});

test('--selftest fails where the child cannot serve or cannot be started', () => {
  const missing = selftest(['--graph', path.join(scratch, 'absent.tsl')]);
  assert.equal(missing.status, 1);
  const report = missing.out.split('\n').filter((line) => line.startsWith('  ✗ '));
  assert.equal(report.length, 1, missing.out);
  assert.ok(report[0].startsWith('  ✗ server initializes: no `initialize` response — child server exited — last stderr: '), report[0]);
  assert.ok(report[0].includes('graph path does not exist'), report[0]);
  assert.ok(missing.err.includes('Selftest FAILED — 1 check(s) did not pass (see above).'), missing.err);

  const empty = selftest(['--graph', graphPath], { TESSEL_MCP_RESPAWN: '[]' });
  assert.equal(empty.status, 1);
  assert.ok(empty.err.includes('TESSEL_MCP_RESPAWN is an empty array (need at least the program)'), empty.err);
  assert.ok(!empty.out.includes('Selftest'), empty.out);

  const respawned = selftest(['--graph', graphPath], { TESSEL_MCP_RESPAWN: JSON.stringify([serverPath]) });
  assert.equal(respawned.status, 0, respawned.out + respawned.err);
});

// Every node with its labels and properties and every edge with its type and ends, as sorted JSON lines: two
// graphs with equal listings hold the same content, whatever order their files store it in.
function contentListing(graph) {
  const nodes = listing(graph, 'MATCH (n) RETURN labels(n) AS l, properties(n) AS p').map((row) => JSON.stringify(row));
  const edges = listing(graph,
    'MATCH (a)-[r]->(b) RETURN type(r) AS t, properties(a) AS a, properties(b) AS b, properties(r) AS p')
    .map((row) => JSON.stringify(row));
  return { nodes: nodes.sort(), edges: edges.sort() };
}

function writeTree(root, files) {
  for (const [relative, content] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(root, relative)), { recursive: true });
    fs.writeFileSync(path.join(root, relative), content);
  }
}

const FUNCTIONS = 'MATCH (f:Function) RETURN f.name AS name ORDER BY name';

test('graph lifecycle tools round-trip a built graph: what they save lists as what vantrel build wrote', async () => {
  const dir = path.join(scratch, 'lifecycle');
  const tree = path.join(dir, 'src');
  writeTree(tree, {
    'pkg/app.py': 'from pkg.util import helper\n\n\ndef main():\n    return helper()\n',
    'pkg/util.py': 'def helper():\n    return 1\n\n\nclass Box:\n    def open(self):\n        return helper()\n',
  });
  const built = path.join(dir, 'built.tsl');
  execFileSync(cliPath, ['build', tree, '-o', built], { stdio: 'ignore' });
  const expected = contentListing(built);
  assert.ok(expected.nodes.length > 0 && expected.edges.length > 0);
  const [nodes, edges] = [expected.nodes.length, expected.edges.length];
  const writable = await connect(['--graph', built, '--writable']);
  const call = async (name, args) => {
    const result = await writable.callTool({ name, arguments: args });
    return [result.isError, text(result)];
  };
  try {
    assert.deepEqual(await call('save_graph_as', { path: 'copy.tsl' }),
      [false, `Saved copy.tsl (${nodes} nodes, ${edges} edges); save target rebound here.`]);
    assert.deepEqual(contentListing(path.join(dir, 'copy.tsl')), expected);

    assert.deepEqual(await call('create_graph', { path: 'fresh.tsl' }), [false, 'Created empty graph at fresh.tsl (active).']);
    assert.deepEqual((await writable.callTool({ name: 'cypher_query', arguments: { query: FUNCTIONS } })).structuredContent.rows, []);
    assert.equal((await call('cypher_query', { query: "CREATE (:Note {text: 'kept'})" }))[0], false);
    assert.deepEqual(await call('save_graph', {}), [false, `Saved ${path.join(dir, 'fresh.tsl')} (1 nodes, 0 edges).`]);
    assert.deepEqual(listing(path.join(dir, 'fresh.tsl'), 'MATCH (n:Note) RETURN n.text'), [['kept']]);

    assert.deepEqual(await call('load_graph', { path: path.join(dir, 'copy.tsl') }),
      [false, `Loaded ${path.join(dir, 'copy.tsl')} (${nodes} nodes, ${edges} edges).`]);
    const [reloadError, reloaded] = await call('reload_graph', {});
    assert.equal(reloadError, false, reloaded);
    assert.ok(reloaded.startsWith(`Reloaded ${path.join(dir, 'copy.tsl')} (${nodes} nodes, ${edges} edges). Load `), reloaded);
    assert.deepEqual(await call('save_graph', { force: true }),
      [false, `Saved ${path.join(dir, 'copy.tsl')} (${nodes} nodes, ${edges} edges).`]);
    assert.deepEqual(contentListing(path.join(dir, 'copy.tsl')), expected);
  } finally {
    await writable.close();
  }
});

test('graph lifecycle tools keep to the graph directories: escapes, links and special files are refused', async () => {
  const dir = path.join(scratch, 'confined');
  fs.mkdirSync(dir, { recursive: true });
  const served = path.join(dir, 'served.tsl');
  fs.copyFileSync(graphPath, served);
  const outside = path.join(scratch, 'outside');
  fs.mkdirSync(outside, { recursive: true });
  fs.copyFileSync(graphPath, path.join(outside, 'other.tsl'));
  fs.symlinkSync(path.join(outside, 'other.tsl'), path.join(dir, 'link.tsl'));
  fs.symlinkSync(outside, path.join(dir, 'out'));
  execFileSync('mkfifo', [path.join(dir, 'pipe.tsl')]);
  const writable = await connect(['--graph', served, '--writable']);
  try {
    const roots = `(${dir})`;
    const cases = [
      ['load_graph', '../outside/other.tsl', `load_graph refused: ../outside/other.tsl contains a '..' component; graph paths must stay inside ${dir}`],
      ['load_graph', path.join(outside, 'other.tsl'), `load_graph refused: ${path.join(outside, 'other.tsl')} lies outside this server's graph directories ${roots}`],
      ['load_graph', 'out/other.tsl', `load_graph refused: out/other.tsl lies outside this server's graph directories ${roots}`],
      ['load_graph', 'link.tsl', 'load_graph refused: link.tsl is a symbolic link; graphs are never read or written through a link'],
      ['save_graph_as', 'link.tsl', 'save_graph_as refused: link.tsl is a symbolic link; graphs are never read or written through a link'],
      ['load_graph', 'pipe.tsl', 'load_graph refused: pipe.tsl is not a regular file or a graph directory'],
      ['create_graph', 'out/new.tsl', `create_graph refused: out/new.tsl lies outside this server's graph directories ${roots}`],
    ];
    for (const [tool, target, refusal] of cases) {
      const result = await writable.callTool({ name: tool, arguments: { path: target } });
      assert.equal(result.isError, true, `${tool} ${target}`);
      assert.equal(text(result), refusal, `${tool} ${target}`);
    }
    assert.ok(!fs.existsSync(path.join(outside, 'new.tsl')));
    assert.equal(fs.readFileSync(path.join(outside, 'other.tsl')).compare(fs.readFileSync(graphPath)), 0);
  } finally {
    await writable.close();
  }
});

// Asks `query` until `done(rows)` holds. The bound only turns a watcher that never reports into a failure
// instead of a hang; nothing here depends on how fast the change arrives.
async function queryUntil(sdkClient, query, done) {
  const giveUp = Date.now() + 120000;
  for (;;) {
    const result = await sdkClient.callTool({ name: 'cypher_query', arguments: { query } });
    assert.equal(result.isError, false, text(result));
    if (done(result.structuredContent.rows)) return result.structuredContent.rows;
    assert.ok(Date.now() < giveUp, `the change was never picked up; last rows: ${JSON.stringify(result.structuredContent.rows)}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

test('watch mode serves the tree as vantrel build lists it and rebuilds it after a source edit', async () => {
  const tree = path.join(scratch, 'watched');
  writeTree(tree, { 'pkg/one.py': 'def alpha():\n    return 1\n' });
  const watching = await connect(['--watch', tree, '--writable']);
  try {
    assert.deepEqual((await watching.callTool({ name: 'cypher_query', arguments: { query: FUNCTIONS } })).structuredContent.rows,
      [['alpha']]);
    const tools = (await watching.listTools()).tools.map((tool) => tool.name);
    assert.ok(!tools.includes('reload_graph'), 'a built graph has no file to re-read');

    writeTree(tree, { 'pkg/two.py': 'from pkg.one import alpha\n\n\ndef beta():\n    return alpha()\n' });
    assert.deepEqual(await queryUntil(watching, FUNCTIONS, (rows) => rows.length === 2), [['alpha'], ['beta']]);
    const calls = await watching.callTool({ name: 'cypher_query', arguments: {
      query: 'MATCH (a:Function)-[:CALLS]->(b:Function) RETURN a.name, b.name' } });
    assert.deepEqual(calls.structuredContent.rows, [['beta', 'alpha']]);

    const overview = text(await watching.callTool({ name: 'graph_overview', arguments: {} }));
    assert.ok(overview.split('\n')[0].startsWith(`<active_graph root="${fs.realpathSync(tree)}"`), overview.split('\n')[0]);

    // The rebuilt graph, saved, lists as what `vantrel build` writes for the same tree.
    const saved = path.join(tree, 'watched.tsl');
    const result = await watching.callTool({ name: 'save_graph_as', arguments: { path: saved } });
    assert.equal(result.isError, false, text(result));
    const built = path.join(scratch, 'watched-built.tsl');
    execFileSync(cliPath, ['build', tree, '-o', built], { stdio: 'ignore' });
    assert.deepEqual(contentListing(saved), contentListing(built));
  } finally {
    await watching.close();
  }
});

function startupFailure(args, program = serverPath) {
  try {
    execFileSync(program, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
    return null;
  } catch (error) {
    return { status: error.status, out: error.stdout, err: error.stderr };
  }
}

test('vault mode is refused where the program injects its own graph producer, before anything is served', () => {
  const failed = startupFailure(['--vault', scratch]);
  assert.ok(failed, 'the server must not start');
  assert.notEqual(failed.status, 0);
  assert.equal(failed.out, '');
  assert.ok(failed.err.includes(
    '--vault is not served by this program, which builds code graphs from source trees: serve a markdown vault ' +
    'with tessel-mcp-server --vault DIR, or a source tree here with --watch DIR.'), failed.err);
});

test('manifest tool overrides rename, re-describe and hide routes, and an unknown target stops the start-up', async () => {
  const dir = path.join(scratch, 'overrides');
  fs.mkdirSync(dir, { recursive: true });
  const served = path.join(dir, 'served.tsl');
  fs.copyFileSync(graphPath, served);
  const manifest = path.join(dir, 'served_mcp.yaml');
  fs.writeFileSync(manifest,
    'tools:\n  - bundled: cypher_query\n    rename: ask_graph\n    description: "Ask the graph."\n' +
    '  - bundled: graph_overview\n    hidden: true\n');
  fs.chmodSync(manifest, 0o644);  // a manifest others may write is not trusted
  const overridden = await connect(['--graph', served]);
  try {
    const tools = (await overridden.listTools()).tools;
    const names = tools.map((tool) => tool.name);
    assert.ok(names.includes('ask_graph') && !names.includes('cypher_query') && !names.includes('graph_overview'), names.join());
    assert.ok(tools.find((tool) => tool.name === 'ask_graph').description.startsWith('Ask the graph.'));
    const result = await overridden.callTool({ name: 'ask_graph', arguments: { query: CALLERS, params: { name: 'helper' } } });
    assert.deepEqual(result.structuredContent.rows, [['main'], ['other']]);
  } finally {
    await overridden.close();
  }
  fs.writeFileSync(manifest, 'tools:\n  - bundled: no_such_tool\n    hidden: true\n');
  const failed = startupFailure(['--graph', served]);
  assert.ok(failed && failed.status !== 0 && failed.out === '');
  assert.ok(failed.err.includes('vantrel-mcp start-up failed: manifest bundled-tool override failed: ' +
    'manifest bundled-tool override targets unknown route "no_such_tool"'), failed.err);
});

test('the skill layer follows the served graph: a skill gated on functions leaves with them and comes back', async () => {
  const server = await connectWithManifest('skill-gate',
    'skills:\n  - name: functions_only\n    description: "Needs functions"\n    body: "F"\n' +
    '    applies_when: {graph_has_node_type: [Function]}\n');
  const offered = async () => (await server.listPrompts()).prompts.map((prompt) => prompt.name);
  try {
    assert.deepEqual(await offered(), ['functions_only']);
    assert.equal((await server.callTool({ name: 'create_graph', arguments: { path: 'empty.tsl' } })).isError, false);
    assert.deepEqual(await offered(), []);
    assert.equal((await server.callTool({ name: 'load_graph', arguments: { path: 'served.tsl' } })).isError, false);
    assert.deepEqual(await offered(), ['functions_only']);
  } finally {
    await server.close();
  }
});

test('a graph change tells the client that the tool list changed, and the listing then shows the new skills', async () => {
  const server = await connectWithManifest('list-changed', 'skills: [true]\n');
  let changes = 0;
  let wake = () => {};
  server.setNotificationHandler(ToolListChangedNotificationSchema, () => { changes += 1; wake(); });
  // Resolves once `count` notifications have arrived; a notification that never comes fails the test instead of
  // hanging it (the bound is generous: it only turns a missing notification into a failure).
  const changesReached = (count) => new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`only ${changes} of ${count} tools/list_changed notifications`)),
      60000);
    wake = () => { if (changes >= count) { clearTimeout(timer); resolve(); } };
    wake();
  });
  const described = async (tool) => (await server.listTools()).tools.find((entry) => entry.name === tool).description;
  try {
    assert.equal(server.getServerCapabilities().tools.listChanged, true);
    assert.ok((await described('explore')).includes('<!-- mcp-skill:explore -->'));
    assert.equal(changes, 0);
    assert.equal((await server.callTool({ name: 'create_graph', arguments: { path: 'empty.tsl' } })).isError, false);
    await changesReached(1);
    assert.ok(!(await described('cypher_query')).includes('<!-- mcp-skill:code_graph_analysis -->'));
    assert.equal((await server.callTool({ name: 'load_graph', arguments: { path: 'served.tsl' } })).isError, false);
    await changesReached(2);
    assert.ok((await described('cypher_query')).includes('<!-- mcp-skill:code_graph_analysis -->'));
  } finally {
    await server.close();
  }
});
