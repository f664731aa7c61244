// The site behind the nginx front shipped in deploy/nginx/lumenvale.conf:
// TLS and HTTP/2 in nginx, the session cookie marked Secure, the client's
// address taken from X-Forwarded-For only as far as nginx vouches for it,
// and the static files and uploads answered by nginx itself.
//
// nginx runs from a copy of the shipped file with only its places changed
// (ports, certificate, the server's port, the folders, the logs), wrapped in
// a minimal nginx.conf in a temporary folder, as the current user.
//
// The browser talks to nginx over IPv6 loopback ([::1]) while nginx reaches
// the server from 127.0.0.1, the one trusted proxy (as in production, where
// nginx shares the server's machine). Were the client 127.0.0.1 as well, it
// would itself count as a trusted proxy, and the server would rightly read
// past it to whatever it put into the header.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir, userInfo } from 'node:os';
import { join, resolve } from 'node:path';
import net from 'node:net';
import { startServer, freePort } from './lib/server.mjs';
import { launch, expectClean } from './lib/browser.mjs';
import { PASSWORD, uniqueEmail, signIn, submitLogin } from './lib/helpers.mjs';

const sourceDir = process.env.LV_SOURCE_DIR ?? resolve(import.meta.dirname, '../..');
const SITE_CONF = join(sourceDir, 'deploy/nginx/lumenvale.conf');

let server;
let browser;
let nginx;
let work;
let front; // https://[::1]:<port>, nginx's TLS side

// Replaces `pattern` in the site file; a pattern that no longer matches
// means the shipped file changed shape, and the test must follow it.
function rewrite(text, pattern, replacement) {
  assert.ok(text.search(pattern) !== -1, `${SITE_CONF} has no ${pattern}`);
  return text.replace(pattern, replacement);
}

function siteConfig(httpPort, httpsPort) {
  let conf = readFileSync(SITE_CONF, 'utf8');
  conf = rewrite(conf, /listen 80;/, `listen 127.0.0.1:${httpPort};`);
  conf = rewrite(conf, /listen \[::\]:80;/, `listen [::1]:${httpPort};`);
  conf = rewrite(conf, /listen 443 ssl( http2)?;/, `listen 127.0.0.1:${httpsPort} ssl$1;`);
  conf = rewrite(conf, /listen \[::\]:443 ssl( http2)?;/, `listen [::1]:${httpsPort} ssl$1;`);
  conf = rewrite(conf, /ssl_certificate\s+\S+;/, `ssl_certificate ${work}/cert.pem;`);
  conf = rewrite(conf, /ssl_certificate_key\s+\S+;/, `ssl_certificate_key ${work}/key.pem;`);
  conf = rewrite(conf, /server 127\.0\.0\.1:8080;/, `server 127.0.0.1:${server.port};`);
  conf = rewrite(conf, /\/opt\/lumenvale\/templates\//g, `${sourceDir}/templates/`);
  conf = rewrite(conf, /\/opt\/lumenvale\/storage\//g, `${server.dir}/storage/`);
  conf = rewrite(conf, /(access_log|error_log)\s+\/var\/log\/nginx\/([^\s;]+)/g, `$1 ${work}/$2`);
  return conf;
}

async function listening(host, port, child, deadlineMs = 10000) {
  const deadline = Date.now() + deadlineMs;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`nginx exited with ${child.exitCode}`);
    const open = await new Promise((ok) => {
      const sock = net.connect(port, host, () => { sock.destroy(); ok(true); });
      sock.on('error', () => ok(false));
    });
    if (open) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`nginx did not listen on ${host}:${port}`);
}

async function startNginx() {
  const [httpPort, httpsPort] = [await freePort(), await freePort()];
  const temp = ['client_body', 'proxy', 'fastcgi', 'uwsgi', 'scgi'];
  for (const name of temp) mkdirSync(join(work, name));
  writeFileSync(join(work, 'nginx.conf'), `
daemon off;
${process.getuid() === 0 ? `user ${userInfo().username};` : ''}
worker_processes 1;
pid ${work}/nginx.pid;
error_log ${work}/error.log;
events { worker_connections 256; }
http {
  include /etc/nginx/mime.types;
  default_type application/octet-stream;
  access_log ${work}/access.log;
${temp.map((name) => `  ${name}_temp_path ${work}/${name};`).join('\n')}
${siteConfig(httpPort, httpsPort)}
}
`);
  const child = spawn('nginx', ['-p', work, '-c', join(work, 'nginx.conf'), '-e', join(work, 'error.log')],
    { stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  try {
    await listening('::1', httpsPort, child);
  } catch (err) {
    child.kill('SIGKILL');
    let log = '';
    try { log = readFileSync(join(work, 'error.log'), 'utf8'); } catch { /* none written */ }
    throw new Error(`${err.message}\n${stderr}\n${log}`);
  }
  return { child, httpsPort };
}

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'lv-nginx-'));
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-subj', '/CN=localhost',
    '-days', '1', '-keyout', join(work, 'key.pem'), '-out', join(work, 'cert.pem')], { stdio: 'pipe' });
  server = await startServer({
    serverConfig: { trusted_proxies: ['127.0.0.1'], cookie_secure: true },
  });
  nginx = await startNginx();
  front = `https://[::1]:${nginx.httpsPort}`;
  browser = await launch({ ignoreHTTPSErrors: true });
});

after(async () => {
  await browser?.close();
  if (nginx && nginx.child.exitCode === null) {
    nginx.child.kill('SIGTERM');
    await new Promise((r) => nginx.child.on('exit', r));
  }
  await server?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

const lastLoginIP = (email) => server.sql(`SELECT last_login_ip FROM users WHERE email = '${email}'`);

test('a member signs in over HTTPS through nginx; the server records the address nginx saw', async () => {
  const site = { url: front };
  const email = uniqueEmail('deploy');
  await signIn(browser, site, email, { register: true });
  await browser.context.clearCookies();

  const page = await browser.newPage();
  await page.goto(`${front}/auth/login`);
  await submitLogin(page, email);
  await page.waitForURL((url) => url.pathname !== '/auth/login');
  assert.equal(await page.evaluate(() => performance.getEntriesByType('navigation')[0].nextHopProtocol),
    'h2', 'nginx speaks HTTP/2');

  const sid = (await browser.context.cookies(front)).find((c) => c.name === 'qrn_sid');
  assert.ok(sid?.value, 'the login set the session cookie');
  assert.equal(sid.secure, true, 'server.cookie_secure marks the session cookie Secure');

  assert.equal(lastLoginIP(email), '::1', 'the address nginx appended to X-Forwarded-For');

  // A client that writes its own X-Forwarded-For only adds to the left of
  // what nginx appends; the server reads from the right.
  server.sql(`UPDATE users SET last_login_ip = '' WHERE email = '${email}'`);
  const csrf = (await browser.context.cookies(front)).find((c) => c.name === 'qrn_csrf').value;
  const res = await browser.context.request.post(`${front}/api/auth/login`, {
    headers: { 'X-CSRF-Token': csrf, 'X-Forwarded-For': '203.0.113.9' },
    data: { email, password: PASSWORD },
  });
  assert.equal((await res.json()).success, true);
  assert.equal(lastLoginIP(email), '::1', 'a spoofed X-Forwarded-For is not believed');

  expectClean(page);
  await page.close();
});

test('nginx answers versioned assets and uploads itself, with their cache and safety headers', async () => {
  const page = await browser.newPage();
  const answer = await page.goto(`${front}/auth/login`);
  assert.doesNotMatch(answer.headers()['cache-control'] ?? '', /immutable/, 'pages are not cached');
  // The page loaded its modules and styles through nginx without a complaint.
  expectClean(page);

  const asset = (await page.content()).match(/\/shared\/static\/js\/app\.js\?v=[^"'\s]+/)?.[0];
  assert.ok(asset, 'the page names app.js with its version');
  const res = await browser.context.request.get(`${front}${asset}`);
  assert.equal(res.status(), 200);
  // The server sends no Cache-Control on files: this one is nginx's.
  assert.equal(res.headers()['cache-control'], 'public, max-age=2592000, immutable');
  assert.equal(await res.text(), readFileSync(join(sourceDir, 'templates/shared/static/js/app.js'), 'utf8'));

  // A member's file never runs, even opened directly.
  writeFileSync(join(server.dir, 'storage/uploads/posts/probe.svg'),
    '<svg xmlns="http://www.w3.org/2000/svg"><script>alert(1)</script></svg>');
  const upload = await browser.context.request.get(`${front}/uploads/posts/probe.svg`);
  assert.equal(upload.status(), 200);
  assert.equal(upload.headers()['content-security-policy'], "default-src 'none'; sandbox");
  assert.equal(upload.headers()['x-content-type-options'], 'nosniff');
  assert.equal(upload.headers()['cache-control'], 'public, max-age=86400');
  await page.close();
});
