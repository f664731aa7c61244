// The profile, the profile review and the account settings in a real
// browser, with the staff review of profile changes switched on. A member
// opens /settings/profile (tabs, axe, a 360px screen), changes the
// signature and sees it wait for review; an admin approves it on
// /admin/audits and the member's profile then shows it. The admin, whose
// changes need no review, picks a 300×200 picture, keeps the crop box's
// square (the middle 200×200) and has the new avatar at once. On
// /settings/account a wrong current password is refused beside the form,
// and the right one signs the member out to the login page. A member's
// avatar waits for review and, once approved, shows in the header; a paid
// rename that is rejected comes back in the member's energy ledger.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { deflateSync } from 'node:zlib';
import { startServer } from './lib/server.mjs';
import { launch, expectClean, expectAccessible } from './lib/browser.mjs';
import { uniqueEmail, watchedPage, signIn, PASSWORD } from './lib/helpers.mjs';

let server;
let memberBrowser;
let adminBrowser;

const member = { email: uniqueEmail('profile') };
const admin = { email: uniqueEmail('reviewer') };

before(async () => {
  // Review on, for signatures at least (the test config leaves each type off).
  server = await startServer({
    settings: {
      'audit.enabled': 'true',
      'audit.bio_audit': 'true',
      'audit.avatar_audit': 'true',
      'audit.username_audit': 'true',
    },
  });
  [memberBrowser, adminBrowser] = await Promise.all([launch(), launch()]);
  const created = await signIn(memberBrowser, server, member.email, { register: true });
  [member.uid, member.name] = [created.id, created.username];
  await signIn(adminBrowser, server, admin.email, { register: true });
  server.sql(`UPDATE users SET role = 'admin' WHERE email = '${admin.email}'`);
  await signIn(adminBrowser, server, admin.email);
});

after(async () => {
  await Promise.all([memberBrowser?.close(), adminBrowser?.close()]);
  await server?.stop();
});

// A toast fades in; axe would measure its contrast half-way.
async function toastsShown(page) {
  await page.waitForFunction(() => document.getAnimations()
    .every((a) => a.animationName !== 'toast-in' || a.playState === 'finished'));
}

async function fitsPhone(page, path) {
  await page.setViewportSize({ width: 360, height: 740 });
  await page.goto(`${server.url}${path}`);
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  assert.ok(overflow <= 0, `${path} scrolls sideways by ${overflow}px`);
  await expectAccessible(page);
  await page.setViewportSize({ width: 1280, height: 800 });
}

// A width×height RGB PNG with a diagonal gradient, made here.
function png(width, height) {
  const table = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = table[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), body.length + 4);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8); // 8-bit RGB
  const rows = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) {
    const row = y * (width * 3 + 1);
    for (let x = 0; x < width; x++) {
      rows.set([Math.round((x / width) * 255), Math.round((y / height) * 255), 160], row + 1 + x * 3);
    }
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header), chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0)),
  ]);
}

test('profile: the tabs and the page, on a desktop and a phone', async () => {
  const page = await watchedPage(memberBrowser);
  await page.goto(`${server.url}/settings/profile`);
  const nav = page.getByRole('navigation', { name: '个人设置' });
  assert.equal(await nav.getByRole('link', { name: '个人资料' }).getAttribute('aria-current'), 'page');
  for (const tab of ['账号安全', '登录设备', '收藏夹', '域能', '通知设置']) {
    assert.equal(await nav.getByRole('link', { name: tab }).count(), 1, tab);
  }
  assert.equal(await page.getByLabel('用户名').inputValue(), member.name);
  await page.getByText('首次改名免费，之后每次改名需消耗域能').waitFor();
  await page.getByText('审核通过后才会生效').waitFor(); // a member's changes are reviewed
  await expectAccessible(page);
  await fitsPhone(page, '/settings/profile');
  expectClean(page);
  await page.close();
});

test('a signature waits for review, and an admin approves it', async () => {
  const bio = '在山里写代码，也写诗';
  const page = await watchedPage(memberBrowser);
  await page.goto(`${server.url}/settings/profile`);
  const badge = page.locator('[data-pending-badge="bio"]');
  assert.equal(await badge.isVisible(), false);
  await page.getByLabel('个性签名').fill(bio);
  assert.equal(await page.locator('[data-bio-count]').textContent(), `${Array.from(bio).length} / 128`);
  const sent = page.waitForRequest((r) => r.url().endsWith('/api/settings/profile'));
  await page.getByRole('button', { name: '保存资料' }).click();
  assert.deepEqual((await sent).postDataJSON(), { username: member.name, bio });
  await page.locator('.toast', { hasText: '修改已提交审核' }).waitFor();
  await badge.waitFor();
  assert.equal(await badge.textContent(), '审核中');
  await toastsShown(page);
  await expectAccessible(page);

  // The admin finds it among the pending changes and approves it.
  const review = await watchedPage(adminBrowser);
  await review.goto(`${server.url}/admin/audits`);
  const row = review.locator('tr[data-audit-row]', { hasText: bio });
  await row.waitFor();
  assert.equal(await row.getByRole('link', { name: member.name }).getAttribute('href'), `/space/${member.uid}`);
  await row.getByText('个性签名').waitFor();
  await expectAccessible(review);
  await row.getByRole('button', { name: /^通过/ }).click();
  await review.locator('.toast', { hasText: '审核通过' }).waitFor();
  await row.waitFor({ state: 'detached' });
  await review.getByText('没有待审核的修改').waitFor();
  expectClean(review);
  await review.close();

  // The member's profile now holds it, no longer under review.
  await page.reload();
  assert.equal(await page.getByLabel('个性签名').inputValue(), bio);
  assert.equal(await badge.isVisible(), false);
  expectClean(page);
  await page.close();
});

test('an admin crops and uploads an avatar, shown at once', async () => {
  const page = await watchedPage(adminBrowser);
  await page.goto(`${server.url}/settings/profile`);
  await page.getByLabel('选择图片').setInputFiles({ name: 'avatar.png', mimeType: 'image/png', buffer: png(300, 200) });
  const crop = page.locator('[data-avatar-crop]');
  await crop.waitFor();
  // the crop box starts on the largest square in the middle
  assert.equal(await crop.locator('[data-crop-size]').textContent(), '选区 200 × 200 像素（原图 300 × 200）');
  await expectAccessible(page);

  // (Chromium does not hand multipart bodies with files to the test: the
  // crop shows in the box above, the result in the stored picture below.)
  const sent = page.waitForResponse((r) => r.url().endsWith('/api/settings/avatar'));
  await page.getByRole('button', { name: '上传头像' }).click();
  assert.equal((await sent).status(), 200);
  await crop.waitFor({ state: 'hidden' });
  const avatar = page.locator('img[data-profile-avatar]');
  await avatar.waitFor();
  const src = await avatar.getAttribute('src');
  assert.match(src, /^\/uploads\/avatars\/.+\.webp$/);
  assert.equal(await page.locator('.nav-user img.avatar').getAttribute('src'), src);
  await page.waitForFunction(() => {
    const img = document.querySelector('img[data-profile-avatar]');
    return img.complete && img.naturalWidth === 512 && img.naturalHeight === 512;
  });
  assert.equal(await page.locator('[data-pending-badge="avatar"]').isVisible(), false);
  expectClean(page);
  await page.close();
});

test('a member\'s avatar waits for review; approved, the header shows it', async () => {
  const page = await watchedPage(memberBrowser);
  await page.goto(`${server.url}/settings/profile`);
  await page.getByLabel('选择图片').setInputFiles({ name: 'me.png', mimeType: 'image/png', buffer: png(400, 300) });
  await page.locator('[data-avatar-crop]').waitFor();
  await page.getByRole('button', { name: '上传头像' }).click();
  await page.locator('.toast', { hasText: '头像已提交审核' }).waitFor();
  await page.locator('[data-pending-badge="avatar"]').waitFor();

  const review = await watchedPage(adminBrowser);
  await review.goto(`${server.url}/admin/audits`);
  const row = review.locator('tr[data-audit-row]', { hasText: '头像' });
  await row.waitFor();
  const proposed = await row.locator('img').getAttribute('src');
  assert.match(proposed, /^\/uploads\/avatars\/.+\.webp$/);
  await row.getByRole('button', { name: /^通过/ }).click();
  await review.locator('.toast', { hasText: '审核通过' }).waitFor();
  expectClean(review);
  await review.close();

  await page.reload();
  assert.equal(await page.locator('.nav-user img.avatar').getAttribute('src'), proposed);
  assert.equal(await page.locator('[data-pending-badge="avatar"]').isVisible(), false);
  expectClean(page);
  await page.close();
});

test('a paid rename that is rejected comes back in the energy ledger', async () => {
  // The free first rename is used up; the member has 10.0 energy.
  server.sql(`INSERT INTO user_tasks (user_id, task_type, created_at, updated_at)
              VALUES (${member.uid}, 'username', now(), now()) ON CONFLICT DO NOTHING`);
  server.sql(`UPDATE users SET energy = 100 WHERE id = ${member.uid}`);
  const page = await watchedPage(memberBrowser);
  await page.goto(`${server.url}/settings/profile`);
  await page.getByLabel('用户名').fill('想换的名字');
  await page.getByRole('button', { name: '保存资料' }).click();
  await page.locator('.toast', { hasText: '修改已提交审核' }).waitFor();

  const review = await watchedPage(adminBrowser);
  await review.goto(`${server.url}/admin/audits`);
  const row = review.locator('tr[data-audit-row]', { hasText: '想换的名字' });
  await row.getByRole('button', { name: /^拒绝/ }).click();
  const dialog = review.getByRole('dialog');
  await dialog.getByRole('textbox').fill('名字不合适');
  await dialog.getByRole('button', { name: /拒绝/ }).click();
  await review.locator('.toast', { hasText: '已拒绝' }).waitFor();
  expectClean(review);
  await review.close();

  await page.goto(`${server.url}/settings/energy`);
  const rows = page.locator('[data-ledger-rows] tr');
  await rows.first().waitFor();
  const ledger = await rows.allTextContents();
  assert.ok(ledger.some((r) => r.includes('改名审核被拒，返还 6.0 域能')), ledger.join(' | '));
  assert.ok(ledger.some((r) => r.includes('改名消耗 6.0 域能')), ledger.join(' | '));
  await expectAccessible(page);
  expectClean(page);
  await page.close();
});

test('password: a wrong current one is refused, the right one signs out', async () => {
  const page = await watchedPage(memberBrowser);
  await page.goto(`${server.url}/settings/account`);
  assert.equal(await page.getByRole('link', { name: '账号安全' }).getAttribute('aria-current'), 'page');
  await expectAccessible(page);
  await fitsPhone(page, '/settings/account');

  const next = 'Tessel#Nw5pR8';
  await page.getByLabel('当前密码').fill('Wrong#Pass123');
  await page.getByLabel('新密码', { exact: true }).fill(next);
  await page.getByLabel('再次输入新密码').fill(next);
  await page.getByRole('button', { name: '修改密码' }).click();
  await page.getByRole('alert').filter({ hasText: '当前密码错误' }).waitFor();
  assert.equal(page.url(), `${server.url}/settings/account`);

  await page.getByLabel('当前密码').fill(PASSWORD);
  await page.getByRole('button', { name: '修改密码' }).click();
  await page.locator('.toast', { hasText: '密码已修改，请重新登录' }).waitFor();
  await page.waitForURL(/\/auth\/login/);
  assert.equal(await page.locator('[data-action="logout"]').count(), 0, 'signed out');
  // The browser reports the 403 answer itself; nothing else may go wrong.
  assert.deepEqual(page.problems.filter((p) => !/status of 403/.test(p)), []);
  assert.deepEqual(page.dialogs, []);
  await page.close();
});
