// Levels and energy in a real browser. A member with experience is checked
// in by their first visit of the day, and the header shows the new level
// and energy; they energise another member's post from its page until the
// post's cap is reached, and read both changes in their ledger under
// /settings/energy. An administrator moves energy from the community fund
// to the member from /admin/energy (bad input is caught in the form first)
// and finds the rows in both back-office ledgers; a moderator is shown the
// refusal instead of the tools. Energy is counted in tenths (10 = 1.0).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from './lib/server.mjs';
import { launch, expectClean, expectAccessible } from './lib/browser.mjs';
import { uniqueEmail, apiCall, watchedPage, signIn } from './lib/helpers.mjs';

let server;
let memberBrowser;
let staffBrowser;
let postId;

const member = { email: uniqueEmail('member') };
const author = { email: uniqueEmail('writer') };
const admin = { email: uniqueEmail('keeper') };

before(async () => {
  server = await startServer();
  [memberBrowser, staffBrowser] = await Promise.all([launch(), launch()]);

  // The author: level 2, so the post is public at once.
  author.uid = (await signIn(staffBrowser, server, author.email, { register: true })).id;
  server.sql(`UPDATE users SET exp = 300 WHERE id = ${author.uid}`);
  await signIn(staffBrowser, server, author.email);
  const created = await apiCall(staffBrowser, server, 'POST', '/api/studio/posts',
    { title: `赋能测试 ${Date.now()}`, body: '一篇值得赋能的文章。' });
  assert.equal(created.success, true, JSON.stringify(created));
  assert.equal(created.data.status, 'approved');
  postId = created.data.id;

  // The member: 5 experience short of level 2 and no energy, set before
  // any signed-in request of the day, so the next one checks them in.
  const user = await signIn(memberBrowser, server, member.email, { register: true });
  member.uid = user.id;
  member.name = user.username;
  server.sql(`UPDATE users SET exp = 196, energy = 0 WHERE id = ${member.uid}`);
  await signIn(memberBrowser, server, member.email);
});

after(async () => {
  await memberBrowser?.close();
  await staffBrowser?.close();
  await server?.stop();
});

const energyBadge = (page) => page.locator('[data-energy-badge]');

async function waitForText(locator, text) {
  await locator.filter({ hasText: text }).first().waitFor();
}

// A toast fades in; axe would measure its contrast half-way.
async function toastsShown(page) {
  await page.waitForFunction(() => document.getAnimations()
    .every((a) => a.animationName !== 'toast-in' || a.playState === 'finished'));
}

test('the first visit of the day checks the member in', async () => {
  const page = await watchedPage(memberBrowser);
  await page.goto(`${server.url}/`);
  // 196 + 5 = 201 experience: level 2; 0 + 10 tenths = 1.0 energy.
  assert.equal((await page.locator('.nav-user .level-badge').textContent()).trim(), '等级 Lv2');
  assert.equal(await energyBadge(page).isVisible(), true);
  assert.equal((await energyBadge(page).locator('[aria-hidden="true"]').textContent()).trim(), '⚡ 1.0');
  assert.match(await page.locator('.nav-user').textContent(), /域能 1\.0/);
  await expectAccessible(page);
  expectClean(page);
  await page.close();

  // Once a day: asking again changes nothing.
  const info = await apiCall(memberBrowser, server, 'GET', '/api/level/info');
  assert.deepEqual([info.data.level, info.data.exp, info.data.checked_in], [2, 201, true], JSON.stringify(info));
  const again = await apiCall(memberBrowser, server, 'POST', '/api/level/checkin');
  assert.equal(again.success, true, JSON.stringify(again));
  assert.deepEqual([again.data.checked_in, again.data.exp], [false, 201]);
});

test('a member energises a post up to its cap and reads the ledger', async () => {
  server.sql(`UPDATE users SET energy = 100 WHERE id = ${member.uid}`);
  const page = await watchedPage(memberBrowser);
  await page.goto(`${server.url}/posts/${postId}`);
  const box = page.locator('[data-energize]');
  const status = box.locator('[data-energize-status]');
  await waitForText(status, /我的域能 10\.0.*本篇还可赋能 2\.0/);
  const stat = page.locator('[data-post-stat="energy"]');
  assert.equal(await stat.textContent(), '0.0');
  await expectAccessible(page);

  await box.getByLabel('赋能 2.0').check();
  const answered = page.waitForResponse((r) => r.url().endsWith('/api/energy/energize'));
  await box.getByRole('button', { name: '赋能', exact: true }).click();
  const response = await answered;
  assert.deepEqual(response.request().postDataJSON(), { post_id: postId, amount: 20 });
  const result = await response.json();
  assert.equal(result.success, true, JSON.stringify(result));
  assert.equal(result.data.actual_amount, 20);
  await page.locator('.toast', { hasText: result.data.message }).waitFor();

  // Spent: the balance, the header and the post's stat follow, and the
  // control is shut.
  await waitForText(status, /我的域能 8\.0.*已达本篇赋能上限/);
  await page.waitForFunction(() => document.querySelector('[data-energy-badge]')?.getAttribute('data-energy') === '80');
  for (const control of [box.getByLabel('赋能 1.0'), box.getByLabel('赋能 2.0'), box.locator('[data-energize-submit]')]) {
    assert.equal(await control.isDisabled(), true);
  }
  const shown = await stat.textContent();
  assert.notEqual(shown, '0.0');
  await toastsShown(page);
  await expectAccessible(page);
  expectClean(page);

  // The server agrees after a reload.
  await page.reload();
  await waitForText(status, '已达本篇赋能上限');
  assert.equal(await stat.textContent(), shown);
  assert.equal(await box.locator('[data-energize-submit]').isDisabled(), true);
  expectClean(page);
  await page.close();

  // The author has no control on their own post.
  const own = await watchedPage(staffBrowser);
  await own.goto(`${server.url}/posts/${postId}`);
  await own.locator('[data-reactions]').waitFor();
  assert.equal(await own.locator('[data-energize]').count(), 0);
  await own.close();

  // The ledger: the energising and the check-in, signed and coloured.
  const ledger = await watchedPage(memberBrowser);
  await ledger.goto(`${server.url}/settings/energy`);
  assert.equal(await ledger.getByRole('link', { name: '域能', exact: true }).getAttribute('aria-current'), 'page');
  assert.equal(await ledger.locator('[data-energy-balance]').textContent(), '8.0');
  await waitForText(ledger.locator('[data-daily-exp]'), String(result.data.exp_gained));
  const row = (text) => ledger.locator('tr[data-ledger-row]', { hasText: text });
  for (const [description, amount, tone] of [
    [`给文章 ${postId} 赋能 2.0 域能`, '-2.0', 'out'],
    ['每日签到 +1.0 域能', '+1.0', 'in'],
  ]) {
    await row(description).waitFor();
    const cell = row(description).locator('.energy-amount');
    assert.equal(await cell.textContent(), amount);
    assert.match(await cell.getAttribute('class'), new RegExp(`energy-amount--${tone}`));
  }
  await expectAccessible(ledger);

  // The period filter keeps its choice in the address.
  for (const [label, query] of [['全部', '?days=0'], ['30 天', '?days=30'], ['7 天', '']]) {
    await ledger.getByRole('button', { name: label }).click();
    await ledger.waitForURL(`${server.url}/settings/energy${query}`);
    await ledger.waitForFunction((name) => [...document.querySelectorAll('[data-days]')]
      .find((b) => b.textContent.trim() === name)?.getAttribute('aria-pressed') === 'true', label);
    await row('每日签到').waitFor();
  }

  // It fits a phone.
  await ledger.setViewportSize({ width: 360, height: 740 });
  const overflow = await ledger.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  assert.ok(overflow <= 0, `/settings/energy scrolls sideways by ${overflow}px`);
  await expectAccessible(ledger);
  expectClean(ledger);
  await ledger.close();
});

test('an administrator moves energy from the fund to a member', async () => {
  await signIn(staffBrowser, server, admin.email, { register: true });
  server.sql(`UPDATE users SET role = 'admin' WHERE email = '${admin.email}'`);
  await signIn(staffBrowser, server, admin.email);
  // After the energising above, whose share went into the fund as well.
  server.sql('UPDATE community_funds SET balance = 100 WHERE id = 1');

  const page = await watchedPage(staffBrowser);
  const adjustments = [];
  page.on('request', (r) => { if (r.url().endsWith('/api/admin/energy/adjust')) adjustments.push(r.postDataJSON()); });
  await page.goto(`${server.url}/admin/energy`);
  const balance = page.locator('[data-fund-balance]');
  assert.equal(await balance.textContent(), '10.0');
  assert.equal(await page.getByLabel('系统操作').count(), 0, 'system operations are the owner\'s');
  await expectAccessible(page);

  // Bad input is caught under its field; nothing is sent.
  const form = page.locator('[data-adjust-form]');
  const fill = async (ids, amount, description) => {
    await page.getByLabel('成员 ID').fill(ids);
    await page.getByLabel('每人数量').fill(amount);
    await page.getByLabel('说明').fill(description);
    await page.getByRole('button', { name: '提交调整' }).click();
  };
  const uid = String(member.uid);
  for (const [ids, amount, description, error] of [
    ['', '1', '奖励', '请填写要调整的成员 ID'],
    [`${uid}, abc`, '1', '奖励', '“abc”不是有效的成员 ID'],
    ['0', '1', '奖励', '“0”不是有效的成员 ID'],
    [uid, '1.25', '奖励', '最多一位小数'],
    [uid, '0', '奖励', '数量不能为 0'],
    [uid, '10.1', '奖励', '公户余额不足'],
    [uid, '1', '   ', '请填写说明'],
  ]) {
    await fill(ids, amount, description);
    await waitForText(form.locator('.field__error'), error);
    assert.equal(await page.locator('#adjust-dialog').isVisible(), false);
  }
  assert.equal(await form.locator('[aria-invalid="true"]').count(), 1);
  await expectAccessible(page);

  // A good one is confirmed in the page's dialog, then sent in tenths.
  const description = '社区活动奖励 <b>感谢参与</b>';
  await fill(` ${uid}，`, '1.0', description);
  const dialog = page.getByRole('dialog', { name: '确认调整域能' });
  await dialog.waitFor();
  for (const text of [`#${uid}`, '+1.0', '从公户转出', description]) await waitForText(dialog.locator('dd'), text);
  await expectAccessible(page);
  await dialog.getByRole('button', { name: '确认调整' }).click();
  await page.locator('.toast', { hasText: '域能调整成功' }).waitFor();
  await dialog.waitFor({ state: 'hidden' });
  assert.deepEqual(adjustments, [{ user_ids: [member.uid], amount: 10, description, mode: 'admin_transfer' }]);
  await waitForText(balance, '9.0');
  assert.equal(await page.getByLabel('成员 ID').inputValue(), '', 'the form is emptied');
  expectClean(page);
  assert.deepEqual(page.dialogs, []);

  const info = await apiCall(memberBrowser, server, 'GET', '/api/energy/info');
  assert.equal(info.data.energy, 100 - 20 + 10, JSON.stringify(info));

  // Both ledgers show the transfer; the markup stays text.
  const ledgers = [
    ['/admin/energy/logs', '日志', '后台调整', '+1.0', 'admin_adjust'],
    ['/admin/energy/fund-logs', '公户流水', '管理转出', '-1.0', 'admin_transfer'],
  ];
  for (const [path, tab, typeName, amount, type] of ledgers) {
    await page.goto(`${server.url}${path}`);
    assert.equal(await page.getByRole('link', { name: tab, exact: true }).getAttribute('aria-current'), 'page');
    const row = page.locator('tr[data-log-row]', { hasText: description });
    await row.waitFor();
    assert.equal(await row.locator('.energy-amount').textContent(), amount);
    await waitForText(row.locator('.badge'), typeName);
    assert.equal(await row.locator('b').count(), 0);
    if (type === 'admin_adjust') assert.equal(await row.getByRole('link', { name: `#${uid}`, exact: true }).first().getAttribute('href'), `/space/${uid}`);
    else await waitForText(page.locator('[data-fund-balance]'), '9.0');
    await expectAccessible(page);

    // The type filter narrows the list and stays in the address.
    await page.getByLabel('类型').selectOption(type);
    await page.getByRole('button', { name: '筛选' }).click();
    await page.waitForURL(`${server.url}${path}?type=${type}`);
    await page.waitForFunction((name) => {
      const rows = [...document.querySelectorAll('tr[data-log-row]')];
      return rows.length > 0 && rows.every((r) => r.querySelector('.badge')?.textContent === name);
    }, typeName);
    expectClean(page);
  }
  await page.close();

  // A moderator is told, and nothing is asked of the API.
  server.sql(`UPDATE users SET role = 'moderator' WHERE id = ${member.uid}`);
  await signIn(memberBrowser, server, member.email);
  const moderator = await watchedPage(memberBrowser);
  const asked = [];
  moderator.on('request', (r) => { if (r.url().includes('/api/admin/energy')) asked.push(r.url()); });
  for (const path of ['/admin/energy', '/admin/energy/logs']) {
    await moderator.goto(`${server.url}${path}`);
    await moderator.getByRole('alert').filter({ hasText: '权限不足' }).waitFor();
  }
  assert.deepEqual(asked, []);
  await expectAccessible(moderator);
  expectClean(moderator);
  await moderator.close();
});
