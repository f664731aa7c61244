// Creator studio pages of Tessel 2026 (/studio/posts, /studio/drafts,
// /studio/analytics).
//
// Post lists: row buttons carry data-studio-action and data-post-id.
// "submit" posts /api/studio/posts/:id/submit at once; "delete" first asks
// in #studio-delete-dialog, then sends DELETE /api/studio/posts/:id. After
// a success the list is loaded again so every row shows its new state; the
// API's message is handed over with flash() and shown as a toast on the
// reloaded page. Failures are shown by api() as toasts.
//
// Analytics: the period buttons (7, 30, 90 days) read
// GET /api/studio/trends?period=...; the chart module named by the section's
// data-chart-src draws each series. When the trends cannot be read (the
// service may not be running) the section shows a calm notice with a retry
// instead of an error.
import { api, flash, setBusy } from "/shared/static/js/app.js";

const PERIOD_DAYS = { "7d": 7, "30d": 30, "90d": 90 };
const SERIES = {
  views: { label: "阅读", unit: "次" },
  likes: { label: "点赞", unit: "个" },
  comments: { label: "评论", unit: "条" },
  favorites: { label: "收藏", unit: "次" },
  // energy arrives in tenths
  energy: { label: "收到的赋能", unit: "域能", format: (v) => (v / 10).toFixed(1) },
};

// ---- post lists ----

// The list again after a change; when the change emptied a later page, the
// page before it.
function reloadList(removedRow) {
  const list = document.querySelector("[data-studio-list]");
  const page = Number(list?.getAttribute("data-page")) || 1;
  const emptied = removedRow && list && list.querySelectorAll("[data-post-row]").length === 1;
  if (emptied && page > 1) {
    const url = new URL(window.location.href);
    url.searchParams.set("page", String(page - 1));
    window.location.assign(url.pathname + url.search);
    return;
  }
  window.location.reload();
}

async function submitPost(button) {
  const id = button.getAttribute("data-post-id");
  setBusy(button, true);
  const result = await api("POST", `/api/studio/posts/${encodeURIComponent(id)}/submit`);
  if (!result.success) {
    setBusy(button, false);
    return;
  }
  flash(result.message || "已提交审核");
  reloadList(null);
}

function initDeleteDialog() {
  const dialog = document.getElementById("studio-delete-dialog");
  if (!dialog || typeof dialog.showModal !== "function") return null;
  const form = dialog.querySelector("[data-delete-form]");
  const confirmButton = dialog.querySelector("[data-delete-confirm]");
  let current = null;

  dialog.querySelector("[data-dialog-cancel]").addEventListener("click", () => dialog.close());
  dialog.addEventListener("close", () => {
    current?.focus();
  });
  form.addEventListener("submit", async (event) => {
    event.preventDefault();
    if (!current) return;
    const id = current.getAttribute("data-post-id");
    setBusy(confirmButton, true);
    const result = await api("DELETE", `/api/studio/posts/${encodeURIComponent(id)}`);
    setBusy(confirmButton, false);
    if (!result.success) return; // api() has shown why; the dialog stays for another try
    const row = current.closest("[data-post-row]");
    current = null;
    dialog.close();
    flash(result.message || "删除成功");
    reloadList(row);
  });

  return (button) => {
    current = button;
    dialog.querySelector("[data-delete-title]").textContent =
      button.getAttribute("data-post-title") || `#${button.getAttribute("data-post-id")}`;
    dialog.showModal();
    dialog.querySelector("[data-dialog-cancel]").focus(); // the safe choice first
  };
}

function initList() {
  const askDelete = initDeleteDialog();
  document.addEventListener("click", (event) => {
    const button = event.target.closest("[data-studio-action]");
    if (!button || button.disabled) return;
    const action = button.getAttribute("data-studio-action");
    if (action === "submit") {
      submitPost(button);
    } else if (action === "delete") {
      if (askDelete) {
        askDelete(button);
      } else if (window.confirm(`确定删除“${button.getAttribute("data-post-title")}”吗？`)) {
        // browsers without <dialog>: the plain confirmation
        api("DELETE", `/api/studio/posts/${encodeURIComponent(button.getAttribute("data-post-id"))}`)
          .then((result) => {
            if (!result.success) return;
            flash(result.message || "删除成功");
            reloadList(button.closest("[data-post-row]"));
          });
      }
    }
  });
}

// ---- analytics ----

function initTrends(section) {
  const loading = section.querySelector("[data-trends-loading]");
  const live = section.querySelector("[data-trends-live]");
  const unavailable = section.querySelector("[data-trends-unavailable]");
  const charts = section.querySelector("[data-trends-charts]");
  const buttons = [...section.querySelectorAll("[data-period]")];
  let chartModule = null;
  let request = 0;
  let period = "7d";

  async function loadChartModule() {
    if (chartModule) return chartModule;
    const src = section.getAttribute("data-chart-src");
    try {
      chartModule = await import(src);
    } catch {
      chartModule = null;
    }
    return chartModule;
  }

  function showState(state, message) {
    loading.hidden = state !== "loading";
    unavailable.hidden = state !== "unavailable";
    charts.hidden = state !== "ready";
    section.setAttribute("aria-busy", String(state === "loading"));
    live.textContent = message;
  }

  function render(data, chart) {
    const { first, last } = chart.periodDays(PERIOD_DAYS[period]);
    for (const [key, meta] of Object.entries(SERIES)) {
      const card = charts.querySelector(`[data-series="${key}"]`);
      if (!card) continue;
      const options = { label: meta.label, unit: meta.unit, format: meta.format ?? ((v) => String(v)) };
      const series = chart.fillDays(data[key], first, last);
      card.querySelector("[data-trend-total]").textContent = options.format(chart.summarize(series, options).total);
      chart.mountChart(card.querySelector("[data-trend-chart]"), series, options);
      chart.renderTable(card.querySelector("[data-trend-table]"), series, options);
    }
  }

  async function load(next) {
    period = next;
    const mine = ++request;
    for (const button of buttons) {
      button.setAttribute("aria-pressed", String(button.getAttribute("data-period") === period));
    }
    showState("loading", "正在读取趋势数据");
    // silent: an unavailable trends service is a state of this page, not an error
    const [result, chart] = await Promise.all([
      api("GET", "/api/studio/trends", { period }, { silent: true }),
      loadChartModule(),
    ]);
    if (mine !== request) return; // a newer period was chosen meanwhile
    const data = result.success && result.data && typeof result.data === "object" ? result.data : null;
    if (!data || !chart) {
      showState("unavailable", "趋势数据暂不可用");
      return;
    }
    showState("ready", `已显示近 ${PERIOD_DAYS[period]} 天的趋势`);
    render(data, chart);
  }

  // The server has no trends yet: say so without asking it.
  if (section.getAttribute("data-trends-state") === "off") {
    for (const button of buttons) button.disabled = true;
    section.querySelector("[data-trends-retry]")?.setAttribute("hidden", "");
    showState("unavailable", "趋势数据暂不可用");
    return;
  }

  section.addEventListener("click", (event) => {
    const button = event.target.closest("[data-period]");
    if (button && PERIOD_DAYS[button.getAttribute("data-period")]) {
      load(button.getAttribute("data-period"));
      return;
    }
    if (event.target.closest("[data-trends-retry]")) load(period);
  });
  load(period);
}

if (document.querySelector("[data-studio-action]") || document.getElementById("studio-delete-dialog")) initList();
const trends = document.querySelector("[data-trends]");
if (trends) initTrends(trends);
