// The official MCP SDK's client drives the graph MCP server in local workspace mode: the manifest names the
// workspace root, `set_root_dir` moves it to trees built here, and `cypher_query` answers from the graph built
// for the new root. VANTREL_MCP names the code-review server program (ctest sets it).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { splitAnswer } from './skill_notes.mjs';

const serverPath = process.env.VANTREL_MCP;
const NO_GRAPH = "No active graph. Pass --graph X.tsl or --watch DIR, or choose a directory with set_root_dir where that tool is listed.";
const FUNCTIONS = 'MATCH (f:Function) RETURN f.name AS name ORDER BY name';
let scratch;
let client;

// The answer's own text; the skill notes that may follow it are checked for their form by splitAnswer.
function text(result) {
  return splitAnswer(result).body;
}

function writeTree(root, files) {
  for (const [relative, content] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(root, relative)), { recursive: true });
    fs.writeFileSync(path.join(root, relative), content);
  }
}

const setRoot = async (dir) => text(await client.callTool({ name: 'set_root_dir', arguments: { path: dir } }));
const functions = async () => (await client.callTool({ name: 'cypher_query', arguments: { query: FUNCTIONS } }))
  .structuredContent.rows;

before(async () => {
  assert.ok(serverPath, 'VANTREL_MCP must name the executable');
  scratch = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'tessel-mcp-local-')));
  const box = path.join(scratch, 'box');
  writeTree(path.join(box, 'first'), { 'pkg/one.py': 'def alpha():\n    return 1\n' });
  writeTree(path.join(box, 'second'), {
    'pkg/two.py': 'def beta():\n    return 2\n\ndef gamma():\n    return beta()\n',
    'notes.txt': 'not a directory\n',
    'README.md': '# Second\n\nCalls `gamma`.\n',
  });
  writeTree(path.join(scratch, 'outside'), { 'pkg/out.py': 'def hidden():\n    return 0\n' });
  fs.symlinkSync(path.join(scratch, 'outside'), path.join(box, 'link-out'));
  const manifest = path.join(box, 'cfg', 'server_mcp.yaml');
  writeTree(path.join(box, 'cfg'), {
    'server_mcp.yaml': 'workspace:\n  kind: local\n  root: ../first\n  sandbox_root: ..\n',
  });
  fs.chmodSync(manifest, 0o644);
  client = new Client({ name: 'local-workspace-test', version: '1.0.0' });
  await client.connect(new StdioClientTransport({ command: serverPath, args: ['--mcp-config', manifest], stderr: 'ignore' }));
});

after(async () => {
  await client?.close();
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

test('a local workspace names its mode and tells agents that the graph tools are always registered', () => {
  assert.equal(client.getServerVersion().name, 'Tessel (local-workspace)');
  assert.equal(client.getInstructions(),
    "Tool discovery: graph_overview and cypher_query are ALWAYS registered. If a broad first tool-search surfaces " +
    "only grep/read_source, search your tool registry for 'cypher' or 'graph_overview' and load those before " +
    'falling back to grep \u2014 a discovery miss does not mean the graph path is unavailable.');
});

test('a local workspace offers set_root_dir and no graph until a root is activated', async () => {
  const tools = (await client.listTools()).tools.map((tool) => tool.name);
  for (const name of ['set_root_dir', 'cypher_query', 'read_source']) assert.ok(tools.includes(name), name);
  assert.ok(!tools.includes('repo_management'));
  const result = await client.callTool({ name: 'cypher_query', arguments: { query: FUNCTIONS } });
  assert.equal(result.isError, true);
  const { body, noted } = splitAnswer(result);
  assert.equal(body, NO_GRAPH);
  assert.ok(noted.includes('code_review'), JSON.stringify(noted));
});

test('set_root_dir builds the new root, serves its graph and rebinds the source tools', async () => {
  const second = path.join(scratch, 'box', 'second');
  const answer = await setRoot(path.join(scratch, 'box', 'first', '..', 'second'));
  assert.match(answer, new RegExp(`^Cloned 'local/second' at ${second.replace(/[/.]/g, '\\$&')}\\.\\n\\nGraph ready: \\d+ nodes, \\d+ edges from `));
  assert.deepEqual(await functions(), [['beta'], ['gamma']]);
  // The workspace graph carries the root's documents beside its code.
  const docs = await client.callTool({ name: 'cypher_query', arguments: { query: 'MATCH (d:Doc) RETURN count(d) AS docs' } });
  assert.ok(docs.structuredContent.rows[0][0] > 0, JSON.stringify(docs.structuredContent));
  const source = text(await client.callTool({ name: 'read_source', arguments: { file_path: 'pkg/two.py' } }));
  assert.ok(source.includes('def gamma'), source);

  assert.match(await setRoot(path.join(scratch, 'box', 'first')), /^Cloned 'local\/first' at /);
  assert.deepEqual(await functions(), [['alpha']]);
});

test('refused roots answer their texts and leave the served graph alone', async () => {
  await setRoot(path.join(scratch, 'box', 'first'));
  const box = path.join(scratch, 'box');
  const cases = [
    [path.join(box, 'second', 'notes.txt'), `Path does not exist or is not a directory: ${path.join(box, 'second', 'notes.txt')}`],
    [path.join(box, 'missing'), `Path does not exist or is not a directory: ${path.join(box, 'missing')}`],
    [path.join(scratch, 'outside'),
      `set_root_dir: ${path.join(scratch, 'outside')} escapes workspace.sandbox_root (${box}). The active root is unchanged.`],
    [path.join(box, 'link-out'),
      `set_root_dir: ${path.join(scratch, 'outside')} escapes workspace.sandbox_root (${box}). The active root is unchanged.`],
  ];
  for (const [dir, expected] of cases) {
    assert.equal(await setRoot(dir), expected, dir);
    assert.deepEqual(await functions(), [['alpha']], dir);
  }
  const outside = text(await client.callTool({ name: 'read_source', arguments: { file_path: '../../outside/pkg/out.py' } }));
  assert.ok(!outside.includes('def hidden'), outside);
});

// Asks for the functions until `done(rows)` holds. The bound only turns a watcher that never reports into a
// failure instead of a hang; nothing here depends on how fast the change arrives.
async function functionsUntil(sdkClient, done) {
  const giveUp = Date.now() + 120000;
  for (;;) {
    const result = await sdkClient.callTool({ name: 'cypher_query', arguments: { query: FUNCTIONS } });
    assert.equal(result.isError, false, text(result));
    if (done(result.structuredContent.rows)) return result.structuredContent.rows;
    assert.ok(Date.now() < giveUp, `the change was never picked up; last rows: ${JSON.stringify(result.structuredContent.rows)}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

test('with watch on, a source edit under the activated workspace root is built into the served graph', async () => {
  const dir = path.join(scratch, 'watched');
  writeTree(path.join(dir, 'root'), { 'pkg/one.py': 'def alpha():\n    return 1\n' });
  writeTree(path.join(dir, 'cfg'), { 'server_mcp.yaml': 'workspace:\n  kind: local\n  root: ../root\n  watch: true\n' });
  const manifest = path.join(dir, 'cfg', 'server_mcp.yaml');
  fs.chmodSync(manifest, 0o644);
  const watching = new Client({ name: 'local-workspace-watch-test', version: '1.0.0' });
  await watching.connect(new StdioClientTransport({ command: serverPath, args: ['--mcp-config', manifest], stderr: 'ignore' }));
  try {
    const answer = text(await watching.callTool({ name: 'set_root_dir', arguments: { path: path.join(dir, 'root') } }));
    assert.match(answer, /^Cloned 'local\/root' at /);
    assert.deepEqual(await functionsUntil(watching, () => true), [['alpha']]);
    fs.writeFileSync(path.join(dir, 'root', 'pkg', 'two.py'), 'def beta():\n    return 2\n');
    assert.deepEqual(await functionsUntil(watching, (rows) => rows.length === 2), [['alpha'], ['beta']]);
  } finally {
    await watching.close();
  }
});
