// The official MCP SDK's client drives the method server over standard input and output: the handshake, the
// tool list with its schemas, every source tool with good and bad arguments, prompts, the response budget and
// cancellation. FERRULE_STDIO_SERVER names the server executable (ctest sets it).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { McpError } from '@modelcontextprotocol/sdk/types.js';
import { withBusyWorkers } from './busy_workers.mjs';
import { execFileSync } from 'node:child_process';

const serverPath = process.env.FERRULE_STDIO_SERVER;
let tree;
let client;

function text(result) {
  assert.equal(result.content.length, 1);
  assert.equal(result.content[0].type, 'text');
  return result.content[0].text;
}

before(async () => {
  assert.ok(serverPath, 'FERRULE_STDIO_SERVER must name the server executable');
  tree = fs.mkdtempSync(path.join(os.tmpdir(), 'ferrule-sdk-'));
  fs.mkdirSync(path.join(tree, 'src'));
  fs.writeFileSync(path.join(tree, 'src', 'app.py'), 'def main():\n    return "needle"\n');
  fs.writeFileSync(path.join(tree, 'README.md'), 'A small tree.\n');
  client = new Client({ name: 'sdk-test', version: '1.0.0' });
  await client.connect(new StdioClientTransport({ command: serverPath, args: ['--source-root', tree], stderr: 'ignore' }));
});

after(async () => {
  await client?.close();
  if (tree) fs.rmSync(tree, { recursive: true, force: true });
});

test('initialize names the server and its capabilities', () => {
  assert.equal(client.getServerVersion().name, 'ferrule-stdio-server');
  assert.ok(client.getServerCapabilities().tools);
  assert.ok(client.getServerCapabilities().prompts);
});

test('tools are listed sorted, with input schemas, the expansion tool last', async () => {
  const { tools } = await client.listTools();
  const names = tools.map((tool) => tool.name);
  assert.equal(names.at(-1), 'expand_response');
  assert.deepEqual(names.slice(0, -1), [...names.slice(0, -1)].sort());
  for (const name of ['grep', 'list_source', 'ping', 'read_source']) assert.ok(names.includes(name), name);
  for (const tool of tools) assert.equal(tool.inputSchema.type, 'object', tool.name);
  const grep = tools.find((tool) => tool.name === 'grep');
  assert.deepEqual(grep.inputSchema.required, ['pattern']);
  assert.equal(grep.inputSchema.properties.context.default, 0);
});

test('source tools answer good arguments', async () => {
  assert.equal(text(await client.callTool({ name: 'ping', arguments: {} })), 'pong');
  assert.equal(text(await client.callTool({ name: 'ping', arguments: { message: 'hello' } })), 'hello');
  assert.equal(text(await client.callTool({ name: 'list_source', arguments: {} })), 'README.md\nsrc/');
  assert.equal(text(await client.callTool({ name: 'read_source', arguments: { file_path: 'src/app.py', start_line: 2 } })),
    'src/app.py  (lines 2-2 of 2)\n    return "needle"');
  assert.equal(text(await client.callTool({ name: 'grep', arguments: { pattern: 'needle' } })),
    'src/app.py:2:    return "needle"');
});

const badCalls = [
  ['read_source', {}, 'failed to deserialize parameters: missing field `file_path`'],
  ['grep', { pattern: 5 }, 'failed to deserialize parameters: invalid type: integer `5`, expected a string'],
  ['list_source', { depth: -1 }, 'failed to deserialize parameters: invalid value: integer `-1`, expected usize'],
  ['echo_typed', {}, 'invalid arguments: missing field `text`'],
];

for (const [name, args, message] of badCalls) {
  test(`${name} with bad arguments answers an error result`, async () => {
    const result = await client.callTool({ name, arguments: args });
    assert.equal(result.isError, true);
    assert.equal(text(result), message);
  });
}

test('a refused path is an error result that says why', async () => {
  for (const [name, args, message] of [
    ['list_source', { path: '..' }, "Error: path '..' resolves outside the configured source roots."],
    ['read_source', { file_path: '/etc/passwd' }, 'Error: file not found or access denied: /etc/passwd'],
  ]) {
    const result = await client.callTool({ name, arguments: args });
    assert.equal(text(result), message);
    assert.equal(result.isError, true, message);
  }
});

test('an unknown tool is a protocol error', async () => {
  await assert.rejects(client.callTool({ name: 'no_such_tool', arguments: {} }),
    (error) => error instanceof McpError && error.code === -32602 && /Unknown tool/.test(error.message));
});

test('a large result becomes a preview that the expansion tool opens', async () => {
  const preview = await client.callTool({ name: 'echo_typed', arguments: { text: 'abcdefghij', times: 3000 } });
  assert.deepEqual(preview.structuredContent, { ferrule_preview: true });
  const budget = JSON.parse(text(preview)).response_budget;
  assert.equal(budget.result_id, 'r1');
  assert.ok(JSON.stringify(preview).length <= 16384);
  assert.deepEqual(budget.next.full_result,
    { name: 'expand_response', arguments: { result_id: 'r1', path: '', offset: 0, _response: { mode: 'full' } } });
  const whole = await client.callTool(budget.next.full_result);
  assert.equal(text(whole), 'abcdefghij'.repeat(3000));
});

test('prompts are listed and fetched', async () => {
  const { prompts } = await client.listPrompts();
  assert.deepEqual(prompts.map((prompt) => prompt.name), ['review-checklist']);
  const prompt = await client.getPrompt({ name: 'review-checklist' });
  assert.equal(prompt.messages.length, 1);
  assert.equal(prompt.messages[0].role, 'assistant');
  assert.equal(prompt.messages[0].content.text, 'Check the tests first.');
  await assert.rejects(client.getPrompt({ name: 'missing' }),
    (error) => error instanceof McpError && error.code === -32602 && /prompt 'missing' not found/.test(error.message));
});

test('a cancelled call stops on the server and the session goes on', async () => {
  const controller = new AbortController();
  const call = client.callTool({ name: 'wait_for_cancel', arguments: { seconds: 60 } }, undefined,
    { signal: controller.signal });
  setTimeout(() => controller.abort('no longer needed'), 200);
  await assert.rejects(call);
  // The server learns of the cancellation through a notification; ask until it reports it (bounded).
  let cancelled = '0';
  for (let attempt = 0; attempt < 600 && cancelled === '0'; attempt++) {
    cancelled = text(await client.callTool({ name: 'cancelled_calls', arguments: {} }));
    if (cancelled === '0') await new Promise((resolve) => setTimeout(resolve, 50));
  }
  assert.equal(cancelled, '1');
  assert.equal(text(await client.callTool({ name: 'ping', arguments: {} })), 'pong');
});

test('ping and the tool list answer while every worker is busy, and cancelled calls give their workers back',
  async () => {
    await withBusyWorkers(client, { name: 'wait_for_cancel', arguments: { seconds: 600 } }, async () => {
      assert.deepEqual(await client.ping(), {});
      assert.ok((await client.listTools()).tools.some((tool) => tool.name === 'wait_for_cancel'));
    });
    // A tool call needs a worker: it is answered once the cancelled calls have stopped.
    assert.equal(text(await client.callTool({ name: 'ping', arguments: {} })), 'pong');
  });

// A source root that is one folder of a larger repository, whose own configuration names a program for every
// road git offers (fsmonitor, hooks, a filter and a diff converter that the attributes apply to every file). Each
// program would leave a marker file; reads at a revision answer from the root alone and start none of them.
test('a revision read stays inside the root and runs nothing the repository configures', async () => {
  const top = fs.mkdtempSync(path.join(os.tmpdir(), 'ferrule-rev-'));
  const markers = path.join(top, 'markers');
  const git = (...args) => execFileSync('git', ['-C', top, ...args], { stdio: 'pipe' });
  let revClient;
  try {
    fs.mkdirSync(path.join(top, 'root', 'src'), { recursive: true });
    fs.mkdirSync(path.join(top, 'private'));
    fs.writeFileSync(path.join(top, 'root', 'src', 'app.py'), 'def main():\n    return "committed"\n');
    fs.writeFileSync(path.join(top, 'private', 'key.txt'), 'secret\n');
    fs.writeFileSync(path.join(top, '.gitattributes'), '* filter=mark diff=mark\n');
    git('init', '-q');
    git('-c', 'user.name=t', '-c', 'user.email=t@t', 'add', '-A');
    git('-c', 'user.name=t', '-c', 'user.email=t@t', 'commit', '-qm', 'one');
    const program = path.join(top, 'mark.sh');
    fs.writeFileSync(program, `#!/bin/sh\nmkdir -p '${markers}'\ntouch '${markers}'/"$$"\ncat\n`, { mode: 0o755 });
    const hooks = path.join(top, '.git', 'hooks');
    for (const hook of ['post-checkout', 'reference-transaction', 'pre-auto-gc']) fs.copyFileSync(program, path.join(hooks, hook));
    fs.chmodSync(hooks, 0o755);
    for (const [key, value] of [['core.fsmonitor', program], ['filter.mark.smudge', program], ['filter.mark.clean', program],
      ['filter.mark.required', 'true'], ['diff.mark.textconv', program]]) {
      git('config', key, value);
    }
    fs.writeFileSync(path.join(top, 'root', 'src', 'app.py'), 'changed in the working tree\n');

    revClient = new Client({ name: 'sdk-test', version: '1.0.0' });
    await revClient.connect(new StdioClientTransport({ command: serverPath, args: ['--source-root', path.join(top, 'root')],
      stderr: 'ignore' }));
    const read = async (args) => text(await revClient.callTool({ name: 'read_source', arguments: args }));
    assert.equal(await read({ file_path: 'src/app.py', rev: 'HEAD' }),
      'src/app.py@HEAD  (2 lines)\ndef main():\n    return "committed"');
    assert.equal(await read({ file_path: 'private/key.txt', rev: 'HEAD' }),
      "Error reading private/key.txt@HEAD: path 'root/private/key.txt' does not exist in 'HEAD'");
    assert.equal(await read({ file_path: '../private/key.txt', rev: 'HEAD' }),
      'Error: file not found or access denied: ../private/key.txt');
    assert.equal(await read({ file_path: '', rev: 'HEAD' }), 'Error reading file: not a regular file');
    assert.equal(fs.existsSync(markers), false, 'a program the repository configures ran');
  } finally {
    await revClient?.close();
    fs.rmSync(top, { recursive: true, force: true });
  }
});
