// Personal settings of Tessel 2026: the favourites page (/settings/favorites).
//
// The folder list comes from GET /api/folders (the default folder first;
// item_count is left out when it is 0). Choosing a folder shows its posts
// from GET /api/folders/:id/posts?page=&page_size=, newest first, each with
// 移到… (POST /api/folders/:target/posts, which moves a post that sits in
// another folder) and 取消收藏 (DELETE /api/folders/:id/posts/:post).
// One dialog creates (POST /api/folders) and edits (PUT /api/folders/:id)
// folders; the default folder keeps its name and description, so only its
// public switch is offered. Deleting (DELETE /api/folders/:id) asks first,
// and is not offered for the default folder. Names and descriptions are
// checked here before they are sent, so the expected refusals never become
// failed requests; the server's message is shown when it refuses anyway.
// Folder names, descriptions and post titles are members' text: they are
// set with textContent only. The chosen folder and page are kept in the
// address (?folder=&page=) with history.pushState.
import { api, toast, setBusy } from "/shared/static/js/app.js";
import { el, charCount, htmlDateTime, pagedList, readPage, writeListQuery } from "/shared/static/js/ui.js";

const PAGE_SIZE = 10;
const NAME_MAX = 50;
const DESCRIPTION_MAX = 200;

const root = document.querySelector("[data-favorites-page]");

function day(iso) {
  const match = /^(\d{4}-\d{2}-\d{2})/.exec(String(iso ?? ""));
  return match ? match[1] : "";
}

function countOf(folder) {
  return Math.max(0, Number(folder?.item_count) || 0);
}

function badges(folder) {
  const out = [];
  if (folder.is_default) out.push(el("span", "badge badge--primary", "默认"));
  out.push(folder.is_public
    ? el("span", "badge badge--success", "公开")
    : el("span", "badge badge--muted", "私密"));
  return out;
}

function readQuery() {
  const params = new URLSearchParams(window.location.search);
  return {
    folder: Math.max(0, Math.trunc(Number(params.get("folder"))) || 0),
    page: readPage(params),
  };
}

function writeQuery({ folder, page }, replace) {
  writeListQuery({ folder: folder || null }, page, replace);
}

// A <dialog> with its cancel buttons wired; focus goes back where it came from.
function dialogOf(id) {
  const dialog = document.getElementById(id);
  let opener = null;
  for (const cancel of dialog.querySelectorAll("[data-dialog-cancel]")) {
    cancel.addEventListener("click", () => dialog.close());
  }
  dialog.addEventListener("close", () => {
    if (opener && opener.isConnected) opener.focus();
    opener = null;
  });
  return {
    dialog,
    open(from, focusTarget) {
      opener = from || document.activeElement;
      dialog.showModal();
      focusTarget?.focus();
    },
    close() {
      if (dialog.open) dialog.close();
    },
  };
}

function init() {
  const createButton = root.querySelector("[data-folder-create]");
  const folderStatus = root.querySelector("[data-folders-status]");
  const folderList = root.querySelector("[data-folder-list]");
  const folderCount = root.querySelector("[data-folder-count]");
  const detail = root.querySelector("[data-folder-detail]");
  const detailName = detail.querySelector("[data-detail-name]");
  const detailBadges = detail.querySelector("[data-detail-badges]");
  const detailDesc = detail.querySelector("[data-detail-desc]");
  const editButton = detail.querySelector("[data-folder-edit]");
  const deleteButton = detail.querySelector("[data-folder-delete]");
  const summary = detail.querySelector("[data-items-summary]");
  const itemList = detail.querySelector("[data-item-list]");
  const pager = detail.querySelector("[data-items-pager]");

  let folders = [];
  let state = readQuery();
  let totalPages = 0;
  let request = 0;
  const showPager = pagedList(pager, (step) => {
    state = { folder: state.folder, page: state.page + step };
    writeQuery(state, false);
    loadItems({ focus: true });
  });

  const activeFolder = () => folders.find((f) => f.id === state.folder) || null;

  // ---- the folder list ----

  function folderRow(folder) {
    const item = el("li", "folder-row");
    const button = el("button", "folder-row__main");
    button.type = "button";
    button.setAttribute("data-folder-open", String(folder.id));
    if (folder.id === state.folder) {
      button.setAttribute("aria-current", "true");
      item.classList.add("is-active");
    }
    const head = el("span", "folder-row__head");
    head.append(el("span", "folder-row__name", folder.name), ...badges(folder));
    button.append(head);
    if (folder.description) button.append(el("span", "folder-row__desc", folder.description));
    button.append(el("span", "folder-row__count", `${countOf(folder)} 篇`));
    item.append(button);
    return item;
  }

  function renderFolders() {
    folderCount.textContent = folders.length ? `共 ${folders.length} 个` : "";
    if (!folders.length) {
      folderStatus.replaceChildren(
        el("strong", "folder-panel__empty-title", "还没有收藏夹"),
        el("span", "folder-panel__empty-text", "在文章页点“收藏”会自动建好默认收藏夹，也可以点“新建收藏夹”。"));
      folderStatus.hidden = false;
      folderList.hidden = true;
      detail.hidden = true;
      return;
    }
    folderStatus.hidden = true;
    folderList.replaceChildren(...folders.map(folderRow));
    folderList.hidden = false;
  }

  async function loadFolders() {
    const result = await api("GET", "/api/folders", undefined, { silent: true });
    if (!result.success) {
      folderStatus.textContent = result.message || "收藏夹加载失败，请稍后刷新";
      folderStatus.hidden = false;
      return false;
    }
    folders = Array.isArray(result.data?.folders) ? result.data.folders : [];
    for (const folder of folders) folder.id = Number(folder.id);
    return true;
  }

  // ---- the chosen folder ----

  function renderDetailHead(folder) {
    detailName.textContent = folder.name;
    detailBadges.replaceChildren(...badges(folder));
    detailDesc.textContent = folder.description || "";
    detailDesc.hidden = !folder.description;
    deleteButton.hidden = Boolean(folder.is_default);
  }

  function itemRow(item, folder) {
    const row = el("li", "fav-item");
    row.setAttribute("data-item-post", String(item.post_id));
    const titleId = `fav-item-${item.id}-title`;
    const main = el("div", "fav-item__main");
    let title;
    if (item.post_title) {
      title = el("a", "fav-item__title", item.post_title);
      title.href = `/posts/${encodeURIComponent(item.post_id)}`;
    } else {
      title = el("span", "fav-item__title is-gone", "这篇文章已无法查看");
    }
    title.id = titleId;
    const when = el("span", "fav-item__time", "收藏于 ");
    const time = el("time", "", day(item.created_at));
    if (item.created_at) time.dateTime = htmlDateTime(item.created_at);
    when.append(time);
    main.append(title, when);

    const actions = el("div", "fav-item__actions");
    if (folders.length > 1) {
      const move = el("button", "btn btn--sm", "移到…");
      move.type = "button";
      move.setAttribute("data-item-move", "");
      move.setAttribute("aria-describedby", titleId);
      move.setAttribute("aria-haspopup", "dialog");
      actions.append(move);
    }
    const remove = el("button", "btn btn--sm btn--ghost fav-item__remove", "取消收藏");
    remove.type = "button";
    remove.setAttribute("data-item-remove", "");
    remove.setAttribute("aria-describedby", titleId);
    actions.append(remove);
    row.append(main, actions);
    row.itemData = { ...item, folder_id: folder.id, title: item.post_title || `#${item.post_id}` };
    return row;
  }

  async function loadItems({ focus = false } = {}) {
    const folder = activeFolder();
    if (!folder) return;
    const mine = ++request;
    renderDetailHead(folder);
    detail.hidden = false;
    itemList.setAttribute("aria-busy", "true");
    const result = await api("GET", `/api/folders/${encodeURIComponent(folder.id)}/posts`,
      { page: state.page, page_size: PAGE_SIZE }, { silent: true });
    if (mine !== request) return;
    itemList.setAttribute("aria-busy", "false");
    if (!result.success) {
      summary.textContent = result.message || "收藏加载失败，请稍后重试";
      itemList.replaceChildren();
      pager.hidden = true;
      return;
    }
    const data = result.data || {};
    const items = Array.isArray(data.items) ? data.items : [];
    const total = Math.max(0, Number(data.total) || 0);
    totalPages = Math.max(0, Number(data.total_pages) || 0);
    if (items.length === 0 && total > 0 && state.page > 1) {
      // the page emptied (or an old link): show the last one
      state.page = Math.max(1, totalPages);
      writeQuery(state, true);
      loadItems({ focus });
      return;
    }
    // the list may have changed since the folders were read
    if (countOf(folder) !== total) {
      folder.item_count = total;
      renderFolders();
    }
    summary.textContent = total
      ? `共 ${total} 篇收藏`
      : "这个收藏夹还是空的。在文章页点“收藏”，就可以把文章放进来。";
    itemList.replaceChildren(...items.map((item) => itemRow(item, folder)));
    showPager(state.page, totalPages);
    if (focus) detailName.focus();
  }

  function choose(folderId, { push = true, focus = false } = {}) {
    state = { folder: folderId, page: 1 };
    writeQuery(state, !push);
    renderFolders();
    loadItems({ focus });
  }

  // Reads the folders again and shows `preferred` (or the chosen one, or
  // the first when that is gone).
  async function refresh(preferred) {
    if (!(await loadFolders())) return;
    const wanted = preferred ?? state.folder;
    const target = folders.find((f) => f.id === wanted) || folders[0];
    if (!target) {
      state = { folder: 0, page: 1 };
      writeQuery(state, true);
      renderFolders();
      return;
    }
    if (target.id !== state.folder) state = { folder: target.id, page: 1 };
    writeQuery(state, true);
    renderFolders();
    await loadItems();
  }

  folderList.addEventListener("click", (event) => {
    const button = event.target.closest("[data-folder-open]");
    if (!button) return;
    const id = Number(button.getAttribute("data-folder-open"));
    if (id === state.folder && state.page === 1) {
      detailName.focus();
      return;
    }
    choose(id, { focus: window.matchMedia("(max-width: 767px)").matches });
  });

  window.addEventListener("popstate", () => {
    state = readQuery();
    if (!activeFolder() && folders[0]) state.folder = folders[0].id;
    renderFolders();
    loadItems();
  });

  // ---- create and edit ----

  const folderDialog = dialogOf("folder-dialog");
  const form = folderDialog.dialog.querySelector("[data-folder-form]");
  const formTitle = form.querySelector("[data-folder-form-title]");
  const defaultNote = form.querySelector("[data-default-note]");
  const nameInput = form.elements.namedItem("name");
  const descInput = form.elements.namedItem("description");
  const publicInput = form.elements.namedItem("is_public");
  const descCount = form.querySelector("[data-description-count]");
  const formError = form.querySelector("[data-form-error]");
  const submitButton = form.querySelector("[data-folder-submit]");
  let editing = null; // the folder being edited; null when creating

  function fieldError(name, text) {
    const input = name === "name" ? nameInput : descInput;
    form.querySelector(`[data-field-error="${name}"]`).textContent = text;
    if (text) input.setAttribute("aria-invalid", "true");
    else input.removeAttribute("aria-invalid");
  }

  function countDescription() {
    const n = charCount(descInput.value);
    descCount.textContent = `${n} / ${DESCRIPTION_MAX}`;
    descCount.classList.toggle("is-over", n > DESCRIPTION_MAX);
  }

  function openFolderForm(folder, from) {
    editing = folder;
    form.reset();
    fieldError("name", "");
    fieldError("description", "");
    formError.textContent = "";
    formTitle.textContent = folder ? "编辑收藏夹" : "新建收藏夹";
    submitButton.textContent = folder ? "保存" : "创建";
    nameInput.value = folder ? folder.name : "";
    descInput.value = folder ? folder.description || "" : "";
    publicInput.checked = folder ? Boolean(folder.is_public) : false;
    const fixed = Boolean(folder?.is_default);
    nameInput.disabled = fixed;
    descInput.disabled = fixed;
    defaultNote.hidden = !fixed;
    countDescription();
    folderDialog.open(from, fixed ? publicInput : nameInput);
  }

  function problems(name, description) {
    const out = {};
    if (!name) out.name = "请填写收藏夹名称";
    else if (charCount(name) > NAME_MAX) out.name = `收藏夹名称不能超过 ${NAME_MAX} 个字符`;
    else if (folders.some((f) => f.name === name && f.id !== editing?.id)) out.name = "已有同名的收藏夹，换个名字吧";
    if (charCount(description) > DESCRIPTION_MAX) out.description = `收藏夹描述不能超过 ${DESCRIPTION_MAX} 个字符`;
    return out;
  }

  descInput.addEventListener("input", countDescription);
  nameInput.addEventListener("input", () => fieldError("name", ""));

  form.addEventListener("submit", async (event) => {
    event.preventDefault();
    const fixed = Boolean(editing?.is_default);
    const name = fixed ? editing.name : nameInput.value.trim();
    const description = fixed ? editing.description || "" : descInput.value.trim();
    const found = fixed ? {} : problems(name, description);
    fieldError("name", found.name || "");
    fieldError("description", found.description || "");
    formError.textContent = "";
    if (found.name || found.description) {
      (found.name ? nameInput : descInput).focus();
      return;
    }
    const body = { name, description, is_public: publicInput.checked };
    setBusy(form, true);
    const result = editing
      ? await api("PUT", `/api/folders/${encodeURIComponent(editing.id)}`, body, { silent: true })
      : await api("POST", "/api/folders", body, { silent: true });
    setBusy(form, false);
    if (!result.success) {
      const text = result.message || "保存失败，请稍后重试";
      if (/名称/.test(text)) {
        fieldError("name", text);
        nameInput.focus();
      } else if (/描述/.test(text)) {
        fieldError("description", text);
        descInput.focus();
      } else {
        formError.textContent = text;
      }
      return;
    }
    const target = editing ? editing.id : Number(result.data?.id) || undefined;
    folderDialog.close();
    toast(result.message || (editing ? "收藏夹已更新" : "收藏夹创建成功"), "success");
    await refresh(target);
  });

  createButton.addEventListener("click", () => openFolderForm(null, createButton));
  editButton.addEventListener("click", () => {
    const folder = activeFolder();
    if (folder) openFolderForm(folder, editButton);
  });

  // ---- delete ----

  const deleteDialog = dialogOf("folder-delete-dialog");
  const deleteName = deleteDialog.dialog.querySelector("[data-delete-name]");
  const deleteConfirm = deleteDialog.dialog.querySelector("[data-delete-confirm]");
  let deleting = null;

  deleteButton.addEventListener("click", () => {
    const folder = activeFolder();
    if (!folder || folder.is_default) return;
    deleting = folder;
    deleteName.textContent = folder.name;
    deleteDialog.open(deleteButton, deleteDialog.dialog.querySelector("[data-dialog-cancel]"));
  });

  deleteDialog.dialog.querySelector("[data-delete-form]").addEventListener("submit", async (event) => {
    event.preventDefault();
    if (!deleting) return;
    setBusy(deleteConfirm, true);
    const result = await api("DELETE", `/api/folders/${encodeURIComponent(deleting.id)}`);
    setBusy(deleteConfirm, false);
    if (!result.success) return; // api() has said why; the dialog stays
    deleting = null;
    deleteDialog.close();
    toast(result.message || "收藏夹已删除", "success");
    const fallback = folders.find((f) => f.is_default)?.id;
    await refresh(fallback);
    createButton.focus();
  });

  // ---- the posts: move and remove ----

  const moveDialog = dialogOf("move-dialog");
  const moveTitle = moveDialog.dialog.querySelector("[data-move-title]");
  const moveTargets = moveDialog.dialog.querySelector("[data-move-targets]");
  let moving = null;

  function openMove(row, from) {
    moving = row.itemData;
    moveTitle.textContent = moving.title;
    const choices = folders.filter((f) => f.id !== moving.folder_id).map((folder) => {
      const item = el("li");
      const button = el("button", "move-target");
      button.type = "button";
      button.setAttribute("data-move-to", String(folder.id));
      button.append(el("span", "move-target__name", folder.name), ...badges(folder),
        el("span", "move-target__count", `${countOf(folder)} 篇`));
      item.append(button);
      return item;
    });
    moveTargets.replaceChildren(...choices);
    moveDialog.open(from, moveTargets.querySelector("button"));
  }

  moveTargets.addEventListener("click", async (event) => {
    const button = event.target.closest("[data-move-to]");
    if (!button || !moving) return;
    const target = folders.find((f) => f.id === Number(button.getAttribute("data-move-to")));
    if (!target) return;
    moveTargets.setAttribute("aria-busy", "true");
    for (const b of moveTargets.querySelectorAll("button")) b.disabled = true;
    const result = await api("POST", `/api/folders/${encodeURIComponent(target.id)}/posts`, { post_id: Number(moving.post_id) });
    moveTargets.removeAttribute("aria-busy");
    for (const b of moveTargets.querySelectorAll("button")) b.disabled = false;
    if (!result.success) return;
    moving = null;
    moveDialog.close();
    toast(`已移到“${target.name}”`, "success");
    await refresh();
    detailName.focus();
  });

  itemList.addEventListener("click", async (event) => {
    const row = event.target.closest(".fav-item");
    if (!row) return;
    const moveButton = event.target.closest("[data-item-move]");
    if (moveButton) {
      openMove(row, moveButton);
      return;
    }
    const removeButton = event.target.closest("[data-item-remove]");
    if (!removeButton) return;
    const item = row.itemData;
    setBusy(removeButton, true);
    const result = await api("DELETE",
      `/api/folders/${encodeURIComponent(item.folder_id)}/posts/${encodeURIComponent(item.post_id)}`);
    if (!result.success) {
      setBusy(removeButton, false);
      return;
    }
    toast(result.message || "已取消收藏", "success");
    await refresh();
    detailName.focus();
  });

  // ---- start ----

  (async () => {
    if (!(await loadFolders())) return;
    const target = folders.find((f) => f.id === state.folder) || folders[0];
    if (!target) {
      writeQuery({ folder: 0, page: 1 }, true);
      renderFolders();
      return;
    }
    if (target.id !== state.folder) state = { folder: target.id, page: 1 };
    writeQuery(state, true);
    renderFolders();
    loadItems();
  })();
}

if (root) init();
