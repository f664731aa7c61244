// The signed-in devices and the notice switches of the personal settings in
// a real browser. One member is signed in from two browsers, A and B: on
// A's /settings/sessions both devices are listed with A's marked as this
// one; A names B's device (a remark too long is caught before it is sent,
// markup in it stays text), signs B out, and B's next page shows the member
// signed out; then B signs in again and 踢出所有其他设备 ends it as well.
// On /settings/notify the member switches 新粉丝 off: a follow from another
// member then leaves the unread count alone, and switching it on again
// counts it. Both pages are checked with axe and on a 360px screen.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from './lib/server.mjs';
import { launch, expectClean, expectAccessible } from './lib/browser.mjs';
import { uniqueEmail, apiCall, watchedPage, signIn } from './lib/helpers.mjs';

let server;
let browserA;
let browserB;
let fanBrowser;

const member = { email: uniqueEmail('devices') };

before(async () => {
  server = await startServer();
  [browserA, browserB, fanBrowser] = await Promise.all([launch(), launch(), launch()]);
  member.uid = (await signIn(browserA, server, member.email, { register: true })).id;
  await signIn(browserB, server, member.email);
  await signIn(fanBrowser, server, uniqueEmail('fan'), { register: true });
});

after(async () => {
  await Promise.all([browserA?.close(), browserB?.close(), fanBrowser?.close()]);
  await server?.stop();
});

// The handle of the device the browser itself is signed in on.
async function ownHandle(browser) {
  const list = await apiCall(browser, server, 'GET', '/api/settings/sessions');
  assert.equal(list.success, true, JSON.stringify(list));
  return list.data.sessions.find((s) => s.is_current).id;
}

// A toast fades in; axe would measure its contrast half-way.
async function toastsShown(page) {
  await page.waitForFunction(() => document.getAnimations()
    .every((a) => a.animationName !== 'toast-in' || a.playState === 'finished'));
}

async function expectSignedOut(browser) {
  const page = await watchedPage(browser);
  await page.goto(`${server.url}/`);
  await page.getByRole('link', { name: '登录', exact: true }).waitFor();
  assert.equal(await page.locator('[data-action="logout"]').count(), 0);
  expectClean(page);
  await page.close();
}

test('devices: listed, named, signed out one by one and all at once', async () => {
  const [handleA, handleB] = [await ownHandle(browserA), await ownHandle(browserB)];
  assert.match(handleB, /^[0-9a-f]{16}$/);
  const page = await watchedPage(browserA);
  const requests = [];
  page.on('request', (r) => { if (r.url().includes('/api/settings/sessions')) requests.push(`${r.method()} ${r.url()}`); });
  await page.goto(`${server.url}/settings/sessions`);
  assert.equal(await page.getByRole('link', { name: '登录设备' }).getAttribute('aria-current'), 'page');

  const cards = page.locator('[data-device]');
  const cardA = page.locator(`[data-device="${handleA}"]`);
  const cardB = page.locator(`[data-device="${handleB}"]`);
  assert.equal(await cards.count(), 2);
  assert.equal(await cards.first().getAttribute('data-device'), handleA, 'this device comes first');
  for (const [card, current] of [[cardA, true], [cardB, false]]) {
    assert.match(await card.locator('[data-device-name]').textContent(), /^桌面设备 · Linux · Chrome \d+$/);
    assert.equal(await card.getByText('当前设备', { exact: true }).count(), current ? 1 : 0);
    assert.equal(await card.getByRole('button', { name: '踢出该设备' }).count(), current ? 0 : 1);
    const facts = await card.locator('.device-card__facts').textContent();
    assert.match(facts, /IP 地址\s*127\.0\.0\.1/);
    assert.match(facts, /登录于\s*\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}/);
    assert.match(facts, /剩余有效期\s*(约 1 小时|\d+ 分钟)/); // idle_timeout is 60 minutes
    assert.equal(await card.getByText('记住我').isVisible(), false);
  }
  assert.equal(await page.locator('[data-sessions-summary]').textContent(), '共 2 台设备登录中');
  await expectAccessible(page);

  // The remark: 33 characters are refused here, markup is kept as text.
  await cardB.getByRole('button', { name: '编辑备注' }).click();
  const input = cardB.getByLabel('设备备注');
  await input.fill('备'.repeat(33));
  await cardB.getByRole('button', { name: '保存' }).click();
  assert.equal(await cardB.locator('[data-remark-error]').textContent(), '备注不能超过 32 个字符');
  assert.equal(await input.getAttribute('aria-invalid'), 'true');
  assert.deepEqual(requests, [], 'nothing was sent');
  const remark = '<b>家里的笔记本</b>';
  await input.fill(remark);
  await cardB.getByRole('button', { name: '保存' }).click();
  await page.locator('.toast', { hasText: '备注已更新' }).waitFor();
  assert.equal(await cardB.locator('[data-remark-text]').textContent(), remark);
  assert.equal(await cardB.locator('b').count(), 0);
  await page.reload();
  assert.equal(await cardB.locator('[data-remark-text]').textContent(), remark);
  const listed = await apiCall(browserA, server, 'GET', '/api/settings/sessions');
  assert.equal(listed.data.sessions.find((s) => s.id === handleB).remark, remark);

  // 踢出该设备, after the question.
  await cardB.getByRole('button', { name: '踢出该设备' }).click();
  const dialog = page.getByRole('dialog', { name: '踢出该设备' });
  await dialog.waitFor();
  assert.match(await dialog.textContent(), /“桌面设备 · Linux · Chrome \d+”/);
  await toastsShown(page);
  await expectAccessible(page);
  await dialog.getByRole('button', { name: '踢出', exact: true }).click();
  await page.locator('.toast', { hasText: '已踢出该设备' }).waitFor();
  await cardB.waitFor({ state: 'detached' });
  assert.equal(await cards.count(), 1);
  assert.equal(await page.locator('[data-sessions-summary]').textContent(), '共 1 台设备登录中');
  assert.equal(await page.getByRole('button', { name: '踢出所有其他设备' }).isVisible(), false);
  await expectSignedOut(browserB);

  // B comes back; 踢出所有其他设备 ends it again and keeps A.
  await signIn(browserB, server, member.email);
  await page.reload();
  assert.equal(await cards.count(), 2);
  await page.getByRole('button', { name: '踢出所有其他设备' }).click();
  await page.getByRole('dialog', { name: '踢出所有其他设备' }).getByRole('button', { name: '全部踢出' }).click();
  await page.locator('.toast', { hasText: '已踢出所有其他设备' }).waitFor();
  await page.locator('[data-sessions-summary]', { hasText: '共 1 台设备登录中' }).waitFor();
  assert.equal(await cards.first().getAttribute('data-device'), handleA);
  await expectSignedOut(browserB);
  expectClean(page);
  await page.close();
});

// The switches are enabled once the member's choices are read.
async function switchesRead(page) {
  await page.waitForFunction(() => !document.querySelector('[data-notify-key]:disabled'));
}

test('notices: a switched-off kind leaves the unread count', async () => {
  const page = await watchedPage(browserA);
  await page.goto(`${server.url}/settings/notify`);
  assert.equal(await page.getByRole('link', { name: '通知设置' }).getAttribute('aria-current'), 'page');
  await switchesRead(page);
  for (const label of ['评论我的文章', '回复我的评论', '点赞汇总', '新粉丝']) {
    assert.equal(await page.getByRole('switch', { name: label }).isChecked(), true, label);
  }
  await expectAccessible(page);

  const fans = page.getByRole('switch', { name: '新粉丝' });
  const badge = page.locator('[data-unread-badge]');
  const unread = async () => (await apiCall(browserA, server, 'GET', '/api/messages/unread')).data.unread;
  const before = await unread();

  // Off, then followed: the notice does not count, in the API or the badge.
  const sent = page.waitForResponse((r) => r.url().endsWith('/api/settings/notify-prefs') && r.request().method() === 'PUT');
  await fans.click();
  assert.deepEqual((await sent).request().postDataJSON(), { key: 'follow', enabled: false });
  await page.locator('.toast', { hasText: '通知偏好已更新' }).waitFor();
  const prefs = await apiCall(browserA, server, 'GET', '/api/settings/notify-prefs');
  assert.deepEqual([prefs.data.follow, prefs.data.comment], [false, true]);
  const followed = await apiCall(fanBrowser, server, 'POST', `/api/users/${member.uid}/follow`);
  assert.equal(followed.success, true, JSON.stringify(followed));
  assert.equal(await unread(), before);
  await page.reload();
  await switchesRead(page);
  assert.equal(await fans.isChecked(), false);
  assert.equal(await badge.isVisible(), before > 0);

  // On again: it counts, and the badge follows without a reload.
  await fans.click();
  await page.locator(`[data-unread-badge][data-unread-count="${before + 1}"]`).waitFor();
  assert.equal(await unread(), before + 1);
  assert.equal(await fans.isChecked(), true);
  await toastsShown(page);
  await expectAccessible(page);
  expectClean(page);
  await page.close();
});

test('both pages fit a 360px screen', async () => {
  const page = await watchedPage(browserA);
  await page.setViewportSize({ width: 360, height: 740 });
  for (const path of ['/settings/sessions', '/settings/notify']) {
    await page.goto(`${server.url}${path}`);
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok(overflow <= 0, `${path} scrolls sideways by ${overflow}px`);
    await expectAccessible(page);
  }
  expectClean(page);
  await page.close();
});
