// The real server under the two ways a database pool runs dry: every
// connection waiting on one member's row when PostgreSQL restarts, and one
// member's favourite toggled by many connections at once while a visitor
// reads. No browser: plain HTTP, as a load would come.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { join, resolve } from 'node:path';
import { startServer } from './lib/server.mjs';
import { PASSWORD, uniqueEmail } from './lib/helpers.mjs';

const sourceDir = process.env.LV_SOURCE_DIR ?? resolve(import.meta.dirname, '../..');
const CLUSTER = 'outage';

function pgScript(...args) {
  return execFileSync('bash', [join(sourceDir, 'scripts/pg.sh'), ...args],
    { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

// The Set-Cookie lines of an answer. Node 18's fetch joins them with ", "
// (it has no getSetCookie): a new cookie starts where a comma is followed
// by "name=".
function setCookieLines(headers) {
  const joined = headers.get('set-cookie');
  return joined ? joined.split(/,(?=\s*[^;,=\s]+=)/).map((line) => line.trim()) : [];
}

// A member's or a visitor's cookies and CSRF token, over fetch.
class Client {
  constructor(url) { this.url = url; this.cookies = new Map(); }

  async request(method, path, data) {
    const headers = { Cookie: [...this.cookies].map(([k, v]) => `${k}=${v}`).join('; ') };
    if (this.cookies.has('qrn_csrf')) headers['X-CSRF-Token'] = this.cookies.get('qrn_csrf');
    if (data !== undefined) headers['Content-Type'] = 'application/json';
    const res = await fetch(`${this.url}${path}`, {
      method, headers, body: data === undefined ? undefined : JSON.stringify(data), redirect: 'manual',
    });
    for (const line of setCookieLines(res.headers)) {
      const [pair] = line.split(';');
      const at = pair.indexOf('=');
      this.cookies.set(pair.slice(0, at), pair.slice(at + 1));
    }
    const text = await res.text();
    let body = null;
    try { body = JSON.parse(text); } catch { /* a page */ }
    return { status: res.status, body };
  }

  async register(email) {
    await this.request('GET', '/auth/login');  // the CSRF cookie
    const out = await this.request('POST', '/api/auth/register',
      { email, password: PASSWORD, confirm_password: PASSWORD });
    assert.equal(out.status, 200, JSON.stringify(out.body));
    return out.body.data;
  }
}

let server;
let postId;
let reader;
let fan;
let fanId;

before(async () => {
  pgScript('start', CLUSTER, '--fast', '--trust');
  const port = /PGPORT=(\d+)/.exec(pgScript('env', CLUSTER))[1];
  server = await startServer({
    adminDsn: `host=127.0.0.1 port=${port} user=postgres dbname=postgres sslmode=disable`,
    databaseConfig: { pool_size: 30, pool_wait_seconds: 5 },
    serverConfig: { threads: 96 },
  });
  const author = new Client(server.url);
  const authorId = (await author.register(uniqueEmail('author'))).id;
  server.sql(`UPDATE users SET exp = 300 WHERE id = ${authorId}`);
  const created = await author.request('POST', '/api/studio/posts',
    { title: `连接池测试 ${Date.now()}`, body: '一篇被很多人同时收藏的文章。' });
  assert.equal(created.status, 200, JSON.stringify(created.body));
  postId = created.body.data.id;

  fan = new Client(server.url);
  fanId = (await fan.register(uniqueEmail('fan'))).id;
  reader = new Client(server.url);
});

after(async () => {
  await server?.stop();
  try { pgScript('stop', CLUSTER); } catch { /* already down */ }
});

// Reads the post as a visitor for `ms`; each answer's status and time.
async function readFor(ms) {
  const answers = [];
  const until = Date.now() + ms;
  while (Date.now() < until) {
    const started = Date.now();
    const res = await reader.request('GET', `/api/posts/${postId}`);
    answers.push({ status: res.status, ms: Date.now() - started, message: res.body?.message });
  }
  return answers;
}

test('one member toggling a favourite on many connections does not stall a reader', async () => {
  let storming = true;
  const storm = Array.from({ length: 45 }, async () => {
    while (storming) await fan.request('POST', `/api/posts/${postId}/favorite`);
  });
  await new Promise((r) => setTimeout(r, 500));
  const answers = await readFor(4000);
  storming = false;
  await Promise.all(storm);

  assert.ok(answers.length > 10, `only ${answers.length} answers in 4 s`);
  const slowest = Math.max(...answers.map((a) => a.ms));
  const failed = answers.filter((a) => a.status !== 200);
  assert.deepEqual(failed, [], 'every read answered');
  assert.ok(slowest < 1500, `slowest read took ${slowest} ms`);
});

test('a full pool recovers from a database restart within seconds', async () => {
  // Every pooled connection waits on the fan's row, locked from outside.
  server.sql(`UPDATE users SET energy = 100000 WHERE id = ${fanId}`);
  const port = /PGPORT=(\d+)/.exec(pgScript('env', CLUSTER))[1];
  const holder = spawn('psql', [`host=127.0.0.1 port=${port} user=postgres dbname=${server.sql('SELECT current_database()')}`],
    { stdio: ['pipe', 'ignore', 'ignore'] });
  holder.stdin.write(`BEGIN; SELECT 1 FROM users WHERE id = ${fanId} FOR UPDATE;\n`);
  await new Promise((r) => setTimeout(r, 300));
  const tips = Array.from({ length: 40 }, () =>
    fan.request('POST', '/api/energy/energize', { post_id: postId, amount: 10 }).catch(() => null));
  const busy = () => Number(server.sql(
    `SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND wait_event_type = 'Lock'`));
  const deadline = Date.now() + 10000;
  while (busy() < 29 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
  assert.ok(busy() >= 29, `only ${busy()} connections wait on the lock`);

  pgScript('stop', CLUSTER);
  holder.kill();
  await Promise.all(tips);
  pgScript('start', CLUSTER, '--fast', '--trust', '--port', port);
  const back = Date.now();

  // Pages and the API answer again within ten seconds, and stay up.
  let recovered = 0;
  while (Date.now() - back < 10000) {
    const res = await reader.request('GET', `/api/posts/${postId}`);
    if (res.status === 200) { recovered = Date.now() - back; break; }
    await new Promise((r) => setTimeout(r, 200));
  }
  assert.ok(recovered > 0, `still unavailable 10 s after the restart\n${server.log().slice(-2000)}`);
  const after = await readFor(2000);
  assert.deepEqual(after.filter((a) => a.status !== 200), [], 'every read after the recovery answered');
  const home = await reader.request('GET', '/');
  assert.equal(home.status, 200);
});
