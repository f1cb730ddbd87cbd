// The official MCP SDK's client drives the GitHub tools of the method server against a GitHub stand-in that this
// test serves on 127.0.0.1: exact answers, truncation, paging, drill-downs, every failure the API can give (401, 403 with a rate-limit
// reset, 404, 5xx, malformed JSON, a 100 MB body), the token's reach across redirects, and a search of every
// output for the token. FERRULE_STDIO_SERVER names the server executable (ctest sets it). Nothing leaves the
// loopback address.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const serverPath = process.env.FERRULE_STDIO_SERVER;
const token = 'ghp_standin_' + 'e2e_secret_0123456789abcdef';
const note = '\n\n... (truncated, refine your query)';

// Every request either stand-in received, and every text the test saw: answers and the server's standard error.
const seen = { api: [], elsewhere: [], graphql: [] };
const outputs = [];
let api;
let elsewhere;
let workdir;
const clients = [];

function listen(server) {
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(`http://127.0.0.1:${server.address().port}`)));
}

function json(res, status, value, headers = {}) {
  res.writeHead(status, { 'Content-Type': 'application/json', ...headers });
  res.end(typeof value === 'string' ? value : JSON.stringify(value));
}

const bigPatch = Array.from({ length: 600 }, (_, i) => `+line ${i} of a patch long enough to pass the per-item limit`).join('\n');

// Twelve pages of one comment each, linked as GitHub links them.
function commentPage(req, res) {
  const page = Number(new URL(req.url, apiBase).searchParams.get('page') ?? '1');
  const base = `${apiBase}/repos/o/r/issues/42/comments?page=`;
  let link = `<${base}12>; rel="last"`;
  if (page < 12) link = `<${base}${page + 1}>; rel="next", ${link}`;
  return json(res, 200, [{ user: { login: `c${page}` }, body: `page ${page}`, created_at: `d${page}` }], { Link: link });
}

function answerGraphql(req, res) {
  let body = '';
  req.on('data', (chunk) => { body += chunk; });
  req.on('end', () => {
    seen.graphql.push({ headers: req.headers, body: JSON.parse(body) });
    const { query } = JSON.parse(body);
    if (query.includes('search(type: DISCUSSION')) return json(res, 200, { data: { search: { discussionCount: 0, nodes: [] } } });
    return json(res, 200, { data: { repository: { discussion: null } } });
  });
}

let apiBase;
let elsewhereBase;
let boomCount = 0;

function answerApi(req, res) {
  if (req.url === '/graphql') return answerGraphql(req, res);
  seen.api.push({ url: req.url, headers: req.headers });
  switch (req.url) {
    case '/repos/o/r/issues/1':
      return json(res, 200, { title: 'Crash on start', number: 1, labels: [{ name: 'bug' }], user: null });
    case '/repos/d/e/branches':
      return json(res, 200, [{ name: 'main' }]);
    case '/repos/o/r/big':
      return json(res, 200, { text: 'a'.repeat(100000) });
    case '/repos/o/r/missing':
      return json(res, 404, { message: 'Not Found' });
    case '/repos/o/r/unauthorized':
      return json(res, 401, { message: 'Bad credentials' });
    case '/rate_limit':
      return json(res, 403, { message: 'API rate limit exceeded for 127.0.0.1.' },
        { 'X-RateLimit-Remaining': '0', 'X-RateLimit-Reset': '1700000000' });
    case '/repos/o/r/boom':
      boomCount += 1;
      return json(res, 503, 'unavailable');
    case '/repos/o/r/malformed':
      return json(res, 200, '{"a": [1, 2');
    case '/repos/o/r/echo':
      return json(res, 200, { headers: req.headers });
    case '/repos/o/r/away':
      res.writeHead(302, { Location: `${elsewhereBase}/landed` });
      return res.end();
    case '/repos/o/r/huge': {
      // 100 MB, streamed without a length, far past the client's ceiling.
      res.writeHead(200, { 'Content-Type': 'application/json' });
      const chunk = Buffer.alloc(1 << 20, 'x');
      let left = 100;
      const pump = () => {
        while (left > 0) {
          left -= 1;
          if (!res.write(chunk)) return res.once('drain', pump);
        }
        res.end();
      };
      res.on('error', () => {});
      return pump();
    }
    case '/repos/o/r/issues/42':
      return json(res, 200, { title: 'Speed up', pull_request: {}, user: { login: 'dev' }, comments: 12, body: 'Fixes #1' });
    case '/repos/o/r/pulls/42':
      return json(res, 200, { merged: true, merged_by: { login: 'lead' }, merged_at: 'm', head: { label: 'dev:fast' },
        base: { ref: 'main' }, additions: 600, deletions: 0, changed_files: 1 });
    case '/repos/o/r/pulls/42/reviews':
      return json(res, 200, [{ id: 5, user: { login: 'rev' }, state: 'APPROVED', body: 'good' }]);
    case '/repos/o/r/pulls/42/comments':
      return json(res, 200, [{ id: 8, pull_request_review_id: 5, user: { login: 'rev' }, path: 'a.c', line: 3, body: 'nit' }]);
    case '/repos/o/r/pulls/42/files':
      return json(res, 200, [{ filename: 'a.c', status: 'added', additions: 600, deletions: 0, patch: bigPatch }]);
    case '/repos/o/r/issues/42/timeline':
      return json(res, 200, [{ event: 'cross-referenced', source: { issue: { number: 9, title: 'x', html_url: 'https://github.com/a/b/issues/9' } } }]);
    default:
      if (req.url.startsWith('/repos/o/r/issues/42/comments')) return commentPage(req, res);
      if (req.url.startsWith('/repos/o/r/issues?')) {
        return json(res, 200, [{ number: 3, title: 'Open bug', user: { login: 'a' }, created_at: '2024-05-01T10:00:00Z', comments: 1 },
          { number: 4, title: 'A change', pull_request: {}, user: { login: 'b' } }]);
      }
      if (req.url.startsWith('/search/issues?') && req.url.includes('type%3Aissue')) {
        return json(res, 200, { total_count: 1, items: [{ number: 3, title: 'Open bug', user: { login: 'a' } }] });
      }
      if (req.url.startsWith('/search/issues?') && req.url.includes('type%3Apr')) return json(res, 200, { total_count: 0, items: [] });
      if (req.url.startsWith('/search/issues')) return json(res, 200, { url: req.url });
      return json(res, 404, { message: 'Not Found' });
  }
}

async function connect(args, env, cwd) {
  const transport = new StdioClientTransport({ command: serverPath, args, env, cwd, stderr: 'pipe' });
  transport.stderr?.on('data', (data) => outputs.push(String(data)));
  const client = new Client({ name: 'github-test', version: '1.0.0' });
  await client.connect(transport);
  clients.push(client);
  return client;
}

function environment(extra) {
  const env = { ...process.env, ...extra };
  for (const name of ['GITHUB_TOKEN', 'GH_TOKEN', 'FERRULE_GITHUB_MAX_BODY_BYTES']) if (!(name in extra)) delete env[name];
  return env;
}

let client;

async function call(name, args) {
  const result = await client.callTool({ name, arguments: args });
  assert.equal(result.content.length, 1);
  outputs.push(result.content[0].text);
  return result;
}

async function text(name, args) {
  const result = await call(name, args);
  assert.equal(result.isError, false);
  return result.content[0].text;
}

// A refusal or a failed request: flagged, with the text saying what went wrong.
async function failure(name, args) {
  const result = await call(name, args);
  assert.equal(result.isError, true, result.content[0].text);
  return result.content[0].text;
}

before(async () => {
  assert.ok(serverPath, 'FERRULE_STDIO_SERVER must name the server executable');
  api = http.createServer(answerApi);
  elsewhere = http.createServer((req, res) => {
    seen.elsewhere.push({ url: req.url, headers: req.headers });
    json(res, 200, { landed: true });
  });
  apiBase = await listen(api);
  elsewhereBase = await listen(elsewhere);
  // Not a git work tree, so that no remote of the checkout the test runs in names a repository.
  workdir = fs.mkdtempSync(path.join(os.tmpdir(), 'ferrule-github-'));
  client = await connect(['--github-api', apiBase, '--github-retry-wait-ms', '1'], environment({ GITHUB_TOKEN: token }), workdir);
});

after(async () => {
  for (const each of clients) await each.close();
  api?.close();
  elsewhere?.close();
  if (workdir) fs.rmSync(workdir, { recursive: true, force: true });
});

test('github_api is listed with its schema only where enabled and a token exists', async () => {
  const { tools } = await client.listTools();
  const tool = tools.find((each) => each.name === 'github_api');
  assert.ok(tool);
  assert.deepEqual(tool.inputSchema.required, ['path']);
  assert.ok(tool.description.startsWith('Read-only GET against the GitHub REST API.'));
  const issues = tools.find((each) => each.name === 'github_issues');
  assert.equal(issues.inputSchema.properties.kind.default, 'all');
  const tokenless = await connect(['--github-api', apiBase], environment({ GITHUB_TOKEN: '', GH_TOKEN: token }), workdir);
  assert.ok(!(await tokenless.listTools()).tools.some((each) => each.name.startsWith('github_')));
  const disabled = await connect([], environment({ GITHUB_TOKEN: token }), workdir);
  assert.ok(!(await disabled.listTools()).tools.some((each) => each.name.startsWith('github_')));
});

test('github_api answers the body as indented JSON with sorted members', async () => {
  assert.equal(await text('github_api', { path: '/issues/1', repo_name: 'o/r' }),
    '{\n  "labels": [\n    {\n      "name": "bug"\n    }\n  ],\n  "number": 1,\n  "title": "Crash on start",\n  "user": null\n}');
  const last = seen.api.at(-1);
  assert.equal(last.url, '/repos/o/r/issues/1');
  assert.equal(last.headers.authorization, `Bearer ${token}`);
  assert.equal(last.headers.accept, 'application/vnd.github+json');
  assert.equal(last.headers['user-agent'], 'ferrule');
});

test('github_api cuts a long answer at truncate_at, 80,000 bytes by default', async () => {
  const whole = JSON.stringify({ text: 'a'.repeat(100000) }, null, 2);
  // Past the response budget the answer is a preview; the expansion tool opens the whole text.
  const preview = await call('github_api', { path: 'big', repo_name: 'o/r' });
  const budget = JSON.parse(preview.content[0].text).response_budget;
  assert.equal(await text(budget.next.full_result.name, budget.next.full_result.arguments), whole.slice(0, 80000) + note);
  assert.equal(await text('github_api', { path: 'big', repo_name: 'o/r', truncate_at: 10 }), whole.slice(0, 10) + note);
});

const failures = [
  ['404', 'missing', (base) => `Not found: ${base}/repos/o/r/missing`],
  ['401', 'unauthorized', () => 'GitHub API error (401): {"message":"Bad credentials"}'],
  ['403 rate limit', '/rate_limit', () => 'GitHub API rate limit exceeded. Set GITHUB_TOKEN or GH_TOKEN env var for higher limits.'],
  ['5xx after four attempts', 'boom', () => 'GitHub API error (503): unavailable'],
  ['a 100 MB body', 'huge',
    (base) => `GitHub API error: ${base}/repos/o/r/huge: the response body exceeds 33554432 bytes (set FERRULE_GITHUB_MAX_BODY_BYTES to allow more)`],
];

for (const [name, requestPath, expected] of failures) {
  test(`github_api answers ${name} as a flagged text`, async () => {
    assert.equal(await failure('github_api', { path: requestPath, repo_name: 'o/r' }), expected(apiBase));
  });
}

test('github_api retries a 5xx four times in all', () => {
  assert.equal(boomCount, 4);
});

test('github_api answers malformed JSON with the reader message', async () => {
  const answer = await failure('github_api', { path: 'malformed', repo_name: 'o/r' });
  assert.match(answer, /^JSON parse error: .*parse error/);
});

test('repository names come from the argument, the default or nowhere', async () => {
  const before = seen.api.length;
  assert.equal(await failure('github_api', { path: 'issues', repo_name: 'a' }),
    "Invalid repo name. Use 'org/repo' format, e.g. 'numpy/numpy'.");
  assert.equal(await failure('github_api', { path: 'issues', repo_name: '../x' }),
    "Invalid repo name. The owner and the repository of 'org/repo' hold only ASCII letters, digits, '-', '_' and '.', do not begin with '-', and are not '.' or '..'.");
  assert.equal(await failure('github_api', { path: 'issues' }),
    'No active repository. Pass `repo_name=\'org/repo\'`, configure a default in the server, or run from a directory whose git remote points at github.com.');
  assert.equal(seen.api.length, before, 'a refused repository sends no request');
  const defaulted = await connect(['--github-api', apiBase, '--github-default-repo', 'd/e'], environment({ GITHUB_TOKEN: token }), workdir);
  const result = await defaulted.callTool({ name: 'github_api', arguments: { path: 'branches' } });
  outputs.push(result.content[0].text);
  assert.equal(result.content[0].text, '[\n  {\n    "name": "main"\n  }\n]');
});

test('a top-level resource is read without any repository', async () => {
  assert.equal(await text('github_api', { path: '/repos/o/r/issues/1' }), await text('github_api', { path: 'issues/1', repo_name: 'o/r' }));
  assert.equal(seen.api.at(-2).url, '/repos/o/r/issues/1');
  assert.equal(await text('github_api', { path: 'search/issues?q=x' }), '{\n  "url": "/search/issues?q=x"\n}');
});

const dotPaths = ['../../../user', 'issues/../../../user', './issues', 'issues/..', '%2e%2E/x', 'repos/o/r/.%2e/x'];

for (const dotPath of dotPaths) {
  test(`github_api refuses the path ${dotPath} without a request`, async () => {
    const before = seen.api.length;
    assert.equal(await failure('github_api', { path: dotPath, repo_name: 'o/r' }),
      `Invalid path '${dotPath}': a '.' or '..' segment would leave the resource it names; write the path in full.`);
    assert.equal(seen.api.length, before);
  });
}

test('dots inside a segment or in the query are no dot segments', async () => {
  assert.equal(await text('github_api', { path: 'search/issues?q=../x', repo_name: 'o/r' }), '{\n  "url": "/search/issues?q=../x"\n}');
  await failure('github_api', { path: 'compare/main...feature', repo_name: 'o/r' });
  assert.equal(seen.api.at(-1).url, '/repos/o/r/compare/main...feature');
});

test('github_issues flags a failed request and a refused drill-down', async () => {
  assert.equal(await failure('github_issues', { repo_name: 'o/unauthorized-list', kind: 'issue' }),
    `Not found: ${apiBase}/repos/o/unauthorized-list/issues?state=open&sort=created&direction=desc&per_page=20`);
  assert.equal(await failure('github_issues', { number: 77, repo_name: 'o/r', element_id: 'cb_1' }),
    "Element 'cb_1' not found for o/r#77.\nNo cached elements. Call github_issues with this number first.");
});

test('agent text reaches the address percent-encoded', async () => {
  assert.equal(await text('github_api', { path: 'search/issues?q=a b"<x>', repo_name: 'o/r' }),
    '{\n  "url": "/search/issues?q=a%20b%22%3Cx%3E"\n}');
});

test('the token is sent to the API only, never across a redirect, and never shown', async () => {
  assert.equal(await text('github_api', { path: 'away', repo_name: 'o/r' }), '{\n  "landed": true\n}');
  assert.equal(seen.elsewhere.length, 1);
  assert.equal(seen.elsewhere[0].headers.authorization, undefined);
  const echoed = await text('github_api', { path: 'echo', repo_name: 'o/r' });
  assert.ok(echoed.includes('"authorization": "Bearer [token hidden]"'), echoed);
});

test('github_issues fetches an issue as its compacted record', async () => {
  assert.equal(await text('github_issues', { number: 1, repo_name: 'o/r' }), JSON.stringify({
    author: '(deleted)', author_association: '', body: null, comment_count: 0, comments: [], created_at: '',
    labels: ['bug'], number: 1, repo: 'o/r', state: '', title: 'Crash on start', type: 'issue', updated_at: '', url: '',
  }, null, 2));
});

test('github_issues fetches a pull request, keeps its large patch for a drill-down and answers from the cache', async () => {
  const record = JSON.parse(await text('github_issues', { number: 42, repo_name: 'o/r' }));
  assert.deepEqual(record.comments.map((comment) => comment.body), ['page 1', 'page 2', 'page 3', 'page 4', 'page 5',
    'page 8', 'page 9', 'page 10', 'page 11', 'page 12', '--- older comments omitted (middle pages skipped) ---']);
  assert.equal(record.merged_by, 'lead');
  assert.equal(record.head, 'dev:fast');
  assert.deepEqual(record.related_refs, [{ number: 9, repo: 'a/b' }, { number: 1, repo: 'o/r' }]);
  assert.deepEqual(record.reviews[0].inline_comments[0].body, 'nit');
  const file = record.files[0];
  assert.equal(file.patch, undefined);
  assert.ok(file.patch_preview.endsWith('\n\n... [580 more lines]'));
  assert.equal(record._compaction, '1 large patch(es) collapsed (over per-item limit). Use element_id to drill down.');
  const before = seen.api.length;
  const listing = await text('github_issues', { number: 42, repo_name: 'o/r' });
  assert.equal(listing, `Cached o/r#42 \u2014 1 elements available: ${file.patch_id}\nUse element_id='...' to drill down, or refresh=True to re-fetch.`);
  const slice = JSON.parse(await text('github_issues', { number: 42, repo_name: 'o/r', element_id: file.patch_id, lines: '2-3' }));
  assert.equal(slice.content, bigPatch.split('\n').slice(1, 3).join('\n'));
  assert.equal(slice.lines_shown, '2-3');
  const found = JSON.parse(await text('github_issues', { number: 42, repo_name: 'o/r', element_id: file.patch_id, grep: 'line 599 ' }));
  assert.deepEqual(found.matches.map((match) => match.lines), [[600]]);
  assert.equal(found.matches[0].context_start, 597);
  assert.equal(seen.api.length, before, 'the cache answers without a request');
  assert.equal(await failure('github_issues', { repo_name: 'o/r', element_id: 'cb_1' }),
    'element_id requires `number=N` (the issue/PR being drilled into).');
});

test('github_issues names what it checked for a number that is nothing', async () => {
  assert.equal(await failure('github_issues', { number: 404, repo_name: 'o/r' }),
    '#404 not found in o/r (checked Issues, PRs, and Discussions).');
  assert.deepEqual(seen.graphql.at(-1).body.variables, { owner: 'o', repo: 'r', number: 404 });
  assert.equal(seen.graphql.at(-1).headers.authorization, `Bearer ${token}`);
});

test('github_issues lists and searches with the agent text encoded', async () => {
  assert.equal(await text('github_issues', { repo_name: 'o/r', labels: 'bug&state=closed' }),
    '2 issues or pull requests in o/r (open):\n  #3 Open bug \u2014 a (2024-05-01, 1 comment)\n  #4 [PR] A change \u2014 b ()');
  assert.equal(seen.api.at(-1).url, '/repos/o/r/issues?state=open&sort=created&direction=desc&per_page=20&labels=bug%26state%3Dclosed');
  assert.equal(await text('github_issues', { repo_name: 'o/r', query: 'slow & "big"' }),
    '1 result (of 1) for "slow & "big"" in o/r:\n  #3 Open bug \u2014 a ()');
  const searched = seen.api.filter((request) => request.url.startsWith('/search/issues')).slice(-2);
  assert.equal(searched[0].url, '/search/issues?q=slow%20%26%20%22big%22%20repo%3Ao%2Fr%20type%3Aissue%20state%3Aopen&per_page=20');
});

test('no output of any call, and nothing the server logged, holds the token', () => {
  assert.ok(outputs.length > 10);
  for (const output of outputs) assert.ok(!output.includes(token), output.slice(0, 200));
});
