// Registration and login in a real browser: the guidelines dialog and its
// countdown, the live password hints, signing in, logout, remember-me, the
// small-screen layout, error messages next to the form, and both forms in a
// browser that runs no script.
//
// Until the home page exists the forms are sent to a same-site file after
// signing in (any same-site target behaves alike), and who is signed in is
// asked of /api/auth/refresh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from './lib/server.mjs';
import { launch, expectClean, expectAccessible, expectAccessibleWithoutScript } from './lib/browser.mjs';
import { PASSWORD, uniqueEmail, apiCall, submitLogin } from './lib/helpers.mjs';

// A one-second reading time keeps the dialog's countdown short.
const SETTINGS = { 'registration.guidelines_timer': '1' };
const HOUR = 3600;
// A page of this site that renders without a template, as the landing place.
const LANDING = '/static/css/auth.css';

let server;
let browser;

// Every test starts signed out: the pages send signed-in visitors to "/".
async function freshPage() {
  await browser.context.clearCookies();
  return browser.newPage();
}

before(async () => {
  server = await startServer({ settings: SETTINGS });
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

async function sessionCookie() {
  const cookies = await browser.context.cookies(server.url);
  return cookies.find((c) => c.name === 'qrn_sid');
}

// Accepts the guidelines through the dialog that opens with the page: the
// accept button stays disabled until the countdown has run out.
async function acceptGuidelines(page) {
  const dialog = page.locator('#guidelines-dialog');
  await dialog.waitFor({ state: 'visible' });
  const agree = dialog.locator('[data-guidelines-agree]');
  assert.equal(await agree.isDisabled(), true, 'accept is locked while the countdown runs');
  await page.waitForFunction(() => !document.querySelector('[data-guidelines-agree]').disabled,
    null, { timeout: 5000 });
  await agree.click();
  await dialog.waitFor({ state: 'hidden' });
  assert.equal(await page.locator('[data-guidelines-accept]').isChecked(), true);
}

async function register(page, email) {
  await page.goto(`${server.url}/auth/register?redirect=${encodeURIComponent(LANDING)}`);
  await acceptGuidelines(page);
  await expectAccessible(page);
  await page.getByLabel('邮箱').fill(email);
  await page.getByLabel('密码', { exact: true }).fill(PASSWORD);
  await page.getByLabel('确认密码').fill(PASSWORD);
  // The page navigates away on success, so the answer is read on its way in.
  let answer;
  await page.route('**/api/auth/register', async (route) => {
    const response = await route.fetch();
    answer = { status: response.status(), body: await response.json() };
    await route.fulfill({ response });
  });
  await page.getByRole('button', { name: '注册', exact: true }).click();
  await page.waitForURL((url) => url.pathname !== '/auth/register');
  await page.unroute('**/api/auth/register');
  assert.equal(answer.status, 200, JSON.stringify(answer.body));
  assert.equal(answer.body.success, true);
  return answer.body.data;
}

// Who the browser's session belongs to, or '' when it is not signed in
// (asked outside the page, so a refusal is not a console error of the page).
async function signedInAs() {
  const body = await apiCall(browser, server, 'POST', '/api/auth/refresh');
  return body.success ? body.data.username : '';
}

async function logout() {
  const body = await apiCall(browser, server, 'POST', '/api/auth/logout');
  assert.equal(body.success, true);
}

test('a visitor registers, logs out and logs back in with remember-me', async () => {
  const email = uniqueEmail('e2e');

  const page = await freshPage();
  await page.goto(`${server.url}/auth/register`);
  // The password hints follow the typing.
  await acceptGuidelines(page);
  const lengthHint = page.locator('[data-rule="length"]');
  assert.equal(await lengthHint.evaluate((el) => el.classList.contains('is-met')), false);
  await page.getByLabel('密码', { exact: true }).fill(PASSWORD);
  assert.equal(await lengthHint.evaluate((el) => el.classList.contains('is-met')), true);
  expectClean(page);

  const user = await register(page, email);
  assert.match(user.username, /^[a-z0-9]{10}$/);
  await page.waitForURL(`${server.url}${LANDING}`);
  assert.ok((await sessionCookie())?.value, 'registration signs the person in');
  assert.equal(await signedInAs(), user.username);
  expectClean(page);

  await logout();
  assert.equal((await sessionCookie())?.value ?? '', '');
  assert.equal(await signedInAs(), '');

  await page.goto(`${server.url}/auth/login?redirect=${encodeURIComponent(LANDING)}`);
  await expectAccessible(page);
  await submitLogin(page, email, { remember: true });
  await page.waitForURL(`${server.url}${LANDING}`);
  assert.equal(await signedInAs(), user.username);
  // Remember-me gives the cookie the long lifetime (a day here, an hour without).
  const cookie = await sessionCookie();
  assert.ok(cookie.expires > Date.now() / 1000 + 2 * HOUR, `cookie expires at ${cookie.expires}`);
  expectClean(page);
  await page.close();
});

test('login follows a same-site redirect target and ignores a foreign one', async () => {
  const email = uniqueEmail('redir');
  const page = await freshPage();
  await register(page, email);
  await page.waitForURL(`${server.url}${LANDING}`);
  await browser.context.clearCookies();

  const cases = [
    // a file of this site stands in for any same-site page
    { target: '/static/css/auth.css', landing: '/static/css/auth.css',
      link: `/auth/register?redirect=${encodeURIComponent('/static/css/auth.css')}` },
  ];
  for (const { target, landing, link } of cases) {
    await page.goto(`${server.url}/auth/login?redirect=${encodeURIComponent(target)}`);
    assert.equal(await page.locator('.auth-card__switch a').getAttribute('href'), link);
    await submitLogin(page, email);
    await page.waitForURL(`${server.url}${landing}`);
    await browser.context.clearCookies();
  }
  expectClean(page);
  await page.close();

  // A foreign target is dropped, however it is disguised: the person lands
  // on this site's home page.
  const foreign = await freshPage();
  const hostile = ['//evil.example/x', '/\t/evil.example', '/\n/evil.example',
    '/\\evil.example', '/\\/evil.example', 'https://evil.example/', 'javascript:alert(1)'];
  for (const target of hostile) {
    await foreign.goto(`${server.url}/auth/login?redirect=${encodeURIComponent(target)}`);
    assert.equal(await foreign.locator('.auth-card__switch a').getAttribute('href'),
      '/auth/register', JSON.stringify(target));
  }
  await foreign.goto(`${server.url}/auth/login?redirect=${encodeURIComponent('/\t/evil.example')}`);
  await submitLogin(foreign, email);
  await foreign.waitForURL(`${server.url}/`);
  await foreign.close();
});

test('failures show the server message next to the form', async () => {
  const page = await freshPage();
  await page.goto(`${server.url}/auth/login`);
  await submitLogin(page, uniqueEmail('nobody'), { password: 'wrong-password-1' });
  const status = page.locator('[data-form-status]');
  await status.getByText('邮箱或密码错误').waitFor();
  assert.equal(await status.getAttribute('aria-live'), 'assertive');
  await page.locator('.toast', { hasText: '邮箱或密码错误' }).waitFor();
  // The browser reports the 401 answer itself; nothing else may go wrong.
  const problems = page.problems.filter((p) => !/status of 401/.test(p));
  assert.deepEqual(problems, []);
  await expectAccessible(page);

  // Checks done in the page, before any request.
  await page.goto(`${server.url}/auth/register`);
  await acceptGuidelines(page);
  await page.getByLabel('邮箱').fill('not-an-address');
  await page.getByLabel('密码', { exact: true }).fill(PASSWORD);
  await page.getByLabel('确认密码').fill(`${PASSWORD}x`);
  await page.getByRole('button', { name: '注册', exact: true }).click();
  assert.equal(await page.locator('[data-error-for="email"]').textContent(), '请输入有效的邮箱地址');
  assert.equal(await page.locator('[data-error-for="confirm_password"]').textContent(), '两次输入的密码不一致');
  assert.equal(await page.getByLabel('邮箱').getAttribute('aria-invalid'), 'true');
  await expectAccessible(page);
  await page.close();
});

test('both pages fit a 360px screen', async () => {
  const page = await freshPage();
  await page.setViewportSize({ width: 360, height: 740 });
  for (const path of ['/auth/login', '/auth/register']) {
    await page.goto(`${server.url}${path}`);
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok(overflow <= 0, `${path} scrolls sideways by ${overflow}px`);
    await expectAccessible(page);
  }
  const dialog = page.locator('#guidelines-dialog');
  await dialog.waitFor({ state: 'visible' });
  const box = await dialog.boundingBox();
  assert.ok(box.x >= 0 && box.x + box.width <= 360, `dialog spans ${box.x}..${box.x + box.width}`);
  expectClean(page);
  await page.close();
});

// Without script the forms are plain posts to their pages, which sign in
// or register and redirect, or show the page again with the refusal.
test('without script both forms still register and sign in', { timeout: 60_000 }, async () => {
  const plain = await launch({ javaScriptEnabled: false });
  try {
    const page = await plain.newPage();
    const email = uniqueEmail('noscript');
    const post = (click) => Promise.all([
      page.waitForResponse((r) => r.request().method() === 'POST'), click]).then(([r]) => r);
    const refusal = page.getByRole('alert');

    await page.goto(`${server.url}/auth/register?redirect=${encodeURIComponent(LANDING)}`);
    const fillRegistration = async () => {
      await page.getByLabel('邮箱').fill(email);
      await page.getByLabel('密码', { exact: true }).fill(PASSWORD);
      await page.getByLabel('确认密码').fill(PASSWORD);
    };
    await fillRegistration();
    // The script would insist on the guidelines first; the server does here.
    let res = await post(page.getByRole('button', { name: '注册', exact: true }).click());
    assert.equal(res.status(), 400);
    assert.equal((await refusal.textContent()).trim(), '请先阅读并同意社区准则');
    assert.equal(await page.getByLabel('邮箱').inputValue(), email);
    await expectAccessibleWithoutScript(page, browser);
    // The text, in place of the dialog (Chromium's switch for pages without
    // script leaves <noscript> unrendered, so only its markup is checked).
    assert.match(await page.content(), /<noscript>\s*<details[^]*社区准则全文/);
    await fillRegistration();
    await page.getByLabel('我已阅读并同意社区准则').check();
    res = await post(page.getByRole('button', { name: '注册', exact: true }).click());
    assert.equal(res.status(), 303);
    await page.waitForURL(`${server.url}${LANDING}`);
    assert.ok((await plain.context.cookies(server.url)).some((c) => c.name === 'qrn_sid'));

    await plain.context.clearCookies();
    await page.goto(`${server.url}/auth/login?redirect=${encodeURIComponent(LANDING)}`);
    res = await post(submitLogin(page, email, { password: 'wrong-password-1' }));
    assert.equal(res.status(), 401);
    assert.equal((await refusal.textContent()).trim(), '邮箱或密码错误');
    assert.equal(await page.getByLabel('邮箱').inputValue(), email);
    await expectAccessibleWithoutScript(page, browser);
    // The target survives the refusal.
    res = await post(submitLogin(page, email));
    assert.equal(res.status(), 303);
    await page.waitForURL(`${server.url}${LANDING}`);
    // The browser reports the refusals' statuses itself; nothing else may go wrong.
    assert.deepEqual(page.problems.filter((p) => !/status of 40[01]/.test(p)), []);
  } finally {
    await plain.close();
  }
});
