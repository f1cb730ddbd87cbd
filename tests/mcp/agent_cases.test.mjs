// The official MCP SDK's client asks vantrel-mcp what an agent asks of a code graph: a page deep into a long
// answer, the review skill's first step with plain function names, the implementors of a trait another crate of a
// Cargo workspace defines, and the tool list of a graph served on its own. VANTREL_MCP names the server program and
// VANTREL_CLI the command line (ctest sets them).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { splitAnswer } from './skill_notes.mjs';

const serverPath = process.env.VANTREL_MCP;
const cliPath = process.env.VANTREL_CLI;
// Two crates of one workspace: `grep-printer` implements the `Sink` trait of `grep-searcher`, and two crates each
// define a `new`.
const WORKSPACE = fileURLToPath(new URL('../fixtures/calls/rust_workspace', import.meta.url));
const SINK = 'crate::crates::searcher::src::sink::Sink';
let scratch;
let client;

before(async () => {
  assert.ok(serverPath && cliPath, 'VANTREL_MCP and VANTREL_CLI must name the executables');
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vantrel-agent-cases-'));
  const graph = path.join(scratch, 'workspace.tsl');
  execFileSync(cliPath, ['build', WORKSPACE, '-o', graph], { stdio: 'ignore' });
  client = new Client({ name: 'agent-cases-test', version: '1.0.0' });
  await client.connect(new StdioClientTransport({ command: serverPath, args: ['--graph', graph], stderr: 'ignore' }));
});

after(async () => {
  await client?.close();
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

async function rows(query) {
  const result = await client.callTool({ name: 'cypher_query', arguments: { query, _response: { mode: 'full' } } });
  assert.equal(result.isError, false, JSON.stringify(result.content));
  return result.structuredContent.rows;
}

async function recipe(query, variables) {
  const result = await client.callTool({ name: 'run_recipe_query', arguments: { recipe: 'code_review', query, variables } });
  assert.equal(result.isError, false, JSON.stringify(result.content));
  assert.deepEqual(JSON.parse(splitAnswer(result).body), result.structuredContent);
  return result.structuredContent.result;
}

test('a graph served on its own reads the folder it sits in, and lists no image tool for code', async () => {
  const names = (await client.listTools()).tools.map((tool) => tool.name);
  assert.ok(names.includes('cypher_query') && names.includes('run_recipe_query'), names.join());
  for (const listed of ['read_source', 'grep', 'list_source', 'read_code_source']) {
    assert.ok(names.includes(listed), `${listed} is not listed: ${names.join()}`);
  }
  assert.ok(!names.includes('fetch_images'), names.join());
  const listing = await client.callTool({ name: 'list_source', arguments: {} });
  assert.ok(splitAnswer(listing).body.split('\n').includes('workspace.tsl'), JSON.stringify(listing.content));
});

// Rows of about a hundred bytes: the whole answer is 10 MB, over the line the client reads, so an agent pages it.
const LONG = "UNWIND range(1, 100000) AS i RETURN i, 'function_' + toString(i) + '_" + 'x'.repeat(80) + "' AS name";

test('SKIP and LIMIT page a 100,000-row answer, to its last rows, and the session goes on', async () => {
  const expected = (from, count) => Array.from({ length: count }, (_, k) =>
    [from + k, `function_${from + k}_${'x'.repeat(80)}`]);
  for (const [skip, limit] of [[99990, 10], [50000, 3], [99999, 5], [100000, 1]]) {
    const page = await rows(`${LONG} SKIP ${skip} LIMIT ${limit}`);
    assert.deepEqual(page, expected(skip + 1, Math.max(0, Math.min(limit, 100000 - skip))), `SKIP ${skip} LIMIT ${limit}`);
  }
  await assert.rejects(client.callTool({ name: 'cypher_query', arguments: { query: LONG, _response: { mode: 'full' } } }),
    /exceeds the limit of 8388608 bytes set by --max-response-bytes/);
  assert.deepEqual(await client.ping(), {});
  assert.deepEqual(await rows(`${LONG} SKIP 99998`), expected(99999, 2));
});

test('target_coverage resolves a plain name, lists the qualified names a shared one may mean, and says what is not there',
  async () => {
    // What each plain name may mean, read from the graph itself.
    const named = {};
    for (const [name, qualified] of await rows('MATCH (f:Function) RETURN f.name, f.qualified_name')) {
      (named[name] ??= []).push(qualified);
    }
    assert.equal(named.run.length, 1);
    assert.equal(named.new.length, 2);
    const answer = await recipe('target_coverage', { requested: ['run', 'new', named.new[0], 'no_such_function'] });
    assert.deepEqual(answer.columns, ['requested', 'target', 'callers', 'candidates']);
    const byName = Object.fromEntries(answer.rows.map(([requested, ...rest]) => [requested, rest]));
    assert.deepEqual(byName.run, [named.run[0], 0, []]);
    const [target, callers, candidates] = byName.new;
    assert.equal(target, null);
    assert.deepEqual([...candidates].sort(), [...named.new].sort());
    assert.equal(byName[named.new[0]][0], named.new[0], 'a qualified name is matched exactly');
    assert.deepEqual(byName.no_such_function, [null, 0, []]);
    assert.equal(callers, 0);
  });

test("an impl of a workspace crate's trait points at that crate's trait, not at an outside stub", async () => {
  assert.deepEqual(await rows('MATCH (a)-[:IMPLEMENTS]->(b) RETURN a.qualified_name, b.qualified_name, b.file_path'),
    [['crate::crates::printer::src::Standard', SINK, 'crates/searcher/src/sink.rs']]);
  const answer = await recipe('trait_implementations', { qualified_name: SINK });
  assert.deepEqual(answer.rows.map((row) => row.slice(0, 3)),
    [[SINK, 'crate::crates::printer::src::Standard', 'crates/printer/src/lib.rs']]);
});

test('read_code_source resolves names as its skill says: a name one function bears, and each id of an ambiguous one',
  async () => {
    const dir = fs.mkdtempSync(path.join(scratch, 'code-source-'));
    const graph = path.join(dir, 'workspace.tsl');
    fs.copyFileSync(path.join(scratch, 'workspace.tsl'), graph);
    const manifest = path.join(dir, 'workspace_mcp.yaml');
    fs.writeFileSync(manifest, `source_root: ${WORKSPACE}\n`);
    fs.chmodSync(manifest, 0o644);
    const session = new Client({ name: 'agent-cases-code-source', version: '1.0.0' });
    await session.connect(new StdioClientTransport({ command: serverPath, args: ['--graph', graph], stderr: 'ignore' }));
    try {
      const read = (qualified_name) => session.callTool({ name: 'read_code_source', arguments: { qualified_name } });
      const skill = splitAnswer(await session.callTool({ name: 'skill', arguments: { name: 'read_code_source' } })).body;
      // The skill must not tell an agent that a plain name fails where it resolves.
      assert.ok(!/only exact ids resolve/i.test(skill), skill);
      const one = await read('run');
      assert.equal(one.isError, false, JSON.stringify(one.content));
      assert.match(splitAnswer(one).body, /^\/\/ run \(crates\/[^)]+\.rs:\d+-\d+\)\n/);
      const two = await read('new');
      assert.equal(two.isError, true);
      const listed = JSON.parse(splitAnswer(two).body.match(/matches: (\[.*\])\. Pass one of them as `qualified_name`/)[1]);
      assert.equal(listed.length, 2);
      for (const id of listed) {
        const exact = await read(id);
        assert.equal(exact.isError, false, id);
        assert.ok(splitAnswer(exact).body.startsWith(`// ${id} (`), id);
      }
    } finally {
      await session.close();
    }
  });

test("explore's description, its skill and its empty answer name every kind of entity it answers with", async () => {
  const explore = (query) => client.callTool({ name: 'explore', arguments: { query, include_source: false, max_depth: 0 } });
  const described = (await client.listTools()).tools.find((tool) => tool.name === 'explore').description;
  const skill = splitAnswer(await client.callTool({ name: 'skill', arguments: { name: 'explore' } })).body;
  const empty = splitAnswer(await explore('zzzz_no_such_name')).body;
  const kinds = new Set();
  for (const query of ['Standard', 'Sink', 'run']) {
    for (const match of splitAnswer(await explore(query)).body.matchAll(/^\d+\. \*\*(\w+) `/gm)) kinds.add(match[1]);
  }
  assert.deepEqual([...kinds].sort(), ['Function', 'Struct', 'Trait']);
  for (const kind of kinds) {
    assert.ok(described.includes(kind), `the description leaves out ${kind}: ${described}`);
    assert.ok(skill.includes(`\`${kind}\``), `the skill leaves out ${kind}`);
    assert.ok(empty.includes(kind), `the empty answer leaves out ${kind}: ${empty}`);
  }
});
