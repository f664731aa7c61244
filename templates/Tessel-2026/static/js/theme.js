// Theme behaviour of Tessel 2026.
//
// The site pages do not receive their own path in the page data, so the
// navigation marks its current item here: links with data-nav="exact" match
// one path, links with data-nav="prefix" also match everything below it
// ("/settings" matches "/settings/profile"). The menu toggle on small screens
// is the generic data-toggle behaviour of the shared module.
//
// Unread messages: for signed-in members the header's 消息 link holds
// [data-unread-badge]. Its count is read once per page from
// GET /api/messages/unread and shown as a number (99+ above 99) with a
// spoken "n 条未读"; none hides it. Pages that change the count (the message
// centre) dispatch "unread:changed" on document with detail { unread }, which
// wins over a read still on its way.
//
// Energy: beside the level badge, [data-energy-badge] shows the member's
// energy (kept in tenths, shown with one decimal, "⚡ 1.0", read out as
// "域能 1.0"). The server prints it from the page data; when a page has no
// value (data-energy missing) it is read once from GET /api/energy/info.
// Pages that spend or receive energy (the post page's energising) dispatch
// "energy:changed" on document with detail { energy } (tenths).
import { api } from "/shared/static/js/app.js";
import { formatEnergy } from "/shared/static/js/ui.js";

function normalise(path) {
  return path.length > 1 && path.endsWith("/") ? path.slice(0, -1) : path;
}

function markCurrentNav() {
  const here = normalise(window.location.pathname);
  for (const link of document.querySelectorAll(".site-nav [data-nav]")) {
    const target = normalise(new URL(link.href, window.location.href).pathname);
    const prefix = link.getAttribute("data-nav") === "prefix";
    if (here === target || (prefix && here.startsWith(`${target}/`))) {
      link.setAttribute("aria-current", "page");
    }
  }
}

function showUnread(badge, value) {
  const count = Math.max(0, Math.trunc(Number(value) || 0));
  const shown = document.createElement("span");
  shown.setAttribute("aria-hidden", "true");
  shown.textContent = count > 99 ? "99+" : String(count);
  const spoken = document.createElement("span");
  spoken.className = "visually-hidden";
  spoken.textContent = `（${count} 条未读）`;
  badge.replaceChildren(shown, spoken);
  badge.setAttribute("data-unread-count", String(count));
  badge.hidden = count === 0;
}

function initUnreadBadge() {
  const badge = document.querySelector("[data-unread-badge]");
  if (!badge) return;
  let changed = false;
  document.addEventListener("unread:changed", (event) => {
    changed = true;
    showUnread(badge, event.detail?.unread);
  });
  api("GET", "/api/messages/unread", undefined, { silent: true }).then((result) => {
    if (changed || !result.success || !result.data) return;
    showUnread(badge, result.data.unread);
  });
}

function showEnergy(badge, value) {
  const text = formatEnergy(value);
  const shown = document.createElement("span");
  shown.setAttribute("aria-hidden", "true");
  shown.textContent = `⚡ ${text}`;
  const spoken = document.createElement("span");
  spoken.className = "visually-hidden";
  spoken.textContent = `域能 ${text}`;
  badge.replaceChildren(shown, spoken);
  badge.setAttribute("data-energy", String(Math.trunc(Number(value) || 0)));
  badge.hidden = false;
}

function initEnergyBadge() {
  const badge = document.querySelector("[data-energy-badge]");
  if (!badge) return;
  let changed = false;
  document.addEventListener("energy:changed", (event) => {
    if (!Number.isFinite(Number(event.detail?.energy))) return;
    changed = true;
    showEnergy(badge, event.detail.energy);
  });
  if (badge.hasAttribute("data-energy")) return;
  api("GET", "/api/energy/info", undefined, { silent: true }).then((result) => {
    if (changed || !result.success || !result.data) return;
    showEnergy(badge, result.data.energy);
  });
}

markCurrentNav();
initUnreadBadge();
initEnergyBadge();
