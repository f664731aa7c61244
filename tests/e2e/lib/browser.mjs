// Debian's Chromium, headless, driven by playwright-core (never a downloaded
// browser). Every page records console errors, uncaught exceptions and CSP
// violations; a test calls expectClean(page) to fail on any of them, and
// expectAccessible(page) after each page it opens to run axe-core on it.
import { chromium } from 'playwright-core';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import assert from 'node:assert/strict';

const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
// What fails a test; minor and moderate findings are left to review.
const AXE_FAILING_IMPACTS = new Set(['serious', 'critical']);

const ARGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

// ignoreHTTPSErrors: accept any certificate (a test's self-signed one).
export async function launch({ ignoreHTTPSErrors = false } = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'lv-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.LV_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: ARGS,
    ignoreHTTPSErrors,
    viewport: { width: 1280, height: 800 },
    locale: 'zh-CN',
  });
  return {
    context,
    async newPage() {
      const page = await context.newPage();
      page.problems = [];
      page.on('console', (msg) => {
        if (msg.type() !== 'error') return;
        // Chromium asks for /favicon.ico by itself when a document (a plain
        // file) names no icon; the theme's pages name theirs inline.
        if (msg.location()?.url?.endsWith('/favicon.ico')) return;
        page.problems.push(`console: ${msg.text()} ${msg.location()?.url ?? ''}`);
      });
      page.on('pageerror', (err) => page.problems.push(`exception: ${err.message}`));
      await page.addInitScript(() => {
        document.addEventListener('securitypolicyviolation', (e) => {
          console.error(`CSP violation: ${e.violatedDirective} ${e.blockedURI}`);
        });
      });
      return page;
    },
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

export function expectClean(page) {
  assert.deepEqual(page.problems, [], `page had problems:\n${page.problems.join('\n')}`);
}

// Runs axe-core on the page as it stands and fails on every serious or
// critical violation, naming the rule, its impact and the elements.
// The library goes in through the DevTools protocol, which the page's CSP
// does not govern, so the check adds no CSP report of its own.
export async function expectAccessible(page) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(AXE_SOURCE);
  const violations = await page.evaluate(async () => {
    const results = await window.axe.run(document, { resultTypes: ['violations'] });
    return results.violations.map((v) => ({
      id: v.id, impact: v.impact, help: v.help,
      targets: v.nodes.map((n) => n.target.join(' >>> ')),
    }));
  });
  const failing = violations.filter((v) => AXE_FAILING_IMPACTS.has(v.impact));
  if (failing.length === 0) return;
  const report = failing.map((v) =>
    `${v.id} (${v.impact}): ${v.help}\n${v.targets.map((t) => `    ${t}`).join('\n')}`);
  assert.fail(`accessibility violations on ${page.url()}:\n${report.join('\n')}`);
}
