// The official MCP SDK's client drives the plain graph MCP server in vault mode: the served graph is the vault's
// notes, its links resolve to notes or to provisional concepts, and an edit of a note is built into the graph
// before a later tool call. TESSEL_MCP_SERVER names the server program (ctest sets it).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { splitAnswer } from './skill_notes.mjs';

const serverPath = process.env.TESSEL_MCP_SERVER;
let scratch;

before(() => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vantrel-vault-'));
});

after(() => {
  fs.rmSync(scratch, { recursive: true, force: true });
});

function writeTree(root, files) {
  for (const [name, body] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(root, name)), { recursive: true });
    fs.writeFileSync(path.join(root, name), body);
  }
}

async function rows(client, query) {
  const result = await client.callTool({ name: 'cypher_query', arguments: { query } });
  assert.equal(result.isError, false, splitAnswer(result).body);
  return result.structuredContent.rows;
}

// Asks until `done(rows)` holds. The bound only turns a watcher that never reports into a failure instead of a
// hang; nothing here depends on how fast the change arrives.
async function rowsUntil(client, query, done) {
  const giveUp = Date.now() + 120000;
  for (;;) {
    const found = await rows(client, query);
    if (done(found)) return found;
    assert.ok(Date.now() < giveUp, `the edit was never built; last rows: ${JSON.stringify(found)}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

const LINKS = 'MATCH (a)-[:LINKS_TO]->(b) RETURN a.id AS source, labels(b)[0] AS label, b.id AS target ORDER BY source, target';

test('vault mode serves the notes, resolves their links and rebuilds after an edit', async () => {
  const vault = path.join(scratch, 'notes');
  writeTree(vault, {
    'alpha.md': '---\ntags: [db]\n---\n# Alpha\nSee [beta](beta.md) and [gone](gone.md).\n',
    'beta.md': '---\ntitle: Beta note\n---\nBack to [alpha](alpha.md).\n',
    'plain.md': 'no front matter: not a note under the default dialect\n',
    '.hidden/secret.md': '---\na: 1\n---\n',
  });
  const client = new Client({ name: 'vault-mode-test', version: '1.0.0' });
  await client.connect(new StdioClientTransport({
    command: serverPath, args: ['--vault', vault, '--vault-cache', 'none'], stderr: 'ignore',
  }));
  try {
    assert.deepEqual(await rows(client, 'MATCH (n:Concept) WHERE n.file_path IS NOT NULL RETURN n.id, n.title ORDER BY n.id'),
      [['alpha', 'Alpha'], ['beta', 'Beta note']]);
    assert.deepEqual(await rows(client, LINKS),
      [['alpha', 'Concept', 'beta'], ['alpha', 'Concept', 'gone'], ['beta', 'Concept', 'alpha']]);
    assert.deepEqual(await rows(client, 'MATCH (n {id: "gone"}) RETURN n._provisional'), [[true]]);
    assert.deepEqual(await rows(client, 'MATCH (:Concept)-[:TAGGED]->(t:Tag) RETURN t.id'), [['db']]);

    writeTree(vault, { 'gone.md': '---\nstatus: back\n---\nNow here, linking [beta](beta.md).\n' });
    const rebuilt = await rowsUntil(client, LINKS, (found) => found.length === 4);
    assert.deepEqual(rebuilt,
      [['alpha', 'Concept', 'beta'], ['alpha', 'Concept', 'gone'], ['beta', 'Concept', 'alpha'], ['gone', 'Concept', 'beta']]);
    assert.deepEqual(await rows(client, 'MATCH (n {id: "gone"}) RETURN n.status, n._provisional'), [['back', null]]);

    // rebuild_graph builds now and answers the report of that build, broken links and unreadable notes included.
    fs.writeFileSync(path.join(vault, 'beta.md'), '---\ntitle: Beta note\n---\nBack to [alpha](alpha.md) and [x](nowhere.md).\n');
    fs.writeFileSync(path.join(vault, 'broken.md'), Buffer.from([0x2d, 0x2d, 0x2d, 0x0a, 0x2d, 0x2d, 0x2d, 0x0a, 0xff]));
    const report = await client.callTool({ name: 'rebuild_graph', arguments: {} });
    assert.equal(report.isError, false);
    const lines = splitAnswer(report).body.split('\n');
    assert.deepEqual(lines.slice(0, 5), [
      'files scanned: 5', 'concepts: 3', 'nodes: Concept 4, Tag 1', 'edges: LINKS_TO 5, TAGGED 1', 'dangling links: 1']);
    assert.deepEqual(lines.slice(lines.indexOf('errors (1):'), lines.indexOf('errors (1):') + 2),
      ['errors (1):', `  - broken.md: reading ${path.join(fs.realpathSync(vault), 'broken.md')}: is not valid UTF-8`]);
    assert.ok(lines.includes('  - dangling link: `nowhere`'), lines.join('\n'));
  } finally {
    await client.close();
  }
});

test('a link to a file of the vault that is not a note is not called dangling', async () => {
  const vault = path.join(scratch, 'unread');
  writeTree(vault, {
    'alpha.md': '---\ntags: [db]\n---\nSee [plain](plain.md), [sub](sub/inner.md) and [gone](gone.md).\n',
    'plain.md': 'no front matter: not a note under the default dialect\n',
    'sub/inner.md': '# Inner, without front matter\n',
  });
  const client = new Client({ name: 'vault-unread', version: '1.0.0' });
  await client.connect(new StdioClientTransport({
    command: serverPath, args: ['--vault', vault, '--vault-cache', 'none'], stderr: 'ignore',
  }));
  try {
    const report = await client.callTool({ name: 'rebuild_graph', arguments: {} });
    const lines = splitAnswer(report).body.split('\n');
    assert.ok(lines.includes('dangling links: 1'), lines.join('\n'));
    assert.ok(lines.includes('  - dangling link: `gone`'), lines.join('\n'));
    for (const [target, file] of [['plain', 'plain.md'], ['sub/inner', 'sub/inner.md']]) {
      assert.ok(!lines.includes(`  - dangling link: \`${target}\``), lines.join('\n'));
      assert.ok(lines.includes(`  - link to \`${target}\`: the file ${file} is in the vault but is not read as a note ` +
        '(no front matter under this dialect, an opt-out, or an error listed above); the link ends at a provisional ' +
        'concept'), lines.join('\n'));
    }
  } finally {
    await client.close();
  }
});

test('a hostile vault is served, and rebuild_graph names what it refused', async () => {
  const outside = path.join(scratch, 'outside');
  writeTree(outside, { 'secret.md': '---\nsecret: 1\n---\n' });
  const vault = path.join(scratch, 'hostile');
  const deep = Array.from({ length: 200 }, (_, i) => `d${i}`).join('/');
  writeTree(vault, {
    'cycle_a.md': '---\na: 1\n---\n[b](cycle_b.md) and out: [s](../outside/secret.md)\n',
    'cycle_b.md': '---\na: 1\n---\n[a](cycle_a.md)\n',
    [`${deep}/bottom.md`]: '---\na: 1\n---\n[top](/cycle_a.md)\n',
    'quotes.md': `---\na: 1\n---\n${'>'.repeat(100000)} [a](cycle_a.md)\n${'  '.repeat(5000)}- [b](cycle_b.md)\n`,
    'long.md': `---\na: 1\n---\n${'x'.repeat(10 << 20)}\n`,
  });
  fs.writeFileSync(path.join(vault, 'latin1.md'), Buffer.from('---\na: 1\n---\ncaf\xe9\n', 'latin1'));
  fs.symlinkSync(path.join(outside, 'secret.md'), path.join(vault, 'escape.md'));
  fs.symlinkSync(outside, path.join(vault, 'escape_dir'));
  const client = new Client({ name: 'vault-hostile', version: '1.0.0' });
  await client.connect(new StdioClientTransport({
    command: serverPath, args: ['--vault', vault, '--vault-cache', 'none'], stderr: 'ignore',
  }));
  try {
    assert.deepEqual(await rows(client, 'MATCH (n) WHERE n.file_path IS NOT NULL RETURN n.file_path ORDER BY n.file_path'),
      [['cycle_a.md'], ['cycle_b.md'], [`${deep}/bottom.md`], ['quotes.md']]);
    // The cycle is two edges; the link out of the vault is a dangling target inside it, read from nothing outside.
    assert.deepEqual(await rows(client, 'MATCH (a)-[:LINKS_TO]->(b) RETURN a.file_path, b.id, b._provisional ORDER BY a.file_path, b.id'),
      [['cycle_a.md', 'cycle_b', null], ['cycle_a.md', 'outside/secret', true], ['cycle_b.md', 'cycle_a', null],
        [`${deep}/bottom.md`, 'cycle_a', null], ['quotes.md', 'cycle_a', null], ['quotes.md', 'cycle_b', null]]);
    assert.deepEqual(await rows(client, 'MATCH (n) WHERE n.secret IS NOT NULL RETURN n.id'), []);

    const report = await client.callTool({ name: 'rebuild_graph', arguments: {} });
    assert.equal(report.isError, false);
    const lines = splitAnswer(report).body.split('\n');
    const root = fs.realpathSync(vault);
    assert.deepEqual(lines.slice(0, 2), ['files scanned: 6', 'concepts: 4']);
    const errors = lines.indexOf('errors (2):');
    assert.ok(errors >= 0, lines.join('\n'));
    assert.deepEqual(lines.slice(errors, errors + 3), ['errors (2):',
      `  - latin1.md: reading ${path.join(root, 'latin1.md')}: is not valid UTF-8`,
      `  - long.md: reading ${path.join(root, 'long.md')}: is larger than the 4194304-byte document ceiling`]);
    assert.ok(lines.includes('  - dangling link: `outside/secret`'), lines.join('\n'));
  } finally {
    await client.close();
  }
});

// The notes of one label share one node type, whose property keys are bounded: a note that would carry the label
// past the bound keeps only the keys other notes brought, the server starts, and the report says what was left out.
test('a note with more front-matter keys than a node type holds is trimmed with a warning', async () => {
  const vault = path.join(scratch, 'wide');
  const keys = Array.from({ length: 70000 }, (_, i) => `k${i}: v`).join('\n');
  writeTree(vault, {
    'wide.md': `---\nstatus: wide\n${keys}\n---\n# Wide\n`,
    'small.md': '---\nstatus: small\n---\n# Small\n',
  });
  const client = new Client({ name: 'vault-wide', version: '1.0.0' });
  await client.connect(new StdioClientTransport({
    command: serverPath, args: ['--vault', vault, '--vault-cache', 'none'], stderr: 'ignore',
  }));
  try {
    assert.deepEqual(await rows(client, 'MATCH (n) WHERE n.file_path IS NOT NULL RETURN n.file_path, n.status, n.k1 ORDER BY n.file_path'),
      [['small.md', 'small', null], ['wide.md', 'wide', null]]);
    const report = await client.callTool({ name: 'rebuild_graph', arguments: {} });
    assert.equal(report.isError, false);
    assert.ok(splitAnswer(report).body.split('\n').includes(
      '  - wide.md: 70000 front-matter keys left out: the notes labelled `Concept` may carry at most 65472 distinct keys'),
    splitAnswer(report).body);
  } finally {
    await client.close();
  }
});

test('rebuild_graph is offered in vault mode only', async () => {
  const graphless = new Client({ name: 'vault-mode-tools', version: '1.0.0' });
  await graphless.connect(new StdioClientTransport({ command: serverPath, args: ['--source-root', scratch], stderr: 'ignore' }));
  try {
    const names = (await graphless.listTools()).tools.map((tool) => tool.name);
    assert.ok(!names.includes('rebuild_graph'), names.join(', '));
  } finally {
    await graphless.close();
  }
});

test('vault mode refuses a vault that is not there', async () => {
  const client = new Client({ name: 'vault-mode-refusal', version: '1.0.0' });
  let stderr = '';
  const transport = new StdioClientTransport({ command: serverPath, args: ['--vault', path.join(scratch, 'missing')], stderr: 'pipe' });
  transport.stderr.on('data', (chunk) => { stderr += chunk; });
  await assert.rejects(client.connect(transport));
  assert.match(stderr, /--vault: .*missing/);
});

// The notes served, and what the server wrote to its standard error up to its exit.
async function titlesAndLogServed(args) {
  const client = new Client({ name: 'vault-cache', version: '1.0.0' });
  const transport = new StdioClientTransport({ command: serverPath, args, stderr: 'pipe' });
  let log = '';
  const stream = transport.stderr;
  stream.on('data', (chunk) => { log += chunk; });
  const ended = new Promise((resolve) => stream.on('close', resolve));
  await client.connect(transport);
  let titles;
  try {
    titles = await rows(client, 'MATCH (n:Concept) WHERE n.file_path IS NOT NULL RETURN n.id, n.title ORDER BY n.id');
  } finally {
    await client.close();
  }
  await ended;
  return { titles, log };
}

async function titlesServed(args) {
  return (await titlesAndLogServed(args)).titles;
}

test('a restart serves the cached vault graph until a note changes', async () => {
  const vault = path.join(scratch, 'cached');
  writeTree(vault, { 'alpha.md': '---\ntitle: First\n---\n# Alpha\n' });
  const note = path.join(vault, 'alpha.md');
  const stamp = new Date(1700000000 * 1000);
  fs.utimesSync(note, stamp, stamp);
  assert.deepEqual(await titlesServed(['--vault', vault]), [['alpha', 'First']]);
  assert.ok(fs.existsSync(path.join(vault, '.tessel', 'graph.tsl')));
  // Same size and modification second: nothing the cache check sees has changed, so the cached graph is served.
  fs.writeFileSync(note, '---\ntitle: Other\n---\n# Alpha\n');
  fs.utimesSync(note, stamp, stamp);
  const served = await titlesAndLogServed(['--vault', vault]);
  assert.deepEqual(served.titles, [['alpha', 'First']]);
  assert.match(served.log, /vault served from its cached graph \(nothing under the root has changed\)/);
  const later = new Date(1700000100 * 1000);
  fs.utimesSync(note, later, later);
  assert.deepEqual(await titlesServed(['--vault', vault]), [['alpha', 'Other']]);

  // A cache kept elsewhere leaves the vault untouched; `none` keeps none.
  const plain = path.join(scratch, 'plain');
  writeTree(plain, { 'beta.md': '---\ntitle: Beta\n---\n' });
  const elsewhere = path.join(scratch, 'caches', 'plain.tsl');
  assert.deepEqual(await titlesServed(['--vault', plain, '--vault-cache', elsewhere]), [['beta', 'Beta']]);
  assert.ok(fs.existsSync(elsewhere));
  assert.deepEqual(await titlesServed(['--vault', plain, '--vault-cache', 'none']), [['beta', 'Beta']]);
  assert.ok(!fs.existsSync(path.join(plain, '.tessel')));
});
