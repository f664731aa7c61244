// Personal space of Tessel 2026 (/space/{id}): the follow button in the
// member's card and, on one's own space, the privacy switches.
//
// Following: [data-follow] (signed-in visitors other than the member) reads
// GET /api/users/:uid/follow-status and shows 关注, 已关注 or 互相关注; a
// click posts /api/users/:uid/follow, which toggles, and the 粉丝 count in
// the card takes the member's new total from the answer.
//
// Privacy: each [data-privacy-field] switch sends
// PUT /api/space/privacy {field, value} as soon as it changes; while the
// request runs the switch is disabled, and a refusal puts it back.
import { api, toast, setBusy } from "/shared/static/js/app.js";

// The counts as the server prints them (formatCount): 1.2万 from ten thousand.
function formatCount(value) {
  const n = Math.max(0, Math.trunc(Number(value) || 0));
  if (n < 10000) return String(n);
  if (n > 99999999) return `${(n / 1e8).toFixed(1)}亿`;
  return `${(n / 1e4).toFixed(1)}万`;
}

function followLabel(status) {
  if (status.i_follow && status.they_follow) return "互相关注";
  return status.i_follow ? "已关注" : "关注";
}

function initFollow(button) {
  const uid = button.getAttribute("data-follow-uid");
  const url = `/api/users/${encodeURIComponent(uid)}`;
  const followers = document.querySelector("[data-space-followers]");

  function show(status) {
    button.textContent = followLabel(status);
    button.setAttribute("aria-pressed", String(Boolean(status.i_follow)));
    button.classList.toggle("is-mutual", Boolean(status.i_follow && status.they_follow));
    button.hidden = false;
  }

  button.addEventListener("click", async () => {
    setBusy(button, true);
    const result = await api("POST", `${url}/follow`);
    setBusy(button, false);
    if (!result.success || !result.data) return;
    const status = result.data.status || { i_follow: Boolean(result.data.is_following), they_follow: false };
    show(status);
    if (followers && result.data.followers_count !== undefined) {
      followers.textContent = formatCount(result.data.followers_count);
    }
    toast(result.message || (status.i_follow ? "关注成功" : "已取消关注"), "success");
  });

  api("GET", `${url}/follow-status`, undefined, { silent: true }).then((result) => {
    show(result.success && result.data ? result.data : { i_follow: false, they_follow: false });
  });
}

function initPrivacy(input) {
  const field = input.getAttribute("data-privacy-field");
  input.addEventListener("change", async () => {
    const value = input.checked;
    input.disabled = true;
    const result = await api("PUT", "/api/space/privacy", { field, value });
    input.disabled = false;
    if (!result.success) {
      input.checked = !value; // api() has said why
      return;
    }
    toast(result.message || "隐私设置已更新", "success");
  });
}

const follow = document.querySelector("[data-follow]");
if (follow) initFollow(follow);
for (const input of document.querySelectorAll("[data-privacy-field]")) initPrivacy(input);
