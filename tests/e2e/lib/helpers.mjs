// Small helpers the browser tests share.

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
