// Small helpers the browser tests share.
import assert from 'node:assert/strict';

// The password of every account the tests create.
export const PASSWORD = 'Tessel#Kx7mQ9';

// An address no other test run uses.
export function uniqueEmail(tag) {
  return `${tag}-${Date.now()}-${Math.floor(Math.random() * 1e6)}@example.com`;
}

// JSON requests with the browser's cookies and CSRF token, outside any page.
export async function apiCall(browser, server, method, path, data) {
  const cookies = await browser.context.cookies(server.url);
  const csrf = cookies.find((c) => c.name === 'qrn_csrf')?.value ?? '';
  const res = await browser.context.request.fetch(`${server.url}${path}`,
    { method, headers: { 'X-CSRF-Token': csrf }, data });
  return res.json();
}

// Signs the browser in as `email` through the API, dropping any earlier
// session; with register it creates the account (which signs it in).
// Returns the API's user data (username, ...). Pages that test the forms
// themselves use the forms instead.
export async function signIn(browser, server, email, { register = false } = {}) {
  await browser.context.clearCookies();
  await browser.context.request.get(`${server.url}/auth/login`); // issues the CSRF cookie
  const body = register
    ? await apiCall(browser, server, 'POST', '/api/auth/register',
      { email, password: PASSWORD, confirm_password: PASSWORD })
    : await apiCall(browser, server, 'POST', '/api/auth/login', { email, password: PASSWORD });
  assert.equal(body.success, true, JSON.stringify(body));
  return body.data;
}

// Fills in and sends the login form of the open login page; the caller waits
// for where it leads.
export async function submitLogin(page, email, { password = PASSWORD, remember = false } = {}) {
  await page.getByLabel('邮箱').fill(email);
  await page.getByLabel('密码').fill(password);
  if (remember) await page.getByLabel(/保持登录/).check();
  await page.getByRole('button', { name: '登录', exact: true }).click();
}

// A page that records and dismisses native dialogs (alert, confirm) in
// page.dialogs, so a test can assert that none appeared.
export async function watchedPage(browser) {
  const page = await browser.newPage();
  page.dialogs = [];
  page.on('dialog', async (dialog) => {
    page.dialogs.push(dialog.message());
    await dialog.dismiss();
  });
  return page;
}
