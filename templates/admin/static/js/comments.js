// Back office: comment moderation (/admin/comments).
//
// Reads GET /api/admin/comments?keyword=&page=&page_size= and builds the
// table rows with textContent only (bodies, names and titles are members'
// text). The keyword and page are kept in the address with
// history.pushState, so back and forward step through earlier searches.
// "删除" asks in #comment-delete-dialog, then sends
// DELETE /api/admin/comments/:id and reads the page again. When the API
// refuses (a moderator gets 权限不足) its message takes the table's place.
// The paging, the address and the refusal are list_page.js's.
import { api, toast, setBusy } from "/shared/static/js/app.js";
import { el, positiveId, readPage, wallTimeNode } from "/shared/static/js/ui.js";
import { createListPage } from "/admin/static/js/list_page.js";

const PAGE_SIZE = 20;
const EXCERPT_CHARS = 120;

const root = document.querySelector("[data-admin-comments]");

function excerpt(text, max = EXCERPT_CHARS) {
  const chars = Array.from(String(text ?? ""));
  return chars.length > max ? `${chars.slice(0, max).join("")}…` : chars.join("");
}

function readQuery() {
  const params = new URLSearchParams(window.location.search);
  return {
    keyword: (params.get("keyword") || "").trim(),
    page: readPage(params),
  };
}

if (root) {
  const form = root.querySelector("[data-comment-search]");
  const input = form.elements.namedItem("keyword");
  const reset = root.querySelector("[data-comment-reset]");

  function commentRow(item) {
    const row = el("tr");
    row.setAttribute("data-comment-row", String(item.id));

    const id = el("td", "table__num admin-comments__id", `#${item.id}`);

    const body = el("td", "admin-comments__body");
    const text = el("p", "admin-comments__text", excerpt(item.body));
    text.title = excerpt(item.body, 500);
    body.append(text);
    if (item.is_deleted) body.append(el("span", "badge badge--muted admin-comments__deleted", "已删除"));

    const author = el("td", "admin-comments__author", item.author_name || "—");

    const post = el("td", "admin-comments__post");
    const postId = positiveId(item.post_id);
    if (postId) {
      const link = el("a", "", item.post_title || `文章 #${postId}`);
      link.href = `/posts/${postId}#comment-${positiveId(item.id)}`;
      link.target = "_blank";
      link.rel = "noopener";
      post.append(link);
    } else {
      post.textContent = item.post_title || "—";
    }

    const time = el("td", "admin-comments__time");
    time.append(wallTimeNode(item.created_at));

    const actions = el("td", "table__actions");
    if (!item.is_deleted) {
      const remove = el("button", "btn btn--sm btn--outline-danger", "删除");
      remove.type = "button";
      remove.setAttribute("data-comment-delete", String(item.id));
      remove.setAttribute("aria-label", `删除评论 #${item.id}`);
      remove.commentBody = item.body;
      actions.append(remove);
    } else {
      actions.append(el("span", "muted", "—"));
    }

    row.append(id, body, author, post, time, actions);
    return row;
  }

  const list = createListPage({
    root,
    hook: "comment",
    endpoint: "/api/admin/comments",
    pageSize: PAGE_SIZE,
    itemsKey: "items",
    readState: readQuery,
    filters: ({ keyword }) => ({ keyword }),
    showFilters(state) {
      input.value = state.keyword;
      reset.hidden = !state.keyword;
    },
    renderRow: commentRow,
    summaryText: (total, items, state) =>
      (state.keyword ? `共 ${total} 条评论，关键词“${state.keyword}”` : `共 ${total} 条评论`),
    emptyText: (state) => (state.keyword ? "没有符合条件的评论" : "还没有评论"),
    failText: "评论列表加载失败，请稍后重试",
  });
  const { rows, summary } = list;

  form.addEventListener("submit", (event) => {
    event.preventDefault();
    list.go({ keyword: input.value.trim(), page: 1 });
  });
  reset.addEventListener("click", () => {
    list.go({ keyword: "", page: 1 });
    input.focus();
  });

  // ---- deleting ----

  const dialog = document.getElementById("comment-delete-dialog");
  const quote = dialog.querySelector("[data-delete-quote]");
  const confirmButton = dialog.querySelector("[data-delete-confirm]");
  let pending = null;

  async function remove(id, busyControl) {
    setBusy(busyControl, true);
    const result = await api("DELETE", `/api/admin/comments/${encodeURIComponent(id)}`);
    setBusy(busyControl, false);
    if (!result.success) return false; // api() has shown the message
    toast(result.message || "删除成功", "success");
    await list.load();
    return true;
  }

  dialog.querySelector("[data-dialog-cancel]").addEventListener("click", () => dialog.close());
  dialog.addEventListener("close", () => {
    const trigger = pending?.trigger;
    pending = null;
    if (trigger?.isConnected) trigger.focus();
    else summary.focus();
  });
  dialog.querySelector("[data-delete-form]").addEventListener("submit", async (event) => {
    event.preventDefault();
    if (!pending) return;
    if (await remove(pending.id, confirmButton)) dialog.close();
  });

  rows.addEventListener("click", (event) => {
    const button = event.target.closest("[data-comment-delete]");
    if (!button) return;
    const id = button.getAttribute("data-comment-delete");
    if (typeof dialog.showModal !== "function") {
      if (window.confirm(`确定删除评论 #${id} 吗？`)) remove(id, button);
      return;
    }
    pending = { id, trigger: button };
    quote.textContent = excerpt(button.commentBody, 300);
    dialog.showModal();
    dialog.querySelector("[data-dialog-cancel]").focus();
  });

  list.start();
}
