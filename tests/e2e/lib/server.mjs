// Starts the server binary for browser tests: a fresh database on the test
// cluster, a temporary working folder with config.yaml and the project's
// templates, a free port. stop() ends the process and drops the database.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, symlinkSync, rmSync, mkdirSync, cpSync, readFileSync, appendFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import net from 'node:net';
import { randomBytes } from 'node:crypto';

const sourceDir = process.env.LV_SOURCE_DIR ?? resolve(import.meta.dirname, '../../..');

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the browser tests with scripts/test.sh`);
  return value;
}

// The keyword DSN of the test cluster as a map.
function parseDsn(dsn) {
  return Object.fromEntries(dsn.trim().split(/\s+/).map((kv) => kv.split('=', 2)));
}

function psql(adminDsn, sql) {
  execFileSync('psql', [adminDsn, '-v', 'ON_ERROR_STOP=1', '-q', '-c', sql], { stdio: 'pipe' });
}

function psqlOut(dsn, sql) {
  return execFileSync('psql', [dsn, '-v', 'ON_ERROR_STOP=1', '-q', '-A', '-t', '-c', sql],
    { stdio: ['ignore', 'pipe', 'pipe'], encoding: 'utf8' }).trim();
}

// A TCP port nobody listens on right now (on 127.0.0.1).
export async function freePort() {
  return new Promise((ok, fail) => {
    const srv = net.createServer();
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => ok(port));
    });
    srv.on('error', fail);
  });
}

async function waitForPort(port, child, deadlineMs = 20000) {
  const deadline = Date.now() + deadlineMs;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`server exited with ${child.exitCode}`);
    const open = await new Promise((ok) => {
      const sock = net.connect(port, '127.0.0.1', () => { sock.destroy(); ok(true); });
      sock.on('error', () => ok(false));
    });
    if (open) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`server did not listen on ${port} within ${deadlineMs} ms`);
}

// A second front-end theme for the theme switch: a copy of the shipped
// Tessel-2026 under `name`, its theme.json naming it, and its base.css
// ending in a marker rule (--theme-marker on :root holds the name), so a
// page shows which theme's stylesheet it was served.
function addThemeCopy(templatesDir, name) {
  const target = join(templatesDir, name);
  cpSync(join(templatesDir, 'Tessel-2026'), target, { recursive: true });
  const info = JSON.parse(readFileSync(join(target, 'theme.json'), 'utf8'));
  writeFileSync(join(target, 'theme.json'), `${JSON.stringify({
    ...info, name, display_name: `${name} 测试主题`, description: '浏览器测试用的主题副本',
  }, null, 2)}\n`);
  appendFileSync(join(target, 'static/css/base.css'), `\n:root { --theme-marker: "${name}"; }\n`);
}

// Options: settings (site settings stored before start-up), themeCopy
// (the name of a second theme; the working folder then gets its own copy
// of the project's templates holding it, instead of a link to them) and
// serverConfig (keys of config.yaml's server section to add or replace,
// e.g. { trusted_proxies: ['127.0.0.1'], cookie_secure: true }; values are
// written as JSON, which YAML reads as they are).
// adminDsn (another cluster's superuser DSN, for tests that restart their
// database) and databaseConfig (keys of config.yaml's database section,
// e.g. { pool_size: 30 }) are optional too.
export async function startServer({ settings = {}, themeCopy = '', serverConfig = {},
  adminDsn = required('LV_TEST_PG'), databaseConfig = {} } = {}) {
  const binary = required('LV_BINARY');
  const dsn = parseDsn(adminDsn);
  const dbname = `lv_e2e_${randomBytes(6).toString('hex')}`;
  psql(adminDsn, `CREATE DATABASE ${dbname} TEMPLATE template0 ENCODING 'UTF8'`);
  const dbDsn = adminDsn.replace(/dbname=\S+/, `dbname=${dbname}`);
  for (const [key, value] of Object.entries(settings)) {
    // Site settings known before start-up (the table is created by the
    // server's migration, so create it here the same way first).
    psql(dbDsn, 'CREATE TABLE IF NOT EXISTS site_settings (key varchar(100) PRIMARY KEY, value text NOT NULL)');
    psql(dbDsn, `INSERT INTO site_settings (key, value) VALUES ('${key}', '${value.replaceAll("'", "''")}')`);
  }

  const port = await freePort();
  const dir = mkdtempSync(join(tmpdir(), 'lv-e2e-'));
  if (themeCopy) {
    cpSync(join(sourceDir, 'templates'), join(dir, 'templates'), { recursive: true });
    addThemeCopy(join(dir, 'templates'), themeCopy);
  } else {
    symlinkSync(join(sourceDir, 'templates'), join(dir, 'templates'));
  }
  mkdirSync(join(dir, 'storage/uploads/avatars'), { recursive: true });
  mkdirSync(join(dir, 'storage/uploads/posts'), { recursive: true });
  // Metrics off: several test servers may run at once, and the metrics
  // address is fixed by default. Debug mode: the tests speak plain HTTP, so
  // no cookie may be Secure (release and test mode mark the CSRF cookie so,
  // which the request context of Playwright 1.61 then drops on http://).
  const serverSection = { port: String(port), mode: 'debug', cookie_secure: false,
    timezone: 'Asia/Shanghai', metrics_listen: '', ...serverConfig };
  writeFileSync(join(dir, 'config.yaml'), `
server:
${Object.entries(serverSection).map(([k, v]) => `  ${k}: ${JSON.stringify(v)}`).join('\n')}
database:
  host: "${dsn.host}"
  port: "${dsn.port}"
  user: "${dsn.user}"
  password: "unused"
  dbname: "${dbname}"
  sslmode: "disable"
${Object.entries(databaseConfig).map(([k, v]) => `  ${k}: ${JSON.stringify(v)}`).join('\n')}
session:
  idle_timeout: 60
  remember_timeout: 1440
  cleanup_interval: 60
redis:
  enabled: false
bcrypt:
  cost: 4
roles:
  levels: { user: 1, moderator: 2, admin: 3, owner: 4 }
  names: { user: "用户", moderator: "版主", admin: "管理员", owner: "站长" }
audit:
  enabled: false
`);
  const env = Object.fromEntries(Object.entries(process.env)
    .filter(([k]) => !/^(SERVER|DATABASE|REDIS|SESSION)_/.test(k)));
  const child = spawn(resolve(sourceDir, binary), [], { cwd: dir, env, stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  child.stdout.on('data', () => {});
  try {
    await waitForPort(port, child);
  } catch (err) {
    child.kill('SIGKILL');
    throw new Error(`${err.message}\n${stderr}`);
  }

  return {
    url: `http://127.0.0.1:${port}`,
    port,
    // The working folder (config.yaml, templates/, storage/uploads/).
    dir,
    log: () => stderr,
    // Runs SQL on the server's database (test set-up such as roles and
    // experience); returns psql's unaligned output.
    sql: (statement) => psqlOut(dbDsn, statement),
    async stop() {
      child.kill('SIGTERM');
      await new Promise((r) => { if (child.exitCode !== null) r(); else child.on('exit', r); });
      rmSync(dir, { recursive: true, force: true });
      try { psql(adminDsn, `DROP DATABASE IF EXISTS ${dbname} WITH (FORCE)`); } catch { /* the cluster is thrown away */ }
    },
  };
}
