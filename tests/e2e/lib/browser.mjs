// Debian's Chromium, headless, driven by playwright-core (never a downloaded
// browser). Every page records console errors, uncaught exceptions and CSP
// violations; a test calls expectClean(page) to fail on any of them.
import { chromium } from 'playwright-core';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import assert from 'node:assert/strict';

const ARGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

export async function launch() {
  const profile = mkdtempSync(join(tmpdir(), 'lv-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.LV_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: ARGS,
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
