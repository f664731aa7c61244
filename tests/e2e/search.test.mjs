// Search in a real browser. A visitor types into the header's search box on
// the home page and lands on the results page: the matching post's title
// shows the words found highlighted, an unrelated post is not listed, and a
// word only the body holds is found through the post's snippet. No query,
// a query without matches (shown as typed, markup included, as text) and an
// over-long one each get their own state. On a phone the header box is in
// reach with the menu closed and the results fit the screen; every state
// passes axe. The JSON API ranks the post first.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from './lib/server.mjs';
import { launch, expectClean, expectAccessible } from './lib/browser.mjs';
import { uniqueEmail, apiCall, watchedPage, signIn } from './lib/helpers.mjs';

let server;
let browser;
let postId;
let otherId;

const TITLE = '支持中文吗';
const BODY = '这篇文章介绍分布式数据库系统的设计取舍，以及在实际项目里踩过的坑。';
const OTHER_TITLE = '周末爬山记';
const OTHER_BODY = '天气晴朗，山路好走，适合和朋友一起出门走走。';

before(async () => {
  server = await startServer();
  browser = await launch();
  // The author: level 2, so the posts are public at once (review is off).
  const email = uniqueEmail('author');
  const author = await signIn(browser, server, email, { register: true });
  server.sql(`UPDATE users SET exp = 300 WHERE id = ${author.id}`);
  await signIn(browser, server, email);
  const ids = [];
  for (const [title, body] of [[TITLE, BODY], [OTHER_TITLE, OTHER_BODY]]) {
    const created = await apiCall(browser, server, 'POST', '/api/studio/posts', { title, body });
    assert.equal(created.success, true, JSON.stringify(created));
    assert.equal(created.data.status, 'approved');
    ids.push(created.data.id);
  }
  [postId, otherId] = ids;
  // Everything below is seen by a visitor.
  await browser.context.clearCookies();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

const headerBox = (page) => page.getByRole('banner').getByRole('searchbox', { name: '搜索文章' });
const results = (page) => page.locator('.search-results > .post-item');
const titleLink = (page) => page.getByRole('link', { name: TITLE, exact: true });

// Types the query into the header's box and sends it with Enter, as a
// person does; resolves once the results page for it is loaded.
async function searchFromHeader(page, query) {
  const box = headerBox(page);
  await box.fill(query);
  await box.press('Enter');
  await page.waitForURL((url) => url.pathname === '/search' && url.searchParams.get('q') === query);
}

test('a visitor searches from the header and finds a post by its title and by its body', async () => {
  const page = await watchedPage(browser);
  await page.goto(`${server.url}/`);
  await searchFromHeader(page, '中文');
  assert.equal(await headerBox(page).inputValue(), '中文', 'the box keeps the query');
  await page.getByText('找到 1 篇相关文章').waitFor();
  assert.equal(await results(page).count(), 1);
  // The highlighted part sits inside the title with nothing added around it.
  assert.equal(await titleLink(page).textContent(), TITLE);
  assert.deepEqual(await titleLink(page).locator('mark.search-hit').allTextContents(), ['中文']);
  assert.equal(await titleLink(page).getAttribute('href'), `/posts/${postId}`);
  assert.equal(await page.getByText(OTHER_TITLE).count(), 0, 'the unrelated post is not listed');
  await expectAccessible(page);
  expectClean(page);

  // A word only the body holds: the post is found, the hit is in its snippet.
  await searchFromHeader(page, '数据库');
  const item = results(page).filter({ has: titleLink(page) });
  await item.waitFor();
  assert.equal(await titleLink(page).locator('mark').count(), 0);
  const snippet = item.locator('.search-result__snippet');
  assert.deepEqual(await snippet.locator('mark.search-hit').allTextContents(), ['数据库']);
  assert.match(await snippet.textContent(), /分布式数据库系统/);
  await expectAccessible(page);

  await titleLink(page).click();
  await page.waitForURL(`${server.url}/posts/${postId}`);
  expectClean(page);
  await page.close();
});

test('no query, no match and an over-long query each say so', async () => {
  const page = await watchedPage(browser);
  await page.goto(`${server.url}/`);

  // Sending the empty box: the page asks for a query.
  await page.getByRole('banner').getByRole('button', { name: '搜索', exact: true }).click();
  await page.waitForURL((url) => url.pathname === '/search');
  await page.getByText('输入关键词搜索文章').waitFor();
  assert.equal(await results(page).count(), 0);
  await expectAccessible(page);

  // No match: the query is shown as typed, its markup as text.
  const query = '<i>量子纠缠</i>';
  await searchFromHeader(page, query);
  const empty = page.locator('.empty-state__title');
  assert.equal(await empty.textContent(), `没有找到与“${query}”相关的文章`);
  assert.equal(await page.locator('main i').count(), 0);
  assert.equal(await results(page).count(), 0);
  await expectAccessible(page);
  expectClean(page);

  // Over 100 characters (the box takes no more, so through the address).
  const answer = await page.goto(`${server.url}/search?q=${encodeURIComponent('长'.repeat(101))}`);
  assert.ok(answer.status() < 500, `answered ${answer.status()}`);
  assert.match(await page.getByRole('alert').textContent(), /过长/);
  assert.equal(await page.locator('.search-results, .empty-state').count(), 0);
  await expectAccessible(page);
  // A refused query may be answered with a 4xx status, which Chromium
  // reports in the console as a failed load; nothing else may show there.
  assert.deepEqual(page.problems.filter((p) => !/status of 4\d\d/.test(p)), []);
  await page.close();
});

test('on a phone the header box is at hand and the results fit the screen', async () => {
  const page = await watchedPage(browser);
  await page.setViewportSize({ width: 360, height: 740 });
  await page.goto(`${server.url}/`);
  assert.equal(await page.getByRole('button', { name: '菜单' }).getAttribute('aria-expanded'), 'false');
  await searchFromHeader(page, '中文');
  await titleLink(page).waitFor();
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  assert.ok(overflow <= 0, `the results page scrolls sideways by ${overflow}px at 360 px`);
  await expectAccessible(page);
  expectClean(page);
  await page.close();
});

test('the search API lists the post first', async () => {
  const body = await apiCall(browser, server, 'GET', `/api/search?q=${encodeURIComponent('中文')}`);
  assert.equal(body.success, true, JSON.stringify(body));
  const ids = body.data.items.map((item) => item.id);
  assert.equal(ids[0], postId, JSON.stringify(body.data));
  assert.equal(body.data.items[0].title, TITLE);
  assert.ok(!ids.includes(otherId), JSON.stringify(body.data));
});
