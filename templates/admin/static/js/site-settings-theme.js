// Back office: the front-end theme (/admin/settings/theme).
//
// Reads GET /api/admin/site-settings/themes → data.themes (dir, name,
// display_name, version, author, description) and data.current (the dir in
// use), and builds one card per theme with textContent only: a theme's
// descriptor is a file anyone with access to the server may have written.
// The current theme is marked 当前使用; the others offer 启用, which sends
// PUT /api/admin/site-settings/theme {theme: dir}. The server swaps the
// templates at once, so the new theme shows from the next page load:
// #theme-applied says so and links the home page. A refusal (主题不存在)
// is shown on the card that asked.
import { api, toast, setBusy } from "/shared/static/js/app.js";
import { el } from "/shared/static/js/ui.js";

const root = document.querySelector("[data-site-themes]");

// On a narrow screen the tabs scroll sideways: keep the open one in sight.
document.querySelector('.settings-subnav [aria-current="page"]')
  ?.scrollIntoView({ block: "nearest", inline: "center" });

if (root) {
  const list = root.querySelector("[data-themes-list]");
  const statusLine = root.querySelector("[data-themes-status]");
  const errorBox = root.querySelector("[data-themes-error]");
  const applied = root.querySelector("[data-theme-applied]");
  const appliedName = root.querySelector("[data-theme-applied-name]");
  let themes = [];
  let current = "";

  const titleOf = (theme) => theme.display_name || theme.name || theme.dir;

  function fact(term, value) {
    const row = el("div", "theme-card__fact");
    row.append(el("dt", "", term), el("dd", "", value));
    return row;
  }

  function card(theme) {
    const isCurrent = theme.dir === current;
    const item = el("li", `card theme-card${isCurrent ? " theme-card--current" : ""}`);
    item.setAttribute("data-theme-card", theme.dir);

    const head = el("div", "theme-card__head");
    head.append(el("h2", "theme-card__title", titleOf(theme)));
    if (isCurrent) head.append(el("span", "badge badge--success theme-card__badge", "当前使用"));

    const body = el("div", "theme-card__body");
    body.append(el("p", "theme-card__description", theme.description || "这个主题没有填写介绍。"));
    const facts = el("dl", "theme-card__facts");
    facts.append(fact("目录", theme.dir));
    if (theme.version) facts.append(fact("版本", theme.version));
    if (theme.author) facts.append(fact("作者", theme.author));
    body.append(facts);

    const foot = el("div", "theme-card__foot");
    const error = el("p", "field__error theme-card__error");
    error.setAttribute("data-theme-error", "");
    error.setAttribute("role", "alert");
    if (isCurrent) {
      foot.append(el("span", "muted theme-card__note", "前台正在使用这个主题"));
    } else {
      const button = el("button", "btn btn--primary btn--sm", "启用");
      button.type = "button";
      button.setAttribute("data-theme-activate", theme.dir);
      button.setAttribute("aria-label", `启用主题 ${titleOf(theme)}`);
      foot.append(button);
    }
    foot.append(error);

    item.append(head, body, foot);
    return item;
  }

  function render() {
    list.replaceChildren(...themes.map(card));
    if (themes.length === 0) {
      list.replaceChildren(el("li", "card empty-state site-themes__empty", "templates 目录下没有找到可用的主题。"));
    }
  }

  async function load() {
    const result = await api("GET", "/api/admin/site-settings/themes", undefined, { silent: true });
    statusLine.hidden = true;
    if (!result.success || !result.data) {
      errorBox.textContent = result.message || "主题列表读取失败，请稍后重试";
      errorBox.hidden = false;
      return;
    }
    errorBox.hidden = true;
    themes = Array.isArray(result.data.themes) ? result.data.themes.filter((t) => t && t.dir) : [];
    current = String(result.data.current || "");
    // the one in use first, the rest as the server sorts them
    themes.sort((a, b) => Number(b.dir === current) - Number(a.dir === current));
    render();
    root.setAttribute("data-ready", "true");
  }

  async function activate(button) {
    const dir = button.getAttribute("data-theme-activate");
    const item = button.closest("[data-theme-card]");
    const error = item?.querySelector("[data-theme-error]");
    if (error) error.textContent = "";
    setBusy(button, true);
    const result = await api("PUT", "/api/admin/site-settings/theme", { theme: dir }, { silent: true });
    setBusy(button, false);
    if (!result.success) {
      if (error) error.textContent = result.message || "主题切换失败";
      else toast(result.message || "主题切换失败", "error");
      return;
    }
    toast(result.message || "主题已切换", "success");
    current = dir;
    const theme = themes.find((t) => t.dir === dir);
    themes.sort((a, b) => Number(b.dir === current) - Number(a.dir === current));
    render();
    appliedName.textContent = theme ? `“${titleOf(theme)}”` : "新主题";
    applied.hidden = false;
    applied.focus();
  }

  list.addEventListener("click", (event) => {
    const button = event.target.closest("[data-theme-activate]");
    if (button && !button.disabled) activate(button);
  });

  load();
}
