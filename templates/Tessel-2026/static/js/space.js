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
import { api, toast } from "/shared/static/js/app.js";
import { followButton, formatCount } from "/shared/static/js/ui.js";

// The 粉丝 count in the card follows the member's new total.
function initFollow(button) {
  const followers = document.querySelector("[data-space-followers]");
  followButton(button, {
    followedText: "关注成功",
    onFollow(data) {
      if (followers && data.followers_count !== undefined) {
        followers.textContent = formatCount(data.followers_count);
      }
    },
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
