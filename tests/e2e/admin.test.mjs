// The back office in a real browser, for each staff role. An admin bans a
// member from /admin/users, and the member's open browser is signed out on
// its next request. A moderator publishes an announcement from
// /admin/announcements (a window that ends before it starts is caught in
// the form first) and a visitor finds it on the home page under its type's
// label. Every back-office page passes axe on a desktop and a 360px
// screen for a role that may open it, and a moderator's navigation lists
// no 用户, 审核, 域能 or 站点设置. Last, the owner switches the front-end
// theme on /admin/settings/theme and the next load of the home page is
// served the other theme's stylesheet, without a restart: the server runs
// on a copy of the templates holding a second theme whose base.css sets
// --theme-marker.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from './lib/server.mjs';
import { launch, expectClean, expectAccessible } from './lib/browser.mjs';
import { uniqueEmail, watchedPage, signIn } from './lib/helpers.mjs';

const OTHER_THEME = 'Other-2026';

let server;
let staffBrowser;
let memberBrowser;

const owner = { email: uniqueEmail('owner') };
const admin = { email: uniqueEmail('admin') };
const moderator = { email: uniqueEmail('moderator') };
const member = { email: uniqueEmail('member') };

before(async () => {
  server = await startServer({ themeCopy: OTHER_THEME });
  [staffBrowser, memberBrowser] = await Promise.all([launch(), launch()]);
  for (const [account, role] of [[owner, 'owner'], [admin, 'admin'], [moderator, 'moderator']]) {
    const created = await signIn(staffBrowser, server, account.email, { register: true });
    [account.uid, account.name] = [created.id, created.username];
    server.sql(`UPDATE users SET role = '${role}' WHERE id = ${account.uid}`);
  }
  const created = await signIn(memberBrowser, server, member.email, { register: true });
  [member.uid, member.name] = [created.id, created.username];
});

after(async () => {
  await Promise.all([staffBrowser?.close(), memberBrowser?.close()]);
  await server?.stop();
});

// A toast fades in; axe would measure its contrast half-way.
async function toastsShown(page) {
  await page.waitForFunction(() => document.getAnimations()
    .every((a) => a.animationName !== 'toast-in' || a.playState === 'finished'));
}

// Until the page's script has read its data: lists are busy, settings
// pages not ready.
async function settled(page) {
  await page.waitForFunction(() => !document.querySelector('[aria-busy="true"]')
    && !document.querySelector('[data-site-settings]:not([data-ready]), [data-site-themes]:not([data-ready])'));
}

test('an admin bans a member, whose open browser is signed out', async () => {
  const memberPage = await watchedPage(memberBrowser);
  await memberPage.goto(`${server.url}/settings/profile`);
  assert.equal(new URL(memberPage.url()).pathname, '/settings/profile');

  await signIn(staffBrowser, server, admin.email);
  const page = await watchedPage(staffBrowser);
  await page.goto(`${server.url}/admin/users`);
  await settled(page);
  // the viewer's own row offers nothing
  const own = page.locator(`tr[data-user-row="${admin.uid}"]`);
  await own.waitFor();
  assert.equal(await own.getByRole('button').count(), 0);

  await page.getByLabel('关键词').fill(member.email);
  await page.getByRole('button', { name: '搜索', exact: true }).click();
  await page.waitForURL(/keyword=/);
  const row = page.locator(`tr[data-user-row="${member.uid}"]`);
  await row.waitFor();
  assert.equal(await page.locator('tr[data-user-row]').count(), 1);
  assert.equal(await row.getByRole('link', { name: member.name }).getAttribute('href'), `/space/${member.uid}`);
  await row.getByText('正常', { exact: true }).waitFor();

  await row.getByRole('button', { name: `封禁 ${member.name}` }).click();
  const dialog = page.getByRole('dialog', { name: '封禁用户' });
  await dialog.getByText(member.email).waitFor();
  await dialog.getByRole('button', { name: '封禁', exact: true }).click();
  await page.locator('.toast', { hasText: '封禁成功' }).waitFor();
  await row.getByText('已封禁', { exact: true }).waitFor();
  await row.getByRole('button', { name: `解封 ${member.name}` }).waitFor();
  assert.equal(await dialog.isVisible(), false);
  await toastsShown(page);
  await expectAccessible(page);
  expectClean(page);
  await page.close();

  // The member's next request finds the session gone.
  await memberPage.goto(`${server.url}/settings/profile`);
  await memberPage.waitForURL(/\/auth\/login/);
  assert.equal(await memberPage.locator('[data-action="logout"]').count(), 0, 'signed out');
  assert.deepEqual(memberPage.problems.filter((p) => !/status of 401/.test(p)), []);
  await memberPage.close();
});

test('a moderator publishes an announcement, shown on the home page', async () => {
  const title = `服务器维护通知 ${Date.now()}`;
  const content = '周六凌晨两点到四点维护，\n期间可能无法发文。';
  await signIn(staffBrowser, server, moderator.email);
  const page = await watchedPage(staffBrowser);
  await page.goto(`${server.url}/admin/announcements`);
  await page.getByText('还没有公告').waitFor();

  await page.getByRole('button', { name: '新建公告' }).click();
  const dialog = page.getByRole('dialog', { name: '新建公告' });
  await dialog.getByLabel('标题').fill(title);
  await dialog.getByLabel('内容').fill(content);
  await dialog.getByLabel('类型').selectOption('warning');
  await dialog.getByLabel('开始时间').fill('2030-01-02T10:00');
  await dialog.getByLabel('结束时间').fill('2030-01-01T10:00');
  await dialog.getByRole('button', { name: '发布' }).click();
  await dialog.getByText('结束时间不能早于开始时间').waitFor();
  await expectAccessible(page);

  await dialog.getByLabel('开始时间').fill('');
  await dialog.getByLabel('结束时间').fill('');
  const sent = page.waitForRequest((r) => r.method() === 'POST' && r.url().endsWith('/api/admin/announcements'));
  await dialog.getByRole('button', { name: '发布' }).click();
  assert.deepEqual((await sent).postDataJSON(),
    { title, content, type: 'warning', is_active: true, sort: 0 });
  await page.locator('.toast', { hasText: '公告已创建' }).waitFor();
  const row = page.locator('tr[data-announcement-row]', { hasText: title });
  await row.getByText('展示中').waitFor();
  await row.getByText('警告').waitFor();
  expectClean(page);
  await page.close();

  // A visitor (the member's browser, signed out since the ban).
  const home = await watchedPage(memberBrowser);
  await home.goto(`${server.url}/`);
  const banner = home.locator('.announcement', { hasText: title });
  await banner.waitFor();
  assert.match(await banner.getAttribute('class'), /\bannouncement--warning\b/);
  assert.equal((await banner.locator('.announcement__label').textContent()).trim(), '警告');
  assert.equal(await banner.locator('.announcement__content').textContent(), content);
  await expectAccessible(home);
  expectClean(home);
  await home.close();
});

test('every back-office page passes axe, on a desktop and a phone, for its role', async () => {
  const pages = [
    [moderator, ['/admin/', '/admin/announcements']],
    [admin, ['/admin/users', '/admin/audits']],
    [owner, ['/admin/', '/admin/settings/brand', '/admin/settings/security', '/admin/settings/registration',
      '/admin/settings/content', '/admin/settings/theme']],
  ];
  // Every page is checked before the test fails, so one report names them all.
  const failures = [];
  for (const [account, paths] of pages) {
    await signIn(staffBrowser, server, account.email);
    const page = await watchedPage(staffBrowser);
    for (const path of paths) {
      for (const width of [1280, 360]) {
        await page.setViewportSize({ width, height: width === 360 ? 740 : 800 });
        await page.goto(`${server.url}${path}`);
        assert.equal(new URL(page.url()).pathname, path);
        await settled(page);
        const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
        if (overflow > 0) failures.push(`${path} at ${width}px scrolls sideways by ${overflow}px`);
        try {
          await expectAccessible(page);
        } catch (err) {
          failures.push(`${path} at ${width}px: ${err.message}`);
        }
      }
    }
    await page.setViewportSize({ width: 1280, height: 800 });

    // The navigation lists only what the role may open.
    await page.goto(`${server.url}/admin/`);
    const nav = page.getByRole('navigation', { name: '后台导航' });
    const links = (await nav.getByRole('link').allTextContents()).map((t) => t.trim());
    const expected = {
      moderator: ['仪表盘', '文章', '评论', '公告', '分类'],
      admin: ['仪表盘', '用户', '审核', '文章', '评论', '公告', '分类', '域能'],
      owner: ['仪表盘', '用户', '审核', '文章', '评论', '公告', '分类', '域能', '站点设置'],
    }[account === moderator ? 'moderator' : account === admin ? 'admin' : 'owner'];
    assert.deepEqual(links, expected);
    expectClean(page);
    await page.close();
  }
  assert.deepEqual(failures, []);
});

test('the owner switches the theme; the next page load uses it', async () => {
  const marker = (page) => page.evaluate(() =>
    getComputedStyle(document.documentElement).getPropertyValue('--theme-marker').trim());
  await signIn(staffBrowser, server, owner.email);
  const page = await watchedPage(staffBrowser);
  await page.goto(`${server.url}/`);
  assert.equal(await marker(page), '');

  await page.goto(`${server.url}/admin/settings/theme`);
  const shipped = page.locator('[data-theme-card="Tessel-2026"]');
  const other = page.locator(`[data-theme-card="${OTHER_THEME}"]`);
  await shipped.getByText('当前使用').waitFor();
  await other.getByRole('heading', { name: `${OTHER_THEME} 测试主题` }).waitFor();
  await other.getByRole('button', { name: /启用/ }).click();
  await page.locator('.toast', { hasText: '主题已切换' }).waitFor();
  const notice = page.getByRole('status').filter({ hasText: '下一次打开页面' });
  await notice.waitFor();
  assert.equal(await notice.getByRole('link', { name: /打开首页/ }).getAttribute('href'), '/');
  await other.getByText('当前使用').waitFor();
  assert.equal(await shipped.getByRole('button', { name: /启用/ }).count(), 1);
  expectClean(page);

  await page.goto(`${server.url}/`);
  assert.equal(await marker(page), `"${OTHER_THEME}"`);
  expectClean(page);
  await page.close();
});
