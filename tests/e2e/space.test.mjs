// Favourites, personal spaces and the studio's trends in a real browser,
// with a writer, a reader and a visitor in three browsers. The reader
// collects the writer's post into a new folder made from the post page's
// collect dialog, then on /settings/favorites moves it to another folder
// and makes that one public. A visitor finds the public folder and its post
// in the reader's space but not the private one, which the reader still
// sees there. The reader follows the writer from the writer's space; the
// writer hides their follower list from the space's settings tab, and the
// visitor is shown the total only. The writer reads non-empty trends in
// /studio/analytics.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from './lib/server.mjs';
import { launch, expectClean, expectAccessible } from './lib/browser.mjs';
import { uniqueEmail, apiCall, watchedPage, signIn } from './lib/helpers.mjs';

let server;
let writerBrowser;
let readerBrowser;
let visitorBrowser;
let postId;

const writer = { email: uniqueEmail('writer') };
const reader = { email: uniqueEmail('reader') };
const TITLE = `收藏测试文章 ${Date.now()}`;
const FIRST = '稍后再读';
const SECOND = '精选好文';

before(async () => {
  server = await startServer();
  [writerBrowser, readerBrowser, visitorBrowser] = await Promise.all([launch(), launch(), launch()]);
  // The writer is level 2 (posts are public at once); the reader level 3,
  // so a space showing the viewer's level instead of the member's is caught.
  for (const [member, browser, exp] of [[writer, writerBrowser, 300], [reader, readerBrowser, 1600]]) {
    const user = await signIn(browser, server, member.email, { register: true });
    member.uid = user.id;
    member.name = user.username;
    server.sql(`UPDATE users SET exp = ${exp} WHERE id = ${member.uid}`);
    await signIn(browser, server, member.email);
  }
  const created = await apiCall(writerBrowser, server, 'POST', '/api/studio/posts',
    { title: TITLE, body: '一篇值得收藏的文章。' });
  assert.equal(created.success, true, JSON.stringify(created));
  assert.equal(created.data.status, 'approved');
  postId = created.data.id;
});

after(async () => {
  await writerBrowser?.close();
  await readerBrowser?.close();
  await visitorBrowser?.close();
  await server?.stop();
});

// A toast fades in; axe would measure its contrast half-way.
async function toastsShown(page) {
  await page.waitForFunction(() => document.getAnimations()
    .every((a) => a.animationName !== 'toast-in' || a.playState === 'finished'));
}

async function expectNoSideScroll(page, what) {
  await page.setViewportSize({ width: 360, height: 740 });
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  assert.ok(overflow <= 0, `${what} scrolls sideways by ${overflow}px at 360 px`);
  await expectAccessible(page);
  await page.setViewportSize({ width: 1280, height: 800 });
}

test('a reader collects a post into a new folder, moves it and makes that folder public', async () => {
  const page = await watchedPage(readerBrowser);
  const folderPosts = [];
  page.on('request', (r) => { if (r.method() === 'POST' && r.url().endsWith('/api/folders')) folderPosts.push(r.postDataJSON()); });
  const statusRead = page.waitForResponse((r) => r.url().includes(`/api/posts/${postId}/folder-status`));
  await page.goto(`${server.url}/posts/${postId}`);
  const collect = page.locator('[data-collect]');
  await statusRead;
  assert.equal((await collect.locator('[data-collect-label]').textContent()).trim(), '收藏');
  assert.equal(await page.locator('[data-post-stat="favorites"]').textContent(), '0');

  // The dialog offers the default folder while the reader has none.
  await collect.click();
  const dialog = page.getByRole('dialog', { name: '收藏到收藏夹' });
  await dialog.waitFor();
  await dialog.locator('[data-folder-id="0"]', { hasText: '默认' }).waitFor();
  await expectAccessible(page);

  // A missing or taken name is caught before anything is sent.
  const name = dialog.getByLabel('新收藏夹名称');
  for (const [value, error] of [['', '请填写收藏夹名称'], ['默认', '已有同名收藏夹']]) {
    await name.fill(value);
    await dialog.getByRole('button', { name: '新建并收藏' }).click();
    await dialog.locator('[data-collect-error]', { hasText: error }).waitFor();
    assert.equal(await name.getAttribute('aria-invalid'), 'true');
  }
  assert.deepEqual(folderPosts, []);

  // A new private folder, and the post goes into it.
  await name.fill(FIRST);
  await dialog.getByRole('button', { name: '新建并收藏' }).click();
  await page.locator('.toast', { hasText: `已收藏到“${FIRST}”` }).waitFor();
  await dialog.waitFor({ state: 'hidden' });
  assert.deepEqual(folderPosts, [{ name: FIRST, description: '', is_public: false }]);
  assert.equal((await collect.locator('[data-collect-label]').textContent()).trim(), `已收藏（${FIRST}）`);
  assert.equal(await collect.locator('[data-collect-count]').textContent(), '1');
  assert.equal(await page.locator('[data-post-stat="favorites"]').textContent(), '1');

  // The server agrees after a reload; the dialog marks the folder.
  await page.reload();
  await page.locator('[data-collect].is-collected').waitFor();
  assert.equal((await collect.locator('[data-collect-label]').textContent()).trim(), `已收藏（${FIRST}）`);
  assert.equal(await page.locator('[data-post-stat="favorites"]').textContent(), '1');
  await collect.click();
  await dialog.locator('[aria-current="true"]', { hasText: FIRST }).waitFor();
  await expectAccessible(page);
  await dialog.getByRole('button', { name: '完成' }).click();
  await dialog.waitFor({ state: 'hidden' });
  await expectNoSideScroll(page, 'the post page');
  expectClean(page);
  assert.deepEqual(page.dialogs, []);
  await page.close();

  // The settings page lists the folder with its post.
  const settings = await watchedPage(readerBrowser);
  await settings.goto(`${server.url}/settings/favorites`);
  assert.equal(await settings.getByRole('link', { name: '收藏夹', exact: true }).getAttribute('aria-current'), 'page');
  const folder = (text) => settings.locator('[data-folder-open]', { has: settings.locator('.folder-row__name', { hasText: new RegExp(`^${text}$`) }) });
  await folder(FIRST).click();
  const item = settings.locator('.fav-item', { hasText: TITLE });
  await item.waitFor();
  assert.equal(await item.getByRole('link', { name: TITLE }).getAttribute('href'), `/posts/${postId}`);
  assert.match(await folder(FIRST).textContent(), /私密.*1 篇/);
  await expectAccessible(settings);

  // A second folder from the page's own dialog; a taken name is refused first.
  await settings.getByRole('button', { name: '新建收藏夹' }).click();
  const form = settings.getByRole('dialog', { name: '新建收藏夹' });
  await form.getByLabel('名称').fill(FIRST);
  await form.getByRole('button', { name: '创建' }).click();
  await form.locator('[data-field-error="name"]', { hasText: '已有同名' }).waitFor();
  await form.getByLabel('名称').fill(SECOND);
  await form.getByLabel('描述').fill('反复读过的几篇');
  await expectAccessible(settings);
  await form.getByRole('button', { name: '创建' }).click();
  await settings.locator('.toast', { hasText: '收藏夹创建成功' }).waitFor();
  await form.waitFor({ state: 'hidden' });
  await settings.locator('[data-detail-name]', { hasText: SECOND }).waitFor();
  await settings.waitForURL(/\?folder=\d+$/);

  // Moving the post from the first folder into the second.
  await folder(FIRST).click();
  await item.getByRole('button', { name: '移到…' }).click();
  const move = settings.getByRole('dialog', { name: '移到其他收藏夹' });
  await move.getByRole('button', { name: new RegExp(SECOND) }).click();
  await settings.locator('.toast', { hasText: `已移到“${SECOND}”` }).waitFor();
  await settings.locator('[data-items-summary]', { hasText: '这个收藏夹还是空的' }).waitFor();
  assert.match(await folder(FIRST).textContent(), /0 篇/);
  assert.match(await folder(SECOND).textContent(), /1 篇/);

  // Making the second folder public.
  await folder(SECOND).click();
  await item.waitFor();
  await settings.locator('[data-folder-edit]').click();
  const edit = settings.getByRole('dialog', { name: '编辑收藏夹' });
  assert.equal(await edit.getByLabel('名称').inputValue(), SECOND);
  await edit.getByLabel('公开这个收藏夹').check();
  await edit.getByRole('button', { name: '保存' }).click();
  await settings.locator('.toast', { hasText: '收藏夹已更新' }).waitFor();
  await edit.waitFor({ state: 'hidden' });
  await folder(SECOND).locator('.badge', { hasText: '公开' }).waitFor();
  await toastsShown(settings);
  await expectAccessible(settings);
  await expectNoSideScroll(settings, '/settings/favorites');
  expectClean(settings);
  assert.deepEqual(settings.dialogs, []);
  await settings.close();

  // The post page follows the move.
  const status = await apiCall(readerBrowser, server, 'GET', `/api/posts/${postId}/folder-status`);
  assert.deepEqual([status.data.favorited, status.data.folder_name], [true, SECOND]);
});

test('a space shows public folders to everyone and private ones to their owner', async () => {
  const page = await watchedPage(visitorBrowser);
  await page.goto(`${server.url}/space/${reader.uid}?tab=collections`);
  assert.equal(await page.getByRole('heading', { level: 1 }).textContent().then((t) => t.replace(/\s+/g, ' ').trim()), `${reader.name} 等级 Lv3`);
  const tabs = page.getByRole('navigation', { name: '空间栏目' });
  assert.equal(await tabs.getByRole('link', { name: '收藏', exact: true }).getAttribute('aria-current'), 'page');
  assert.equal(await tabs.getByRole('link', { name: '设置', exact: true }).count(), 0, 'settings are the owner\'s');
  const nav = page.getByRole('navigation', { name: '收藏夹' });
  await nav.getByRole('link', { name: new RegExp(SECOND) }).waitFor();
  assert.equal(await nav.getByRole('link', { name: new RegExp(FIRST) }).count(), 0, 'a private folder stays hidden');
  assert.equal(await page.getByRole('link', { name: TITLE }).getAttribute('href'), `/posts/${postId}`);
  await expectAccessible(page);
  await expectNoSideScroll(page, 'the collections tab');
  expectClean(page);

  // The owner sees both, the private one marked.
  const own = await watchedPage(readerBrowser);
  await own.goto(`${server.url}/space/${reader.uid}?tab=collections`);
  const ownNav = own.getByRole('navigation', { name: '收藏夹' });
  await ownNav.getByRole('link', { name: new RegExp(`${FIRST}.*私密`) }).waitFor();
  await ownNav.getByRole('link', { name: new RegExp(SECOND) }).click();
  await own.getByRole('link', { name: TITLE }).waitFor();
  expectClean(own);
  await own.close();

  // The writer's space: the articles, with the writer's own level.
  await page.goto(`${server.url}/space/${writer.uid}`);
  assert.match(await page.getByRole('heading', { level: 1 }).textContent(), /Lv2/);
  assert.equal(await tabs.getByRole('link', { name: '文章', exact: true }).getAttribute('aria-current'), 'page');
  assert.equal(await page.getByRole('link', { name: TITLE }).getAttribute('href'), `/posts/${postId}`);
  assert.equal(await page.locator('.post-item__author').first().getAttribute('href'), `/space/${writer.uid}`);
  await expectAccessible(page);
  await expectNoSideScroll(page, 'the articles tab');
  expectClean(page);
  await page.close();

  // Unknown members have a page of their own.
  const missing = await page.context().request.get(`${server.url}/space/999999`);
  assert.equal(missing.status(), 404);
  assert.match(await missing.text(), /用户不存在/);
});

test('follower lists follow the member\'s privacy switch', async () => {
  // The reader follows the writer from the writer's space.
  const space = await watchedPage(readerBrowser);
  await space.goto(`${server.url}/space/${writer.uid}?tab=followers`);
  const follow = space.locator('[data-follow]');
  await space.waitForFunction(() => !document.querySelector('[data-follow]').hidden);
  assert.equal(await follow.textContent(), '关注');
  await follow.click();
  await space.waitForFunction(() => document.querySelector('[data-follow]').getAttribute('aria-pressed') === 'true');
  assert.equal(await space.locator('[data-space-followers]').textContent(), '1');
  await space.reload();
  await space.locator('.member-list').getByRole('link', { name: new RegExp(reader.name) }).waitFor();
  await expectAccessible(space);
  expectClean(space);
  await space.close();

  // The writer hides the list from the settings tab.
  const settings = await watchedPage(writerBrowser);
  await settings.goto(`${server.url}/space/${writer.uid}?tab=settings`);
  const toggle = settings.getByRole('switch', { name: '公开我的粉丝列表' });
  assert.equal(await toggle.isChecked(), true);
  await expectAccessible(settings);
  const saved = settings.waitForResponse((r) => r.url().endsWith('/api/space/privacy'));
  await toggle.uncheck();
  assert.deepEqual((await saved).request().postDataJSON(), { field: 'follower_list', value: false });
  await settings.locator('.toast', { hasText: '隐私设置已更新' }).waitFor();
  await settings.reload();
  assert.equal(await settings.getByRole('switch', { name: '公开我的粉丝列表' }).isChecked(), false);
  assert.equal(await settings.getByRole('switch', { name: '公开我的关注列表' }).isChecked(), true);
  // The writer still sees their followers.
  await settings.goto(`${server.url}/space/${writer.uid}?tab=followers`);
  await settings.locator('.member-list').getByRole('link', { name: new RegExp(reader.name) }).waitFor();
  expectClean(settings);
  await settings.close();

  // Others are told the total only.
  const page = await watchedPage(visitorBrowser);
  await page.goto(`${server.url}/space/${writer.uid}?tab=followers`);
  await page.getByText('该用户未公开此列表').waitFor();
  assert.match(await page.locator('.space-section').textContent(), /共有 1 位粉丝/);
  assert.equal(await page.locator('.member-list').count(), 0);
  await expectAccessible(page);
  expectClean(page);
  await page.close();
});

test('the writer reads the readers\' response in the trends', async () => {
  // The reader has viewed and collected the post; a like and a comment too.
  for (const [path, body] of [[`/api/posts/${postId}/like`], [`/api/posts/${postId}/comments`, { body: '收藏了，写得很好' }]]) {
    const result = await apiCall(readerBrowser, server, 'POST', path, body);
    assert.equal(result.success, true, JSON.stringify(result));
  }

  const page = await watchedPage(writerBrowser);
  await page.goto(`${server.url}/studio/analytics`);
  const charts = page.locator('[data-trends-charts]');
  await charts.waitFor();
  const total = async (key) => Number(await charts.locator(`[data-series="${key}"] [data-trend-total]`).textContent());
  for (const period of ['7d', '30d', '90d']) {
    if (period !== '7d') {
      await page.locator(`[data-period="${period}"]`).click();
      await page.waitForFunction((p) => document.querySelector(`[data-period="${p}"]`).getAttribute('aria-pressed') === 'true'
        && document.querySelector('[data-trends]').getAttribute('aria-busy') === 'false', period);
    }
    for (const key of ['likes', 'comments', 'favorites', 'views']) {
      assert.ok(await total(key) >= 1, `${key} over ${period} is ${await total(key)}`);
    }
    // one bar per day: the days without data are there as zeros
    const days = Number(period.slice(0, -1));
    const rows = await charts.locator('[data-series="likes"] [data-trend-table] tbody tr').count();
    assert.ok(rows >= days, `${rows} days for ${period}`);
  }
  await expectAccessible(page);
  await expectNoSideScroll(page, '/studio/analytics');
  expectClean(page);
  await page.close();
});
