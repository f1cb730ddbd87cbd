// The official MCP SDK's client for agent_tasks.py: one server over stdio, a plan of tasks read from standard
// input, and per task the answer's text, its bytes and the warm latency printed as one JSON document.
//
// Plan: {"command": ..., "args": [...], "cwd": ..., "env": {...}, "sdk": DIR, "repeat": N,
//        "tasks": [{"task": NAME, "calls": [{"name": TOOL, "arguments": {...}}, ...]}, ...]}
// A task of several calls (the pages of a long answer) is timed as their sum. The first run of each task warms
// the server; the median of the next `repeat` runs is its warm latency.
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const plan = JSON.parse(fs.readFileSync(0, 'utf8'));
const sdk = (file) => import(pathToFileURL(path.join(plan.sdk, '@modelcontextprotocol/sdk/dist/esm', file)).href);
const { Client } = await sdk('client/index.js');
const { StdioClientTransport } = await sdk('client/stdio.js');

const client = new Client({ name: 'agent-tasks-bench', version: '1' });
await client.connect(new StdioClientTransport({
  command: plan.command, args: plan.args, cwd: plan.cwd, env: { ...process.env, ...plan.env }, stderr: 'ignore',
}));

const textOf = (result) => result.content.map((block) => block.text ?? '').join('\n');
const out = [];
for (const task of plan.tasks) {
  const runs = [];
  let answer;
  for (let run = 0; run <= plan.repeat; run++) {
    const texts = [];
    let wire = 0;
    let rows = 0;
    let error = null;
    const start = performance.now();
    for (const call of task.calls) {
      try {
        const result = await client.callTool(call, undefined, { timeout: 600000 });
        texts.push(textOf(result));
        wire += Buffer.byteLength(JSON.stringify(result));
        rows += result.structuredContent?.rows?.length ?? 0;
        if (result.isError) error = texts.at(-1).slice(0, 300);
      } catch (failure) {
        error = String(failure.message).slice(0, 300);
        break;
      }
    }
    const ms = performance.now() - start;
    if (run > 0) runs.push(ms);
    answer = { texts, wire, rows, error };
  }
  let alive = true;
  try { await client.ping(); } catch { alive = false; }
  runs.sort((a, b) => a - b);
  const text = answer.texts.join('\n');
  out.push({ task: task.task, text, text_bytes: Buffer.byteLength(text), wire_bytes: answer.wire, rows: answer.rows,
             error: answer.error, warm_ms: runs[Math.floor(runs.length / 2)], alive });
}
await client.close();
process.stdout.write(JSON.stringify(out));
