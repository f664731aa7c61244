// The community around a post in a real browser, with two members in two
// browsers: the author comments on their own post; a reader answers with an
// @-mention chosen in the picker, and the author answers back; the author
// finds the reply and the mention in the message centre, with the header
// badge counting down as they are read. Likes, dislikes and follows show
// their state and counts on the post page. A comment carrying markup or a
// javascript: link is shown as text and runs nothing. Own comments are
// deleted after the page's dialog; the back office lists and deletes
// comments for an admin and refuses a moderator.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from './lib/server.mjs';
import { launch, expectClean, expectAccessible } from './lib/browser.mjs';
import { uniqueEmail, apiCall, watchedPage, signIn } from './lib/helpers.mjs';

let server;
let authorBrowser;
let readerBrowser;
let postId;

const author = { email: uniqueEmail('author') };
const reader = { email: uniqueEmail('reader') };
const admin = { email: uniqueEmail('staff') };
const FIRST_COMMENT = '第一条评论：欢迎大家讨论\n第二行也要保留';

before(async () => {
  server = await startServer();
  [authorBrowser, readerBrowser] = await Promise.all([launch(), launch()]);
  for (const [member, browser] of [[author, authorBrowser], [reader, readerBrowser]]) {
    const user = await signIn(browser, server, member.email, { register: true });
    member.name = user.username;
    member.uid = user.id;
    // Level 2: may write, comment and be mentioned. Read at login.
    server.sql(`UPDATE users SET exp = 300 WHERE email = '${member.email}'`);
    await signIn(browser, server, member.email);
  }
  const created = await apiCall(authorBrowser, server, 'POST', '/api/studio/posts',
    { title: `社区讨论 ${Date.now()}`, body: '欢迎在评论区交流。' });
  assert.equal(created.success, true, JSON.stringify(created));
  assert.equal(created.data.status, 'approved', 'review is off: the post is public at once');
  postId = created.data.id;
});

after(async () => {
  await authorBrowser?.close();
  await readerBrowser?.close();
  await server?.stop();
});

// The post page once its first page of comments is in.
async function openPost(browser, hash = '') {
  const page = await watchedPage(browser);
  await page.goto(`${server.url}/posts/${postId}${hash}`);
  await page.locator('[data-comments-status]').waitFor({ state: 'hidden' });
  return page;
}

const commentTotal = async (page) => Number(await page.locator('[data-comment-total]').textContent());
const comment = (page, text) => page.locator('.comment', { has: page.locator(':scope > .comment__main > .comment__content > .comment__body', { hasText: text }) });

// The header badge: 0 when hidden, else its number.
async function badge(page) {
  const node = page.locator('[data-unread-badge]');
  if (await node.isHidden()) return 0;
  return Number(await node.getAttribute('data-unread-count'));
}

async function waitForBadge(page, count) {
  await page.waitForFunction((n) => {
    const node = document.querySelector('[data-unread-badge]');
    return node && (n === 0 ? node.hidden : !node.hidden && node.getAttribute('data-unread-count') === String(n));
  }, count);
}

async function unreadFromApi(browser) {
  const body = await apiCall(browser, server, 'GET', '/api/messages/unread');
  assert.equal(body.success, true, JSON.stringify(body));
  return body.data.unread;
}

test('members comment and reply with a mention; the author reads the notices', async () => {
  // The author comments on their own post.
  const mine = await openPost(authorBrowser);
  await mine.getByText('还没有评论，来说两句吧').waitFor();
  assert.equal(await commentTotal(mine), 0);
  await mine.getByLabel('你的评论').fill(FIRST_COMMENT);
  assert.equal(await mine.locator('[data-counter]').textContent(), `${[...FIRST_COMMENT].length} / 10000`);
  await mine.getByRole('button', { name: '发表评论' }).click();
  const first = comment(mine, '第一条评论');
  await first.waitFor();
  assert.equal(await commentTotal(mine), 1);
  assert.equal(await mine.getByLabel('你的评论').inputValue(), '', 'the box is emptied');
  assert.equal(await first.locator('.comment__body').first().textContent(), FIRST_COMMENT, 'line breaks are kept');
  await first.getByRole('button', { name: '删除' }).waitFor();
  assert.equal(await first.getByRole('link', { name: author.name }).getAttribute('href'), `/space/${author.uid}`);
  expectClean(mine);
  await mine.close();

  // The reader answers it, mentioning the author through the picker.
  const page = await openPost(readerBrowser);
  const thread = comment(page, '第一条评论');
  assert.equal(await thread.getByRole('button', { name: '删除' }).count(), 0, 'not the reader\'s to delete');
  await thread.getByRole('button', { name: '回复', exact: true }).click();
  const box = page.getByLabel(`回复 @${author.name}`);
  await box.waitFor();
  assert.equal(await box.inputValue(), '', 'the reply box starts empty');
  await box.pressSequentially(`@${author.name.slice(0, 3)}`);
  const option = page.getByRole('option', { name: author.name });
  await option.waitFor();
  await expectAccessible(page); // the open list with its active option
  const names = await page.getByRole('option').evaluateAll((nodes) => nodes.map((n) => n.getAttribute('data-username')));
  for (let i = 0; i < names.indexOf(author.name); i++) await box.press('ArrowDown');
  assert.equal(await option.getAttribute('aria-selected'), 'true');
  await box.press('Enter');
  await page.getByRole('listbox').waitFor({ state: 'hidden' });
  assert.equal(await box.inputValue(), `@${author.name} `);
  await box.pressSequentially('写得很好，期待下一篇');
  await page.getByRole('button', { name: '发表回复' }).click();
  const reply = comment(page, '写得很好');
  await reply.waitFor();
  const replyId = await reply.getAttribute('data-comment-id');
  await page.locator('.toast', { hasText: /回复|成功/ }).first().waitFor();
  const mention = reply.locator('.comment__body a.mention');
  assert.equal(await mention.textContent(), `@${author.name}`);
  assert.equal(await mention.getAttribute('href'), `/space/${author.uid}`);
  assert.equal(await commentTotal(page), 2);
  await expectAccessible(page);

  // The thread fits a phone.
  await page.setViewportSize({ width: 360, height: 740 });
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  assert.ok(overflow <= 0, `the post page scrolls sideways by ${overflow}px`);
  await expectAccessible(page);
  expectClean(page);
  assert.deepEqual(page.dialogs, []);
  await page.close();

  // The author opens the thread and answers the reply: theirs stays in the
  // same flat list and names whom it answers.
  const back = await openPost(authorBrowser);
  await comment(back, '第一条评论').getByRole('button', { name: '查看 1 条回复' }).click();
  const readerReply = comment(back, '写得很好');
  await readerReply.waitFor();
  await readerReply.getByRole('button', { name: '回复', exact: true }).click();
  await back.getByLabel(`回复 @${reader.name}`).fill('谢谢支持');
  await back.getByRole('button', { name: '发表回复' }).click();
  const answer = comment(back, '谢谢支持');
  await answer.waitFor();
  assert.equal((await answer.locator('.comment__reply-to').textContent()).trim(), `回复 @${reader.name}`);
  assert.equal(await back.locator('.reply-list > .comment').count(), 2);
  assert.equal(await commentTotal(back), 3);
  await expectAccessible(back);
  expectClean(back);
  await back.close();

  // One more mention, in a comment of its own.
  const again = await apiCall(readerBrowser, server, 'POST', `/api/posts/${postId}/comments`,
    { body: `@${author.name} 补充一点：第二篇什么时候写？` });
  assert.equal(again.success, true, JSON.stringify(again));

  // The reply and both mentions wait in the author's message centre; the
  // badge says how many are unread.
  const unread = await unreadFromApi(authorBrowser);
  assert.ok(unread >= 3, `the author has ${unread} unread notices`);
  const inbox = await watchedPage(authorBrowser);
  await inbox.goto(`${server.url}/messages`);
  await waitForBadge(inbox, unread);
  assert.equal(await inbox.getByRole('link', { name: '全部', exact: true }).getAttribute('aria-current'), 'page');
  const unreadItems = inbox.locator('.message.is-unread');
  assert.equal(await unreadItems.count(), unread);
  const byType = (name) => inbox.locator('.message', { has: inbox.locator('.message__type', { hasText: name }) });
  const linkTo = (id) => `/posts/${postId}#comment-${id}`;
  for (const [type, id] of [['回复', replyId], ['提及', replyId], ['提及', again.data.id]]) {
    await byType(type).locator(`a[data-message-link][href="${linkTo(id)}"]`).waitFor();
  }
  await expectAccessible(inbox);

  // One marked read: the badge counts down without a reload.
  await byType('回复').first().getByRole('button', { name: '标为已读' }).click();
  await waitForBadge(inbox, unread - 1);
  assert.equal(await unreadItems.count(), unread - 1);

  // Following a link marks its message read first; the post page scrolls
  // to the comment.
  const mentionItem = byType('提及').filter({ has: inbox.locator(`a[href="${linkTo(again.data.id)}"]`) });
  await mentionItem.getByRole('link').click();
  await inbox.waitForURL(`${server.url}${linkTo(again.data.id)}`);
  await inbox.locator(`#comment-${again.data.id}.is-target`).waitFor();
  await waitForBadge(inbox, unread - 2);
  await inbox.goto(`${server.url}/messages`);
  assert.equal(await mentionItem.getAttribute('class'), 'message');
  assert.equal(await badge(inbox), unread - 2);

  // The rest at once.
  await inbox.getByRole('button', { name: '全部标为已读' }).click();
  await waitForBadge(inbox, 0);
  assert.equal(await unreadItems.count(), 0);
  await inbox.getByText('没有未读消息').waitFor();
  assert.equal(await inbox.getByRole('button', { name: '全部标为已读' }).isHidden(), true);
  assert.equal(await unreadFromApi(authorBrowser), 0);

  // Another tab keeps its own link marked.
  await inbox.getByRole('link', { name: '评论与提及' }).click();
  await inbox.waitForURL(/\?tab=mention/);
  assert.equal(await inbox.getByRole('link', { name: '评论与提及' }).getAttribute('aria-current'), 'page');
  await expectAccessible(inbox);
  expectClean(inbox);
  assert.deepEqual(inbox.dialogs, []);
  await inbox.close();
});

test('likes, dislikes and follows show on the post page', async () => {
  const page = await openPost(readerBrowser);
  const like = page.locator('[data-reaction="like"]');
  const dislike = page.locator('[data-reaction="dislike"]');
  const state = async () => ({
    like: await like.getAttribute('aria-pressed'),
    likes: await like.locator('[data-reaction-count]').textContent(),
    dislike: await dislike.getAttribute('aria-pressed'),
    dislikes: await dislike.locator('[data-reaction-count]').textContent(),
  });
  // Each click and the state it leaves: a repeat takes the reaction back,
  // and like and dislike exclude each other.
  const steps = [
    [null, { like: 'false', likes: '0', dislike: 'false', dislikes: '0' }],
    [like, { like: 'true', likes: '1', dislike: 'false', dislikes: '0' }],
    [dislike, { like: 'false', likes: '0', dislike: 'true', dislikes: '1' }],
    [dislike, { like: 'false', likes: '0', dislike: 'false', dislikes: '0' }],
    [like, { like: 'true', likes: '1', dislike: 'false', dislikes: '0' }],
  ];
  for (const [button, expected] of steps) {
    if (button) {
      const answered = page.waitForResponse((r) => r.url().includes(`/api/posts/${postId}/`) && r.request().method() === 'POST');
      await button.click();
      await answered;
      await page.waitForFunction(() => !document.querySelector('[data-reaction][aria-busy]'));
    }
    assert.deepEqual(await state(), expected);
  }
  assert.equal(await page.locator('[data-post-stat="likes"]').textContent(), '1');

  // The reader's reaction is read back after a reload.
  await page.reload();
  await page.waitForFunction(() => document.querySelector('[data-reaction="like"]').getAttribute('aria-pressed') === 'true');
  assert.deepEqual(await state(), steps.at(-1)[1]);

  // Following the author; when the author follows back it is mutual.
  const follow = page.locator('[data-follow]');
  await follow.waitFor();
  const followCases = [
    [{ text: '关注', pressed: 'false' }, () => follow.click()],
    [{ text: '已关注', pressed: 'true' }, async () => {
      const back = await apiCall(authorBrowser, server, 'POST', `/api/users/${reader.uid}/follow`);
      assert.equal(back.data.is_following, true, JSON.stringify(back));
      await page.reload();
    }],
    [{ text: '互相关注', pressed: 'true' }, null],
  ];
  for (const [expected, next] of followCases) {
    await page.waitForFunction(({ text, pressed }) => {
      const b = document.querySelector('[data-follow]');
      return !b.hidden && b.textContent.trim() === text && b.getAttribute('aria-pressed') === pressed && !b.hasAttribute('aria-busy');
    }, expected);
    if (next) await next();
  }
  await expectAccessible(page);
  expectClean(page);
  await page.close();

  // The author has no button to follow themself.
  const own = await openPost(authorBrowser);
  assert.equal(await own.locator('[data-follow]').count(), 0);
  assert.equal(await own.locator('[data-reaction="like"]').getAttribute('aria-pressed'), 'false');
  assert.equal(await own.locator('[data-reaction="like"] [data-reaction-count]').textContent(), '1');
  expectClean(own);
  await own.close();

  // A visitor is sent to the login page, and comes back afterwards.
  await readerBrowser.context.clearCookies();
  try {
    const visitor = await openPost(readerBrowser);
    assert.equal(await visitor.getByRole('link', { name: '关注' }).getAttribute('href'), `/auth/login?redirect=%2Fposts%2F${postId}`);
    await visitor.getByText('登录后参与评论').waitFor();
    assert.equal(await visitor.getByRole('button', { name: '回复', exact: true }).count(), 0);
    await visitor.locator('[data-reaction="like"]').click();
    await visitor.waitForURL(`${server.url}/auth/login?redirect=${encodeURIComponent(`/posts/${postId}`)}`);
    await expectAccessible(visitor);
    expectClean(visitor);
    await visitor.close();
  } finally {
    await signIn(readerBrowser, server, reader.email);
  }
});

test('markup and javascript: links in a comment stay text', async () => {
  const body = '<img src=x onerror=alert(1)> 点这里 javascript:alert(1) <script>alert(2)</script> @<b>nobody</b>';
  const page = await openPost(readerBrowser);
  await page.getByLabel('你的评论').fill(body);
  await page.getByRole('button', { name: '发表评论' }).click();
  await comment(page, '点这里').waitFor();

  // Seen by another member after a fresh load too.
  const other = await openPost(authorBrowser);
  for (const view of [page, other]) {
    const shown = comment(view, '点这里').locator('.comment__body');
    assert.equal(await shown.textContent(), body);
    await view.waitForTimeout(300); // a late handler would have fired by now
    const section = view.locator('#comments');
    assert.equal(await section.locator('img, script, b, [onerror], a[href^="javascript:"]').count(), 0);
    assert.deepEqual(view.dialogs, []);
    expectClean(view);
  }
  await other.close();

  // The reader deletes it again after confirming in the page's dialog.
  const before = await commentTotal(page);
  const dialog = page.getByRole('dialog', { name: '删除评论' });
  await comment(page, '点这里').getByRole('button', { name: '删除' }).click();
  await dialog.waitFor();
  await expectAccessible(page);
  await dialog.getByRole('button', { name: '取消' }).click();
  await dialog.waitFor({ state: 'hidden' });
  await comment(page, '点这里').getByRole('button', { name: '删除' }).click();
  await dialog.getByRole('button', { name: '删除' }).click();
  await page.locator('.toast', { hasText: '删除成功' }).waitFor();
  await comment(page, '点这里').waitFor({ state: 'detached' });
  assert.equal(await commentTotal(page), before - 1);
  expectClean(page);
  await page.close();
});

test('the back office lists and deletes comments for admins only', async () => {
  await signIn(authorBrowser, server, admin.email, { register: true });
  server.sql(`UPDATE users SET role = 'admin' WHERE email = '${admin.email}'`);
  await signIn(authorBrowser, server, admin.email);
  const page = await watchedPage(authorBrowser);
  await page.goto(`${server.url}/admin/comments`);
  const row = (text) => page.locator('tr[data-comment-row]', { hasText: text });
  await row('第一条评论').waitFor();
  assert.equal(await row('第一条评论').getByRole('link').getAttribute('href'), `/posts/${postId}#comment-${await row('第一条评论').getAttribute('data-comment-row')}`);
  await row('第一条评论').getByText(author.name).waitFor();
  await expectAccessible(page);

  // Searching narrows the list and keeps the keyword in the address.
  await page.getByLabel('关键词').fill('写得很好');
  await page.getByRole('button', { name: '搜索' }).click();
  await page.waitForURL(/keyword=/);
  await page.waitForFunction(() => document.querySelectorAll('tr[data-comment-row]').length === 1);
  await row('写得很好').waitFor();

  // Deleting asks first.
  await row('写得很好').getByRole('button', { name: /删除/ }).click();
  const dialog = page.getByRole('dialog', { name: '删除评论' });
  await dialog.waitFor();
  assert.match(await dialog.textContent(), /写得很好/);
  await expectAccessible(page);
  await dialog.getByRole('button', { name: '删除' }).click();
  await page.locator('.toast', { hasText: '删除成功' }).waitFor();
  await page.waitForFunction(() => {
    const rows = document.querySelectorAll('tr[data-comment-row]');
    return rows.length === 0 || [...rows].every((r) => r.textContent.includes('已删除'));
  });
  await expectAccessible(page);
  expectClean(page);
  assert.deepEqual(page.dialogs, []);
  await page.close();

  // A moderator sees the API's refusal where the list would be.
  server.sql(`UPDATE users SET role = 'moderator' WHERE email = '${reader.email}'`);
  await signIn(readerBrowser, server, reader.email);
  const moderator = await watchedPage(readerBrowser);
  await moderator.goto(`${server.url}/admin/comments`);
  await moderator.getByRole('alert').filter({ hasText: '权限不足' }).waitFor();
  assert.equal(await moderator.locator('[data-comment-results]').isHidden(), true);
  await expectAccessible(moderator);
  await moderator.close();
});
