// The official MCP SDK's client drives `screen_stargazers` against a GitHub stand-in and a raw-file stand-in that
// this test serves on 127.0.0.1: a small fixture of stargazers whose scores the test computes from the scoring
// rules, the exact report, the cache (re-ranks and drill-downs without requests), paging through `link`, the
// README gist, the failures of the stargazer listing (401, 403 forbidden, 403 rate limit with a reset, 404, 5xx,
// malformed JSON) and a search of every output for the token. FERRULE_STDIO_SERVER names the server executable.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const serverPath = process.env.FERRULE_STDIO_SERVER;
const token = 'ghp_standin_' + 'stars_secret_0123456789abcdef';
const seen = { api: [], raw: [] };
const outputs = [];
let apiBase;
let rawBase;
let api;
let raw;
let workdir;
let client;

function json(res, status, value, headers = {}) {
  res.writeHead(status, { 'Content-Type': 'application/json', ...headers });
  res.end(typeof value === 'string' ? value : JSON.stringify(value));
}

const repo = (name, fields) => ({ name, fork: false, topics: [], ...fields });

// The fixture: five stargazers of o/graphkit (the owner starred it too) on two linked pages.
const people = {
  alice: [
    repo('graph-agents', { description: '  Graph engine for agents ', language: 'Rust', stargazers_count: 120, forks_count: 4,
      topics: ['graph'], pushed_at: '2026-02-01T08:00:00Z', created_at: '2024-01-15T00:00:00Z', size: 100 }),
    repo('pybind-graph', { language: 'Python', stargazers_count: 3, pushed_at: '2025-06-01T00:00:00Z', size: 10 }),
  ],
  bob: [
    repo('dotfiles', { language: 'Shell', stargazers_count: 2, pushed_at: '2023-05-01T00:00:00Z', size: 100000 }),
    repo('fork-x', { fork: true, language: 'Rust', stargazers_count: 900, pushed_at: '2022-01-01T00:00:00Z', size: 7 }),
  ],
  dave: [
    repo('agents-toolkit', { description: 'Toolkit for database agents', language: 'Python', stargazers_count: 30,
      pushed_at: '2025-03-04T10:00:00Z', size: 50 }),
  ],
  erin: [
    repo('ferro-py', { language: 'Rust', stargazers_count: 7, pushed_at: '2025-11-20T00:00:00Z', size: 30, description: '   ' }),
    repo('scripts', { language: 'Python', stargazers_count: -1, pushed_at: '2024-02-02T00:00:00Z', size: 1 }),
  ],
  carol: [],
};
const followers = { alice: 250, dave: 12, erin: 3, carol: 'many', zed: 5 };

function stargazerPage(res, page) {
  const link = `<${apiBase}/repos/o/graphkit/stargazers?per_page=100&page=2>`;
  if (page === '2') return json(res, 200, [{ login: 'carol' }, { login: 'dave' }, 42, { login: 'erin' }]);
  return json(res, 200, [{ login: 'O' }, { login: 'bob' }, { login: 'alice' }], { Link: `${link}; rel="next", ${link}; rel="last"` });
}

function answerApi(req, res) {
  seen.api.push({ url: req.url, headers: req.headers });
  const url = new URL(req.url, apiBase);
  const route = url.pathname;
  if (route === '/repos/o/graphkit') return json(res, 200, { topics: ['graph'], description: 'Agents' });
  if (route === '/repos/o/graphkit/languages') return json(res, 200, { Shell: 10, Python: 3000, Rust: 5000 });
  if (route === '/repos/o/graphkit/stargazers') return stargazerPage(res, url.searchParams.get('page'));
  if (route === '/search/code') {
    const q = url.searchParams.get('q');
    if (q === 'graphkit filename:pyproject.toml') {
      return json(res, 200, { items: [{ repository: { full_name: 'alice/graph-agents' }, path: 'pyproject.toml' },
        { repository: { full_name: 'mallory/x' }, path: 'pyproject.toml' }] });
    }
    if (q === 'graphkit filename:package.json') {
      return json(res, 200, { items: [{ repository: { full_name: 'alice/graph-agents' }, path: 'web/package.json' }] });
    }
    if (q === 'graphkit filename:requirements.txt') return json(res, 500, 'search is down');
    return json(res, 200, { items: [] });
  }
  let match = route.match(/^\/users\/([^/]+)\/repos$/);
  if (match) {
    const login = decodeURIComponent(match[1]);
    if (login === 'zed') {
      const page = Array.from({ length: 100 }, (_, i) => repo(`z${i}`, { language: 'Go', pushed_at: '2025-09-09T00:00:00Z' }));
      return json(res, 200, page, { Link: `<${apiBase}/users/zed/repos?page=2>; rel="next", <${apiBase}/users/zed/repos?page=3>; rel="last"` });
    }
    if (login === 'u2') return json(res, 403, { message: 'API rate limit exceeded for 127.0.0.1.' }, { 'X-RateLimit-Remaining': '0', 'X-RateLimit-Reset': '1700000000' });
    if (people[login]) return json(res, 200, people[login]);
    return json(res, 404, { message: 'Not Found' });
  }
  match = route.match(/^\/users\/([^/]+)$/);
  if (match && match[1] in followers) return json(res, 200, { followers: followers[match[1]] });
  if (route === '/users/alice/events/public') {
    return json(res, 200, [{ type: 'PushEvent', repo: { name: 'big/engine' } }, { type: 'WatchEvent', repo: { name: 'w/w' } },
      { type: 'PullRequestEvent', repo: { name: 'Alice/own' } }, { type: 'IssuesEvent', repo: { name: 'big/engine' } },
      { type: 'IssuesEvent', repo: { name: 'other/lib' } }]);
  }
  if (route === '/users/erin/events/public') return json(res, 200, []);
  if (route === '/repos/alice/graph-agents/languages') return json(res, 200, { Rust: 10, Python: 5 });
  if (route === '/repos/erin/ferro-py/languages') return json(res, 200, { Rust: 9 });
  if (route === '/repos/alice/graph-agents/readme') return json(res, 200, { download_url: `${rawBase}/readme/alice` });
  if (route === '/repos/erin/ferro-py/readme') return json(res, 200, { download_url: `${apiBase}/raw-readme/erin` });
  if (route === '/raw-readme/erin') return json(res, 200, Array.from({ length: 26 }, (_, i) => `line ${i + 1}`).join('\n'));
  if (route === '/repos/dave/agents-toolkit/readme') return json(res, 200, { name: 'README.md' });
  // The failing seeds.
  if (route === '/repos/o/unauth/stargazers') return json(res, 401, { message: 'Bad credentials' });
  if (route === '/repos/o/gated/stargazers') {
    return json(res, 403, { message: 'Resource not accessible' }, { 'X-Accepted-GitHub-Permissions': 'contents=write' });
  }
  if (route === '/repos/o/limited/stargazers') return json(res, 200, [{ login: 'u1' }, { login: 'u2' }]);
  if (route === '/repos/o/down/stargazers') return json(res, 503, 'unavailable');
  if (route === '/repos/o/throttled/stargazers') {
    return json(res, 403, { message: 'API rate limit exceeded for 127.0.0.1.' }, { 'X-RateLimit-Remaining': '0', 'X-RateLimit-Reset': '1700000000' });
  }
  if (route === '/repos/o/bad/stargazers') return json(res, 200, '[{"login": ');
  return json(res, 404, { message: 'Not Found' });
}

function answerRaw(req, res) {
  seen.raw.push({ url: req.url, headers: req.headers });
  if (req.url === '/alice/graph-agents/HEAD/pyproject.toml') {
    res.writeHead(200);
    return res.end('name = "x"\ndeps = ["graphkit-extra", "numpy"]\r\n  "graphkit>=0.2",\n');
  }
  if (req.url === '/alice/graph-agents/HEAD/web/package.json') {
    res.writeHead(200);
    return res.end('{"dependencies": {"graphkit": "1"}}');
  }
  if (req.url === '/readme/alice') {
    res.writeHead(200);
    return res.end('<p align=center>\n![logo](x.png)\n[![CI](https://img.shields.io/x)](y)\n# Graph Agents\r\n\n' +
      '    indented code\nA badge line\nLast line\n');
  }
  res.writeHead(404);
  return res.end('no');
}

function listen(server) {
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(`http://127.0.0.1:${server.address().port}`)));
}

function environment(extra) {
  const env = { ...process.env, ...extra };
  for (const name of ['GITHUB_TOKEN', 'GH_TOKEN', 'FERRULE_GITHUB_MAX_BODY_BYTES']) if (!(name in extra)) delete env[name];
  return env;
}

async function screenAnswer(args, isError) {
  const result = await client.callTool({ name: 'screen_stargazers', arguments: args });
  assert.equal(result.content.length, 1);
  outputs.push(result.content[0].text);
  assert.equal(result.isError, isError, result.content[0].text);
  return result.content[0].text;
}

const screen = (args) => screenAnswer(args, false);
const screenFailure = (args) => screenAnswer(args, true);

before(async () => {
  assert.ok(serverPath, 'FERRULE_STDIO_SERVER must name the server executable');
  api = http.createServer(answerApi);
  raw = http.createServer(answerRaw);
  apiBase = await listen(api);
  rawBase = await listen(raw);
  workdir = fs.mkdtempSync(path.join(os.tmpdir(), 'ferrule-stars-'));
  const transport = new StdioClientTransport({
    command: serverPath, args: ['--github-api', apiBase, '--github-raw', rawBase, '--github-retry-wait-ms', '1'],
    env: environment({ GITHUB_TOKEN: token }), cwd: workdir, stderr: 'pipe',
  });
  transport.stderr?.on('data', (data) => outputs.push(String(data)));
  client = new Client({ name: 'stars-test', version: '1.0.0' });
  await client.connect(transport);
});

after(async () => {
  await client?.close();
  api?.close();
  raw?.close();
  if (workdir) fs.rmSync(workdir, { recursive: true, force: true });
});

// The scoring rules, written out here: ranks within the screen, equal values sharing their mean place.
function ranks(values) {
  if (values.length === 1) return [1];
  const order = values.map((value, index) => ({ value, index })).sort((a, b) => a.value - b.value || a.index - b.index);
  const out = new Array(values.length);
  for (let a = 0; a < order.length;) {
    let b = a;
    while (b + 1 < order.length && order[b + 1].value === order[a].value) b += 1;
    for (let i = a; i <= b; i += 1) out[order[i].index] = (a + b) / 2 / (values.length - 1);
    a = b + 1;
  }
  return out;
}

// Screening order is most recent stargazer first: the reverse of the listing.
const order = ['erin', 'dave', 'carol', 'bob', 'alice'];
const inputs = {
  // keyword score of the best on-domain repository: alice's graph-agents hits graph (name 3 + topic 3 +
  // description 2) and agents (name 3 + description 2); dave's agents-toolkit hits agents (3 + 2).
  relatedness: { erin: 0, dave: 5, carol: 0, bob: 0, alice: 13 },
  // ln(followers + stars of own repositories + 1); bob's and carol's follower counts are unknown.
  popularity: { erin: Math.log(3 + 7 + 1), dave: Math.log(12 + 30 + 1), carol: 0, bob: Math.log(2 + 1), alice: Math.log(250 + 123 + 1) },
  // own repositories + ln(1 + their sizes)
  effort: { erin: 2 + Math.log(32), dave: 1 + Math.log(51), carol: 0, bob: 1 + Math.log(100001), alice: 2 + Math.log(111) },
  // year * 372 + month * 31 + day of the last push
  recency: { erin: 2025 * 372 + 11 * 31 + 20, dave: 2025 * 372 + 3 * 31 + 4, carol: 0, bob: 2023 * 372 + 5 * 31 + 1,
    alice: 2026 * 372 + 2 * 31 + 1 },
};
const score = {};
for (const [axis, values] of Object.entries(inputs)) {
  const ranked = ranks(order.map((login) => values[login]));
  order.forEach((login, i) => { (score[login] ??= {})[axis] = Math.round(ranked[i] * 100); });
}
const scoreText = (login) => `[rel ${score[login].relatedness} pop ${score[login].popularity} eff ${score[login].effort} rec ${score[login].recency}]`;

const cohortLine = (label, count, key, description) =>
  `  ${label.padEnd(20)} ${String(count).padStart(3)}  ${`cohort:${key}`.padEnd(18)} ${description}\n`;
const drillLine = "\nDRILL: 'user:<login>' \u2192 portfolio \u00b7 'user:<login>/repo:<name>' \u2192 repo \u00b7 '\u2026/readme' \u2192 README gist \u00b7 'cohort:<name>' \u2192 full list\n";
const leadsNote = '(Leads are description+language signals \u2014 descriptions often overstate; drill to confirm.)\n';
const cohorts = '\nCOHORTS (drill \'cohort:<key>\' for the full list):\n' +
  cohortLine('Single-project devs', 2, 'single', 'one standout repo') +
  cohortLine('Casual devs', 1, 'casual', 'a few modest repos') +
  cohortLine('Dormant', 1, 'dormant', 'no recent public pushes') +
  cohortLine('Consumers / lurkers', 1, 'consumers', 'mostly forks / no original work') +
  '\n\u258dSingle-project devs (2):\n' +
  '  \u2022 dave \u2014 agents-toolkit 30\u2605 (Python) "Toolkit for database agents"\n' +
  "  \u2026" + "1 shown as leads above \u2014 drill 'cohort:single'\n";
const adopters = '\n\u2705 ADOPTERS \u2014 already depend on you (1):\n' +
  '  \u2022 alice \u00b7 250 followers \u2014 alice/graph-agents/pyproject.toml: "graphkit>=0.2",\n';

// The gathering's request estimate: derivation 2, listing 5 / 100 + 1, five people, four code searches, five
// follower lookups (the shortlist alice and erin, then dave, bob and carol by stars), two contributions lookups
// and two co-location checks of 6.
const requests = 2 + 1 + 5 + 4 + 5 + 2 + 12;

test('screen_stargazers is listed with its schema', async () => {
  const { tools } = await client.listTools();
  const tool = tools.find((each) => each.name === 'screen_stargazers');
  assert.ok(tool);
  assert.equal(tool.inputSchema.properties.refresh.default, false);
});

test('a repository screen gathers every page, enriches a shortlist and reports it exactly', async () => {
  const report = await screen({ repo: 'o/graphkit', keywords: 'Graph, agents ,' });
  assert.equal(report,
    `o/graphkit \u2014 5 stargazers \u00b7 ${requests} REST requests \u00b7 0 READMEs  [scale: Small \u2192 full detail]\n` +
    leadsNote +
    '(auto-stack from repo: Rust+Python)\n' +
    adopters +
    '\n\u2605 MOST RELEVANT \u2014 on-domain repo per dev (\u22652 keyword hits), ranked by `Nkw` then traction \u00b7 keys=[graph,agents] (1 devs):\n' +
    '  \u2022 2kw  alice/graph-agents 120\u2605 [Rust] active 2026-02-01 \u2014 "Graph engine for agents" \u00b7 matched: graph,agents \u00b7 250 followers \u00b7 contributes: big/engine, other/lib\n' +
    '  ~ weak 1-keyword matches (1): dave/agents-toolkit(agents)\n' +
    '\n\ud83c\udfc6 NOTABLE \u2014 biggest reach/traction (popularity lens):\n' +
    '  \u2022 alice \u00b7 250 followers \u2014 123\u2605 total \u00b7 top: graph-agents 120\u2605\n' +
    '\n\u2726 QUALITY \u2014 best-kept projects (maintained + topic-tagged + active):\n' +
    '  \u2022 alice \u2014 graph-agents 120\u2605 (Rust) active 2026-02-01 [graph]\n' +
    '  \u2022 dave \u2014 agents-toolkit 30\u2605 (Python) active 2025-03-04\n' +
    '\n\u2699 STACK MATCH \u2014 builds in your stack (Rust+Python), ranked by depth \u00b7 drill to confirm (1 devs):\n' +
    '  \u2022 erin \u2014 1 Rust + 1 Python (2 in-stack of 2 repos) \u00b7 none combine both \u00b7 3 followers\n' +
    cohorts + drillLine);
  const urls = seen.api.map((request) => request.url);
  assert.ok(urls.includes('/repos/o/graphkit/stargazers?per_page=100&page=2'), 'the second page is read through its link');
  for (const probe of ['/repos/alice/graph-agents/languages', '/repos/alice/pybind-graph/languages',
    '/repos/erin/ferro-py/languages', '/repos/erin/scripts/languages']) assert.ok(urls.includes(probe), probe);
  assert.ok(!urls.some((url) => url.startsWith('/users/O/')), 'the owner is not screened');
  for (const request of seen.api) assert.equal(request.headers.authorization, `Bearer ${token}`);
  assert.deepEqual(seen.raw.map((request) => request.url),
    ['/alice/graph-agents/HEAD/pyproject.toml'], 'the first manifest that declares the package ends the search for its owner');
  for (const request of seen.raw) assert.equal(request.headers.authorization, undefined);
});

test('a cached screen is re-ranked and focused without a request', async () => {
  const before = seen.api.length;
  const peers = await screen({ repo: 'o/graphkit', preset: 'PEERS', top: 5 });
  assert.ok(peers.endsWith(
    '\n\u25b6 PEERS (build in your stack, by effort) (top 5) \u2014 scores are 0\u2013100 percentile ranks *within this set*, so they\'re relative, not comparable across calls:\n' +
    `  \u2022 alice ${scoreText('alice')} \u00b7 250 followers \u2705adopter \u2699stack \u00b7 graph-agents 120\u2605 "Graph engine for agents"\n` +
    `  \u2022 erin ${scoreText('erin')} \u00b7 3 followers \u2699stack \u00b7 ferro-py 7\u2605 ""\n` +
    cohorts + drillLine), peers);
  assert.ok(!peers.includes('MOST RELEVANT') && !peers.includes('NOTABLE') && peers.includes(adopters));
  const byEffort = await screen({ repo: 'o/graphkit', rank_by: 'substance', top: 0 });
  assert.ok(byEffort.includes('\n\u25b6 SELECTION (top 0) \u2014 scores are 0\u2013100 percentile ranks *within this set*, so ' +
    `they're relative, not comparable across calls:\n  \u2022 bob ${scoreText('bob')} \u00b7 dotfiles 2\u2605 ""\n`), byEffort);
  const none = await screen({ repo: 'o/graphkit', adopters_only: true, min_keywords: 3 });
  assert.ok(none.includes('\n\u25b6 SELECTION \u2014 0 of 5 people passed the filter. Loosen it (lower min_keywords, earlier ' +
    'active_since, drop adopters_only/stack_only).\n  (matched filter: 0)\n'), none);
  const rust = await screen({ repo: 'o/graphkit', keywords: 'rust' });
  assert.ok(rust.includes('keys=[rust] (0 devs):\n  ~ weak 1-keyword matches (2): erin/ferro-py(rust), alice/graph-agents(rust)\n'), rust);
  assert.ok(rust.includes(adopters), 'enrichment of the gathering is kept');
  assert.equal(seen.api.length, before);
});

const drills = [
  ['cohort:single', 'Single-project devs (2) \u2014 one standout repo\n\n' +
    '  \u2022 alice \u2014 graph-agents 120\u2605 (Rust) "Graph engine for agents" [graph]\n' +
    '  \u2022 dave \u2014 agents-toolkit 30\u2605 (Python) "Toolkit for database agents"\n'],
  ['cohort:Dormant', "unknown cohort 'Dormant'. Try: established, single, prolific, casual, dormant, consumers"],
  ['cohort:', "unknown cohort ''. Try: established, single, prolific, casual, dormant, consumers"],
  ['user:ALICE', 'alice \u2014 Single-project devs \u00b7 2 original repos (0 forks) \u00b7 123\u2605 total \u00b7 active 2026-02-01\n' +
    '  languages: Python, Rust\n\n' +
    '  \u2022 graph-agents 120\u2605 (Rust) "Graph engine for agents" [graph]  (pushed 2026-02-01)\n' +
    '  \u2022 pybind-graph 3\u2605 (Python) ""  (pushed 2025-06-01)\n'],
  ['bob', 'bob \u2014 Dormant \u00b7 1 original repos (1 forks) \u00b7 2\u2605 total \u00b7 active 2023-05-01\n  languages: Shell\n\n' +
    '  \u2022 dotfiles 2\u2605 (Shell) ""  (pushed 2023-05-01)\n'],
  ['carol', 'carol \u2014 Consumers / lurkers \u00b7 0 original repos (0 forks) \u00b7 0\u2605 total \u00b7 active \n  languages: \u2014\n\n'],
  ['user:alice/repo:GRAPH-AGENTS', 'alice/graph-agents\n  120\u2605 \u00b7 4 forks \u00b7 Rust \u00b7 pushed 2026-02-01 \u00b7 created 2024-01-15\n' +
    '  topics: graph\n  Graph engine for agents\n\n' +
    "  (drill '\u2026/repo:graph-agents/readme' for the README headline \u2014 1 REST request)\n"],
  ['user:', "no such stargazer in this screen: ''"],
  ['user:nobody', "no such stargazer in this screen: 'nobody'"],
  ['user:alice/repo:', "alice has no repo '' in this screen"],
  ['user:alice/repo:/readme', "alice has no repo '' in this screen"],
  ['user:alice/repo:graph-agents/readme', 'README \u2014 alice/graph-agents\n\n# Graph Agents\n    indented code\nLast line'],
  ['user:erin/repo:ferro-py/readme', `README \u2014 erin/ferro-py\n\n${Array.from({ length: 25 }, (_, i) => `line ${i + 1}`).join('\n')}\n\u2026 (README truncated)`],
  ['user:dave/repo:agents-toolkit/readme', 'no README found'],
];

for (const [id, expected] of drills) {
  test(`drilling into ${id || 'nothing'} answers from the cached screen`, async () => {
    assert.equal(await screen({ repo: 'o/graphkit', element_id: id, refresh: true }), expected);
  });
}

test('a README is downloaded without the token, even from the API host', () => {
  const download = seen.api.find((request) => request.url === '/raw-readme/erin');
  assert.ok(download);
  assert.equal(download.headers.authorization, undefined);
  assert.ok(seen.raw.some((request) => request.url === '/readme/alice' && request.headers.authorization === undefined));
});

test('a drill-down without a cached screen says how to build it', async () => {
  assert.equal(await screenFailure({ repo: 'o/other', element_id: 'user:x' }),
    'No screen cached for o/other. Call screen_stargazers(repo="o/other") first (no element_id) to build it.');
  assert.equal(await screenFailure({ users: 'b,a', element_id: 'user:x' }),
    'No screen cached for users:a,b. Call screen_stargazers(users="a,b") first (no element_id) to build it.');
});

test('a list of logins is screened as given, capped, cached under its sorted key and encoded into addresses', async () => {
  const first = await screen({ users: ' zed , ,yan,  ', max_stargazers: 1 });
  assert.equal(first,
    'users:yan,zed \u2014 1 of 2 users \u00b7 2 REST requests \u00b7 0 READMEs  [scale: Small \u2192 full detail]\n' + leadsNote +
    '(partial: screened 1 most-recent of 2 stargazers (max_stargazers cap))\n' +
    '\nCOHORTS (drill \'cohort:<key>\' for the full list):\n' +
    cohortLine('Prolific builders', 1, 'prolific', 'many repos, low traction') +
    '\n\u258dProlific builders (1):\n  \u2022 zed \u2014 100+ repos \u00b7 Go \u00b7 active 2025-09-09 \u00b7 0\u2605 max\n' + drillLine);
  const before = seen.api.length;
  assert.equal(await screen({ users: 'yan,zed' }), first);
  assert.equal(seen.api.length, before, 'the same logins in another order share the cached screen');
  assert.equal(await screenFailure({ users: 'a b/../c,..' }),
    `No users screened: the repositories of all 2 could not be read (GitHub API error: ${apiBase}/users/a%20b%2F..%2Fc/repos?sort=pushed&per_page=100: status code 404)`);
  const urls = seen.api.slice(before).map((request) => request.url);
  assert.ok(urls.includes('/users/a%20b%2F..%2Fc/repos?sort=pushed&per_page=100'), urls.join('\n'));
  assert.ok(urls.includes('/users/%2E%2E/repos?sort=pushed&per_page=100'), urls.join('\n'));
});

const failures = [
  ['401', 'o/unauth', () => `GitHub API error: ${apiBase}/repos/o/unauth/stargazers?per_page=100: status code 401`],
  ['404', 'o/none', () => `GitHub API error: ${apiBase}/repos/o/none/stargazers?per_page=100: status code 404`],
  ['5xx after four attempts', 'o/down', () => `GitHub API error: ${apiBase}/repos/o/down/stargazers?per_page=100: status code 503`],
  ['403 rate limit', 'o/throttled', () => 'GitHub API rate limit exceeded. Set GITHUB_TOKEN or GH_TOKEN env var for higher limits.'],
  ['403 forbidden, with the token guidance', 'o/gated', () =>
    'GitHub API forbidden: {"message":"Resource not accessible"} (GitHub reports this endpoint requires ' +
    'x-accepted-github-permissions: contents=write \u2014 a fine-grained PAT must grant exactly those permissions, a classic ' +
    'token the matching scope)\n\nListing stargazers over the REST API needs a classic token with the `repo` scope, or a ' +
    'fine-grained PAT granting Contents: Read and write on o/gated \u2014 GitHub gates the public star list behind ' +
    '`contents=write`. To avoid widening the token, seed the screen with `users=` instead: `gh api repos/o/gated/stargazers ' +
    "--paginate --jq '.[].login'` produces the login list, and `users=` seeding needs no repo permission. The only loss is " +
    'the auto-derivation of keywords/stack from the seed repo \u2014 pass `keywords=`/`stack=` explicitly to replace it.'],
  ['an invalid name', '../x', () =>
    "Invalid repo name. The owner and the repository of 'org/repo' hold only ASCII letters, digits, '-', '_' and '.', do not begin with '-', and are not '.' or '..'."],
];

for (const [name, seed, expected] of failures) {
  test(`a failed stargazer listing answers ${name} and caches nothing`, async () => {
    assert.equal(await screenFailure({ repo: seed }), expected());
    const drill = await screenFailure({ repo: seed, element_id: 'cohort:single' });
    if (seed.startsWith('o/')) assert.ok(drill.startsWith(`No screen cached for ${seed}.`), drill);
    else assert.equal(drill, expected(), 'a refused name is refused before the cache is read');
  });
}

test('a malformed listing answers the reader message', async () => {
  assert.match(await screenFailure({ repo: 'o/bad' }), /^JSON parse error: .*parse error/);
});

test('a person whose repositories cannot be read is left out of the cohorts, and the header says so', async () => {
  const report = await screen({ users: 'zed,ghost' });
  assert.ok(report.startsWith('users:ghost,zed \u2014 1 of 2 users \u00b7 '), report);
  assert.ok(report.includes(`(partial: the repositories of 1 of 2 users could not be read, left out (GitHub API error: ${apiBase}/users/ghost/repos?sort=pushed&per_page=100: status code 404))\n`), report);
  assert.ok(!report.includes('ghost', report.indexOf('\n', report.indexOf('(partial:'))), report);
});

test('a rate limit on the first person gives an empty, partial screen', async () => {
  const report = await screen({ repo: 'o/limited' });
  assert.equal(report,
    'o/limited \u2014 0 of 2 stargazers \u00b7 7 REST requests \u00b7 0 READMEs  [scale: Small \u2192 full detail]\n' + leadsNote +
    '(partial: GitHub rate limit hit after 0 of 2 stargazers \u2014 retry later or set max_stargazers)\n' +
    '\n\u2705 ADOPTERS: none found \u2014 no screened stargazer\'s repo declares the package as a dependency.\n' +
    '\nCOHORTS (drill \'cohort:<key>\' for the full list):\n' + drillLine);
});

test('no output of any call, and nothing the server logged, holds the token', () => {
  assert.ok(outputs.length > 20);
  for (const output of outputs) assert.ok(!output.includes(token), output.slice(0, 200));
});
