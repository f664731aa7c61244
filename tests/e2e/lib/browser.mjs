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

// ignoreHTTPSErrors: accept any certificate (a test's self-signed one);
// javaScriptEnabled: false for a browser that runs no page script.
export async function launch({ ignoreHTTPSErrors = false, javaScriptEnabled = true } = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'lv-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.LV_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: ARGS,
    ignoreHTTPSErrors,
    javaScriptEnabled,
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

// Markup rules of HTML and ARIA that validators check on the whole
// document, hidden parts too (closed dialogs, panels a script opens later),
// where axe only looks at what is shown. One finding per element.
function markupProblems() {
  const out = [];
  const show = (el) => el.outerHTML.slice(0, 160);
  // HTML's date and time strings allow at most three digits of a second.
  for (const el of document.querySelectorAll('time[datetime], del[datetime], ins[datetime]')) {
    if (/:\d\d\.\d{4,}/.test(el.getAttribute('datetime'))) out.push(`datetime with more than milliseconds: ${show(el)}`);
  }
  for (const el of document.querySelectorAll('img')) {
    if (!el.getAttribute('src')) out.push(`img without a picture: ${show(el)}`);
  }
  // An icon's URL holds only URL code points and whole percent escapes.
  for (const el of document.querySelectorAll('link[rel~="icon"]')) {
    const href = el.getAttribute('href') ?? '';
    if (!/^(?:[A-Za-z0-9!$&'()*+,\-./:;=?@_~#]|%[0-9A-Fa-f]{2})+$/.test(href)) out.push(`icon URL not encoded: ${show(el)}`);
  }
  // aria-label names a role; elements with none (or a generic one) may not carry it.
  const unnamed = new Set(['div', 'span', 'p', 'b', 'i', 'u', 's', 'q', 'em', 'strong', 'small', 'code',
    'pre', 'del', 'ins', 'sub', 'sup', 'mark', 'abbr', 'cite', 'kbd', 'samp', 'var', 'dfn', 'bdi', 'bdo',
    'data', 'time', 'label', 'legend', 'caption', 'figcaption', 'br', 'wbr']);
  const unnamedRoles = new Set(['generic', 'none', 'presentation', 'paragraph', 'caption', 'code',
    'deletion', 'insertion', 'emphasis', 'strong', 'subscript', 'superscript']);
  for (const el of document.querySelectorAll('[aria-label]')) {
    const role = (el.getAttribute('role') ?? '').trim().split(/\s+/)[0];
    const tag = el.localName;
    const roleless = role ? unnamedRoles.has(role)
      : unnamed.has(tag) || (tag === 'a' && !el.hasAttribute('href'));
    if (roleless) out.push(`aria-label without a role: ${show(el)}`);
  }
  return out;
}

// Runs axe-core on the page as it stands and fails on every serious or
// critical violation, naming the rule, its impact and the elements; the
// markup rules above fail it too.
// The library goes in through the DevTools protocol, which the page's CSP
// does not govern, so the check adds no CSP report of its own.
export async function expectAccessible(page) {
  const markup = await page.evaluate(markupProblems);
  assert.deepEqual(markup, [], `markup faults on ${page.url()}:\n${markup.join('\n')}`);
  // Colours are measured as painted: an element fading in (a toast) would
  // fail the contrast rule, so finite animations end first.
  await page.evaluate(() => Promise.all(document.getAnimations()
    .filter((a) => a.effect?.getComputedTiming().endTime !== Infinity)
    .map((a) => a.finished.catch(() => {}))));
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

// axe needs script, so a page of a browser that runs none is checked as a
// snapshot: its markup without scripts and with its noscript parts shown,
// served at the page's own address to `scripted`, a browser from launch()
// that runs script, and checked there as expectAccessible does.
export async function expectAccessibleWithoutScript(page, scripted) {
  const markup = await page.evaluate(markupProblems);
  assert.deepEqual(markup, [], `markup faults on ${page.url()}:\n${markup.join('\n')}`);
  const html = (await page.content())
    .replace(/<script\b[^>]*>[\s\S]*?<\/script>/gi, '')
    .replace(/<\/?noscript>/gi, '');
  const url = page.url();
  const probe = await scripted.newPage();
  try {
    await probe.route(url, (route) =>
      route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: html }));
    await probe.goto(url);
    await expectAccessible(probe);
  } finally {
    await probe.close();
  }
}
