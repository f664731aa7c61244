// Posts in a real browser with review on: a member writes a post with a tag
// and a category in the Markdown editor and presses "发布" (saved, then
// submitted for review); an admin approves it on the back-office list; a
// visitor finds it on the home page and reads the rendered body. A second
// post whose body carries script runs none of it while its text shows.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from './lib/server.mjs';
import { launch, expectClean, expectAccessible } from './lib/browser.mjs';
import { uniqueEmail, apiCall, watchedPage, signIn, submitLogin } from './lib/helpers.mjs';

let server;
let browser;

after(async () => {
  await browser?.close();
  await server?.stop();
});

const member = { email: uniqueEmail('writer') };
const admin = { email: uniqueEmail('staff') };

before(async () => {
  server = await startServer({ settings: { 'audit.enabled': 'true' } });
  browser = await launch();
  member.name = (await signIn(browser, server, member.email, { register: true })).username;
  admin.name = (await signIn(browser, server, admin.email, { register: true })).username;
  // Writing needs experience; the back office needs the admin role. Both
  // are read at login, which follows.
  server.sql(`UPDATE users SET exp = 50 WHERE email = '${member.email}'`);
  server.sql(`UPDATE users SET role = 'admin' WHERE email = '${admin.email}'`);
  await signIn(browser, server, admin.email);
  const created = await apiCall(browser, server, 'POST', '/api/admin/categories', { name: '前端开发', slug: 'frontend', sort: 0 });
  assert.equal(created.success, true, JSON.stringify(created));
});

test('a member writes and publishes, an admin approves, a visitor reads', async () => {
  const title = `用 Markdown 写的第一篇文章 ${Date.now()}`;

  // The member signs in on the login page; the header then shows the name.
  await browser.context.clearCookies();
  const page = await watchedPage(browser);
  await page.goto(`${server.url}/auth/login?redirect=%2F`);
  await submitLogin(page, member.email);
  await page.waitForURL(`${server.url}/`);
  await page.locator('.nav-user__name', { hasText: member.name }).waitFor();
  await expectAccessible(page);
  await page.getByRole('link', { name: '开始写作' }).click();

  // The editor: title, Markdown body in EasyMDE, tag, category.
  await page.waitForURL(`${server.url}/studio/write`);
  await page.locator('.EasyMDEContainer .CodeMirror').waitFor();
  await page.getByRole('textbox', { name: '标题' }).fill(title);
  await page.locator('.EasyMDEContainer .CodeMirror').click();
  await page.keyboard.type('## 小节标题\n\n这是**加粗**的正文。\n');
  await page.getByLabel('标签').fill('e2e-tag');
  await page.getByLabel('分类').selectOption({ label: '前端开发' });
  await expectAccessible(page);
  await page.getByRole('button', { name: '发布', exact: true }).click();

  // Saved as a draft (review is on), submitted, then shown to its author.
  await page.waitForURL(/\/posts\/\d+$/);
  const postPath = new URL(page.url()).pathname;
  await page.locator('.toast', { hasText: '已提交审核' }).waitFor();
  await page.locator('.post-status .badge', { hasText: '待审核' }).waitFor();
  await page.locator('.post__body h2', { hasText: '小节标题' }).waitFor();
  assert.equal(await page.locator('.post__body strong').textContent(), '加粗');
  await expectAccessible(page);
  expectClean(page);
  assert.deepEqual(page.dialogs, []);
  await page.close();

  // The admin approves it on the back-office list.
  await signIn(browser, server, admin.email);
  const staff = await watchedPage(browser);
  await staff.goto(`${server.url}/admin/posts?status=pending`);
  await expectAccessible(staff);
  const row = staff.locator('tr', { has: staff.getByRole('link', { name: title }) });
  await row.getByRole('button', { name: '通过' }).click();
  await staff.locator('.toast', { hasText: '审核通过' }).waitFor();
  await staff.waitForLoadState('load');
  await staff.goto(`${server.url}/admin/posts`);
  await staff.locator('tr', { has: staff.getByRole('link', { name: title }) })
    .locator('.badge', { hasText: '已发布' }).waitFor();
  await expectAccessible(staff);
  expectClean(staff);
  await staff.close();

  // A visitor finds it on the home page and opens it.
  await browser.context.clearCookies();
  const visitor = await watchedPage(browser);
  await visitor.goto(`${server.url}/`);
  await expectAccessible(visitor);
  await visitor.getByRole('link', { name: title }).click();
  await visitor.waitForURL(`${server.url}${postPath}`);
  await visitor.locator('.post__body h2', { hasText: '小节标题' }).waitFor();
  assert.equal(await visitor.locator('.post__title').textContent(), title);
  assert.equal(await visitor.locator('.post-status').count(), 0, 'a published post shows no status note');
  await visitor.getByRole('link', { name: '#e2e-tag' }).waitFor();
  await expectAccessible(visitor);
  expectClean(visitor);

  // The post page fits a phone.
  await visitor.setViewportSize({ width: 360, height: 740 });
  const overflow = await visitor.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  assert.ok(overflow <= 0, `the post page scrolls sideways by ${overflow}px`);
  await expectAccessible(visitor);
  assert.deepEqual(visitor.dialogs, []);
  await visitor.close();
});

test('a stored post cannot run script', async () => {
  const title = `带脚本的正文 ${Date.now()}`;
  const body = '开头的文字\n\n<img src=x onerror=alert(1)>\n\n<script>alert(2)</script>\n\n' +
    '<a href="javascript:alert(3)">链接</a>\n\n[vexa:poll:42]\n\n结尾的文字';

  await signIn(browser, server, member.email);
  const created = await apiCall(browser, server, 'POST', '/api/studio/posts', { title, body });
  assert.equal(created.success, true, JSON.stringify(created));
  const id = created.data.id;
  assert.equal((await apiCall(browser, server, 'POST', `/api/studio/posts/${id}/submit`)).success, true);
  await signIn(browser, server, admin.email);
  assert.equal((await apiCall(browser, server, 'POST', `/api/admin/posts/${id}/approve`)).success, true);

  await browser.context.clearCookies();
  const page = await watchedPage(browser);
  await page.goto(`${server.url}/posts/${id}`);
  const content = page.locator('.post__body');
  await content.locator('p', { hasText: '结尾的文字' }).waitFor();
  await content.locator('p', { hasText: '开头的文字' }).waitFor();
  // Give a late handler every chance to fire.
  await page.waitForTimeout(300);
  assert.deepEqual(page.dialogs, []);
  assert.equal(await content.locator('script, [onerror], img[src="x"]').count(), 0);
  assert.equal(await content.locator('a[href^="javascript:"]').count(), 0);
  // The shortcode placeholder survives sanitising as a card.
  await content.locator('.vexa-card[data-vexa-type="poll"][data-vexa-id="42"]').waitFor();
  await expectAccessible(page);
  expectClean(page);
  await page.close();
});
