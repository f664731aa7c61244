// Back office: what the paged list pages share (/admin/users, /admin/audits,
// /admin/comments, /admin/announcements).
//
// createListPage(options) runs one list read page by page from a GET
// endpoint of the JSON API (options.endpoint, asked for
// {...filters, page, page_size}) and returns
//   { state, go(next, options), load(options), start(), rows, summary }.
// The page's markup holds, under options.root, elements named by
// options.hook ("user" for data-user-*, and so on):
//   [data-<hook>-error]    the refusal box: on 401 or 403 it shows the API's
//                          message (权限不足) and takes the list's place
//   [data-<hook>-results]  the list itself, hidden while refused
//   [data-<hook>-summary]  a count line ("共 12 位用户"); focused after a
//                          step of the pager
//   [data-<hook>-table]    aria-busy while a page is read
//   [data-<hook>-rows]     its tbody: one row per item, or one row spanning
//                          the table that says there is nothing, or why the
//                          page could not be read
//   [data-<hook>-pager]    上一页 / 下一页 (pagedList in ui.js)
// The filters and the page live in the address (writeListQuery): a new
// choice pushes an entry, so back and forward step through what was looked
// at. A page past the last one (an old link, or rows removed meanwhile) is
// read again as the last page, and the address says so.
//
// Options:
//   root, hook               the list's container and its data-* name
//   endpoint, pageSize       the GET URL and the page_size it is asked for
//   itemsKey                 where data holds the rows ("items", "users", ...)
//   readState()              { ...filters, page } from the address
//   filters(state)           the filters as sent; empty ones are left out
//   address(state)           the filters as the address keeps them
//                            (default: filters(state))
//   showFilters(state)       puts the state into the filter controls, before
//                            each request
//   renderRow(item)          a <tr>, built as text
//   summaryText(total, items, state)
//   emptyText(state)         when the page holds no rows
//   failText                 when a read fails without a message
import { api } from "/shared/static/js/app.js";
import { emptyRow, pagedList, writeListQuery } from "/shared/static/js/ui.js";

export function createListPage({
  root, hook, endpoint, pageSize, itemsKey, readState, filters, address = filters,
  showFilters, renderRow, summaryText, emptyText, failText,
}) {
  const part = (name) => root.querySelector(`[data-${hook}-${name}]`);
  const errorBox = part("error");
  const results = part("results");
  const summary = part("summary");
  const table = part("table");
  const rows = part("rows");
  const pager = part("pager");
  const columns = table.querySelectorAll("thead th").length;
  const messageRow = (text) => emptyRow(text, columns);

  let state = readState();
  let request = 0;
  const showPager = pagedList(pager, (step) => {
    go({ ...state, page: state.page + step }, { focusSummary: true });
  });

  function writeAddress(replace) {
    writeListQuery(address(state), state.page, replace);
  }

  function params() {
    const sent = {};
    for (const [name, value] of Object.entries(filters(state))) {
      if (value !== "" && value !== null && value !== undefined) sent[name] = value;
    }
    return { ...sent, page: state.page, page_size: pageSize };
  }

  function showRefusal(message) {
    errorBox.textContent = message;
    errorBox.hidden = false;
    results.hidden = true;
  }

  async function load({ focusSummary = false } = {}) {
    const mine = ++request;
    showFilters?.(state);
    table.setAttribute("aria-busy", "true");
    const result = await api("GET", endpoint, params(), { silent: true });
    if (mine !== request) return;
    table.setAttribute("aria-busy", "false");

    if (!result.success) {
      if (result.status === 401 || result.status === 403) {
        showRefusal(result.message || "权限不足");
        return;
      }
      errorBox.hidden = true;
      results.hidden = false;
      summary.textContent = "";
      rows.replaceChildren(messageRow(result.message || failText));
      pager.hidden = true;
      return;
    }
    errorBox.hidden = true;
    results.hidden = false;

    const data = result.data || {};
    const items = Array.isArray(data[itemsKey]) ? data[itemsKey] : [];
    const total = Number(data.total) || 0;
    const totalPages = Number(data.total_pages) || Math.ceil(total / pageSize);
    state.page = Number(data.page) || state.page;

    if (items.length === 0 && total > 0 && state.page > 1) {
      // the page emptied (rows removed, or an old link): the last one instead
      state.page = Math.max(1, totalPages);
      writeAddress(true);
      load({ focusSummary });
      return;
    }

    summary.textContent = summaryText(total, items, state);
    rows.replaceChildren(...(items.length ? items.map(renderRow) : [messageRow(emptyText(state))]));

    showPager(state.page, totalPages);
    if (focusSummary) summary.focus();
  }

  function go(next, options) {
    state = next;
    writeAddress(false);
    load(options);
  }

  window.addEventListener("popstate", () => {
    state = readState();
    load();
  });
  summary.tabIndex = -1;

  return {
    get state() { return state; },
    go,
    load,
    // The first read, once the page has wired its own controls.
    start() {
      writeAddress(true);
      return load();
    },
    rows,
    summary,
  };
}
