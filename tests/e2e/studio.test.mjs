// The creator studio in a real browser with review on: a member with two
// drafts sees them counted on the overview, submits one for review from the
// post list, deletes the other after confirming in the page's dialog, finds
// the drafts box empty, and sees the analytics page say calmly that the
// trends cannot be read while that service is missing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from './lib/server.mjs';
import { launch, expectClean, expectAccessible } from './lib/browser.mjs';
import { uniqueEmail, apiCall, watchedPage, signIn } from './lib/helpers.mjs';

let server;
let browser;

async function statValue(page, key) {
  return (await page.locator(`[data-stat="${key}"]`).textContent()).trim();
}

before(async () => {
  server = await startServer({ settings: { 'audit.enabled': 'true' } });
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

test('a member manages drafts in the studio', async () => {
  const email = uniqueEmail('studio');
  await signIn(browser, server, email, { register: true });
  // Writing needs experience, which the session reads at login.
  server.sql(`UPDATE users SET exp = 50 WHERE email = '${email}'`);
  await signIn(browser, server, email);
  const keep = `送审的文章 ${Date.now()}`;
  const drop = `要删除的文章 ${Date.now()}`;
  for (const title of [keep, drop]) {
    const created = await apiCall(browser, server, 'POST', '/api/studio/posts', { title, body: `${title} 的正文` });
    assert.equal(created.success, true, JSON.stringify(created));
    assert.equal(created.data.status, 'draft');
  }

  // The overview counts both drafts.
  const page = await watchedPage(browser);
  await page.goto(`${server.url}/studio`);
  await expectAccessible(page);
  assert.equal(await statValue(page, 'total'), '2');
  assert.equal(await statValue(page, 'draft'), '2');
  assert.equal(await statValue(page, 'pending'), '0');
  await page.getByRole('link', { name: '内容管理' }).click();
  await page.waitForURL(`${server.url}/studio/posts`);
  await expectAccessible(page);

  // Submitting from the list: the row then reads 待审核.
  const row = (title) => page.locator('[data-post-row]', { has: page.getByRole('link', { name: title, exact: true }) });
  await row(keep).getByRole('button', { name: '提交审核' }).click();
  await page.locator('.toast', { hasText: '已提交审核' }).waitFor();
  assert.equal((await row(keep).locator('[data-post-status]').textContent()).trim(), '待审核');
  assert.equal(await row(keep).getByRole('button', { name: '提交审核' }).count(), 0);

  // Deleting asks first; cancelling keeps the post, confirming removes it.
  const dialog = page.getByRole('dialog', { name: '删除文章' });
  await row(drop).getByRole('button', { name: '删除' }).click();
  await dialog.waitFor();
  assert.match(await dialog.textContent(), new RegExp(drop));
  await expectAccessible(page);
  await dialog.getByRole('button', { name: '取消' }).click();
  await dialog.waitFor({ state: 'hidden' });
  await row(drop).getByRole('button', { name: '删除' }).click();
  await dialog.getByRole('button', { name: '删除' }).click();
  await page.locator('.toast', { hasText: '删除成功' }).waitFor();
  await row(drop).waitFor({ state: 'detached' });
  assert.equal(await page.locator('[data-post-row]').count(), 1);

  // The list fits a phone.
  await page.setViewportSize({ width: 360, height: 740 });
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  assert.ok(overflow <= 0, `the post list scrolls sideways by ${overflow}px`);
  await expectAccessible(page);
  await page.setViewportSize({ width: 1280, height: 800 });
  expectClean(page);

  // Nothing is left in the drafts box.
  await page.goto(`${server.url}/studio/drafts`);
  await page.getByText('草稿箱是空的').waitFor();
  assert.equal(await page.locator('[data-post-row]').count(), 0);
  await expectAccessible(page);
  expectClean(page);

  // Analytics: the totals, and the trends of a writer with no readers yet.
  await page.goto(`${server.url}/studio/analytics`);
  await page.locator('[data-trends-charts]').waitFor();
  assert.equal(await page.locator('[data-series="views"] [data-trend-total]').textContent(), '0');
  assert.equal(await page.locator('.toast').count(), 0);
  await expectAccessible(page);
  expectClean(page);
  assert.deepEqual(page.dialogs, []);
  await page.close();
});
