// The official MCP SDK's client drives the code-review server in GitHub workspace mode (`--workspace DIR`):
// `repo_management` clones repositories made here as bare remotes (reached through GitHub's web address by an
// insteadOf rule of the server's global git configuration, so nothing leaves this machine), serves the graph of
// the one it activates, updates it, refuses hostile names and links, and deletes it. VANTREL_MCP names the
// server program (ctest sets it).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { splitAnswer } from './skill_notes.mjs';

const serverPath = process.env.VANTREL_MCP;
const token = 'ghp_workspace_' + 'never_shown_0123456789';
const FUNCTIONS = 'MATCH (f:Function) RETURN f.name AS name ORDER BY name';
let scratch;
let work;
let workspace;
let client;
let transport;
let stderr = '';
const answers = [];

function git(dir, ...args) {
  return execFileSync('git', ['-C', dir, '-c', 'user.name=t', '-c', 'user.email=t@example.org',
    '-c', 'init.defaultBranch=main', ...args], { encoding: 'utf8' }).trim();
}

function write(root, relative, content) {
  fs.mkdirSync(path.dirname(path.join(root, relative)), { recursive: true });
  fs.writeFileSync(path.join(root, relative), content);
}

function publish(name) {
  const remote = path.join(scratch, 'remotes', `${name}.git`);
  if (!fs.existsSync(remote)) {
    fs.mkdirSync(remote, { recursive: true });
    git(remote, 'init', '-q', '--bare');
  }
  git(work, 'push', '-q', remote, 'HEAD:refs/heads/main', '--tags');
}

async function manage(args) {
  const result = await client.callTool({ name: 'repo_management', arguments: args });
  assert.equal(result.isError, false);
  const { body } = splitAnswer(result);
  answers.push(result.content.map((block) => block.text).join('\n'));
  return body;
}

async function functions() {
  const result = await client.callTool({ name: 'cypher_query', arguments: { query: FUNCTIONS } });
  answers.push(JSON.stringify(result));
  assert.equal(result.isError, false, JSON.stringify(result.content));
  return result.structuredContent.rows;
}

const escaped = (text) => text.replace(/[/.[\]()]/g, '\\$&');

before(async () => {
  assert.ok(serverPath, 'VANTREL_MCP must name the executable');
  scratch = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'vantrel-mcp-github-ws-')));
  work = path.join(scratch, 'work');
  fs.mkdirSync(work);
  git(work, 'init', '-q');
  write(work, 'pkg/one.py', 'def alpha():\n    return 1\n');
  git(work, 'add', '-A');
  git(work, 'commit', '-q', '-m', 'first');
  git(work, 'tag', 'v1.0.0');
  publish('o/r');
  const config = path.join(scratch, 'gitconfig');
  fs.writeFileSync(config, `[url "file://${path.join(scratch, 'remotes')}/"]\n\tinsteadOf = https://github.com/\n`);
  workspace = path.join(scratch, 'ws');
  client = new Client({ name: 'github-workspace-test', version: '1.0.0' });
  transport = new StdioClientTransport({
    command: serverPath,
    args: ['--workspace', workspace],
    env: { ...process.env, GIT_CONFIG_GLOBAL: config, GITHUB_TOKEN: token },
    stderr: 'pipe',
  });
  transport.stderr.on('data', (chunk) => { stderr += chunk.toString(); });
  await client.connect(transport);
});

after(async () => {
  await client?.close();
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

test('a GitHub workspace offers repo_management, not set_root_dir, and starts with nothing cloned', async () => {
  assert.equal(client.getServerVersion().name, 'Tessel (workspace)');
  const tools = (await client.listTools()).tools.map((tool) => tool.name);
  assert.ok(tools.includes('repo_management'), tools.join());
  assert.ok(!tools.includes('set_root_dir'), tools.join());
  assert.equal(await manage({}), "No repos cloned yet. Call repo_management('org/repo') to clone one.");
  assert.ok(fs.statSync(path.join(workspace, 'repos')).isDirectory());
});

test('activating a repository clones it, serves its graph and rebinds the source tools', async () => {
  const clone = path.join(workspace, 'repos', 'o', 'r');
  assert.match(await manage({ name: 'o/r' }),
    new RegExp(`^Cloned 'o/r' at ${escaped(clone)}\\.\\n\\nGraph ready: \\d+ nodes, \\d+ edges from ${escaped(clone)}\\.$`));
  assert.equal(git(clone, 'rev-parse', 'HEAD'), git(work, 'rev-parse', 'HEAD'));
  assert.deepEqual(await functions(), [['alpha']]);
  const source = await client.callTool({ name: 'read_source', arguments: { file_path: 'pkg/one.py' } });
  assert.ok(splitAnswer(source).body.includes('def alpha'));
  assert.match(await manage({ name: 'o/r' }),
    new RegExp(`^Activated \\(already up to date\\) 'o/r' at ${escaped(clone)}\\. \\[build skipped: HEAD matches last-built SHA\\]`));
  assert.equal(await manage({}), '1 live repo(s):\n  o/r [active]  (2 accesses, last just now)');
});

test('an update fetches what the remote gained and rebuilds the graph', async () => {
  write(work, 'pkg/two.py', 'def beta():\n    return 2\n');
  git(work, 'add', '-A');
  git(work, 'commit', '-q', '-m', 'second');
  git(work, 'tag', 'v1.1.0');
  publish('o/r');
  assert.match(await manage({ update: true }), /^Updated 'o\/r' at .*\n\nGraph ready: /);
  assert.deepEqual(await functions(), [['alpha'], ['beta']]);
  assert.match(await manage({ name: 'o/r', revs: 1 }), /^Activated \(already up to date\) 'o\/r' at .*\.\nrevs: v1\.1\.0, HEAD\n\nGraph ready: /);
});

test('hostile names and links are refused and leave the served graph and everything outside alone', async () => {
  const outside = path.join(scratch, 'outside');
  write(outside, 'keep.txt', 'mine');
  fs.symlinkSync(outside, path.join(workspace, 'repos', 'evil'));
  const cases = [
    ['../r', 'Invalid repo name "../r". Neither part may be \'.\' or \'..\' or begin with \'-\'.'],
    ['o/..', 'Invalid repo name "o/..". Neither part may be \'.\' or \'..\' or begin with \'-\'.'],
    ['-u/r', 'Invalid repo name "-u/r". Neither part may be \'.\' or \'..\' or begin with \'-\'.'],
    ['o/../../etc', 'Invalid repo name "o/../../etc". Expected \'org/repo\' (exactly one slash).'],
    ['o/r;rm', 'Invalid repo name "o/r;rm". Letters/digits/dots/hyphens/underscores only.'],
    ['evil/r', 'activate failed: activation request 5 source preparation failed'],
  ];
  for (const [name, expected] of cases) {
    assert.equal(await manage({ name }), expected, name);
    assert.equal(await manage({ name, delete: true }),
      name === 'evil/r' ? 'delete failed: failed to remove repo dir' : expected, name);
  }
  assert.deepEqual(fs.readdirSync(outside), ['keep.txt']);
  assert.deepEqual(await functions(), [['alpha'], ['beta']]);
  fs.unlinkSync(path.join(workspace, 'repos', 'evil'));
});

test('deleting the active repository clears it, and an update then has nothing to refresh', async () => {
  assert.equal(await manage({ name: 'o/r', delete: true }), 'Deleted repo. Active repo cleared.');
  assert.ok(!fs.existsSync(path.join(workspace, 'repos', 'o')));
  assert.equal(await manage({ update: true }), "No active repository. Call repo_management('org/repo') first.");
  assert.equal(await manage({ name: 'o/r', delete: true }), "Nothing to delete \u2014 'o/r' not found.");
  assert.equal(await manage({}),
    "1 stale repo(s):\n  o/r  [STALE \u2014 re-fetch with repo_management('o/r')]  (4 accesses, last just now)");
});

test('the token in the server\'s environment appears in no answer and no log line', () => {
  assert.ok(answers.length > 10);
  for (const text of [...answers, stderr]) assert.ok(!text.includes(token));
});
