// Back office: category tree (/admin/categories).
//
// "新建分类", "添加子分类" and "编辑" open #category-dialog; saving sends
// POST /api/admin/categories or PUT /api/admin/categories/:id with the
// category's JSON form (name, slug, description, parent_id as a number or
// null, sort). An edit sends every field, since the server replaces them
// all. "删除" asks first, then sends DELETE. Success reloads the tree.
import { api, toast, setBusy } from "/shared/static/js/app.js";

const SLUG = /^[a-z0-9-]+$/;

const dialog = document.getElementById("category-dialog");
const form = dialog?.querySelector("[data-category-form]");
let editing = null; // the id being edited, or null for a new category

function field(name) {
  return form.elements.namedItem(name);
}

function setError(name, message) {
  const slot = form.querySelector(`[data-error-for="${name}"]`);
  if (slot) slot.textContent = message;
  field(name).toggleAttribute("aria-invalid", Boolean(message));
}

// A suggestion for the slug from an ASCII name ("Web Dev" → "web-dev").
function suggestSlug(name) {
  return name.trim().toLowerCase().replace(/\s+/g, "-").replace(/[^a-z0-9-]/g, "");
}

function open({ id = null, name = "", slug = "", description = "", parentId = "", sort = "0" } = {}) {
  editing = id;
  dialog.querySelector("[data-category-dialog-title]").textContent = id ? "编辑分类" : "新建分类";
  field("name").value = name;
  field("slug").value = slug;
  field("slug").dataset.touched = slug ? "true" : "";
  field("description").value = description;
  field("sort").value = sort || "0";
  const parent = field("parent_id");
  parent.value = parentId || "";
  // A category cannot be its own parent.
  for (const option of parent.options) option.disabled = Boolean(id) && option.value === String(id);
  setError("name", "");
  setError("slug", "");
  dialog.showModal();
  field("name").focus();
}

function body() {
  const parent = field("parent_id").value;
  const sort = Number.parseInt(field("sort").value, 10);
  return {
    name: field("name").value.trim(),
    slug: field("slug").value.trim(),
    description: field("description").value.trim(),
    parent_id: parent ? Number(parent) : null,
    sort: Number.isFinite(sort) ? sort : 0,
  };
}

async function save(event) {
  event.preventDefault();
  const data = body();
  setError("name", data.name ? "" : "请填写名称");
  setError("slug", !data.slug ? "请填写别名" : SLUG.test(data.slug) ? "" : "只能使用小写字母、数字和连字符");
  if (!data.name) {
    field("name").focus();
    return;
  }
  if (!SLUG.test(data.slug)) {
    field("slug").focus();
    return;
  }
  const submit = form.querySelector("[data-category-submit]");
  setBusy(submit, true);
  const result = editing
    ? await api("PUT", `/api/admin/categories/${encodeURIComponent(editing)}`, data)
    : await api("POST", "/api/admin/categories", data);
  setBusy(submit, false);
  if (!result.success) return; // api() has shown the message
  dialog.close();
  toast(result.message || "已保存", "success");
  window.setTimeout(() => window.location.reload(), 500);
}

async function remove(button) {
  const name = button.getAttribute("data-name") || "";
  if (!window.confirm(`确定删除分类“${name}”吗？其中的文章不会被删除。`)) return;
  setBusy(button, true);
  const result = await api("DELETE", `/api/admin/categories/${encodeURIComponent(button.getAttribute("data-category-delete"))}`);
  setBusy(button, false);
  if (!result.success) return;
  toast(result.message || "已删除", "success");
  window.setTimeout(() => window.location.reload(), 500);
}

if (form) {
  form.addEventListener("submit", save);
  dialog.querySelector("[data-dialog-cancel]").addEventListener("click", () => dialog.close());
  field("slug").addEventListener("input", () => { field("slug").dataset.touched = "true"; });
  field("name").addEventListener("input", () => {
    if (!field("slug").dataset.touched) field("slug").value = suggestSlug(field("name").value);
  });

  document.addEventListener("click", (event) => {
    const target = event.target.closest("[data-category-new], [data-category-add-child], [data-category-edit], [data-category-delete]");
    if (!target) return;
    if (target.hasAttribute("data-category-new")) {
      open();
    } else if (target.hasAttribute("data-category-add-child")) {
      open({ parentId: target.getAttribute("data-category-add-child") });
    } else if (target.hasAttribute("data-category-edit")) {
      open({
        id: target.getAttribute("data-category-id"),
        name: target.getAttribute("data-name") || "",
        slug: target.getAttribute("data-slug") || "",
        description: target.getAttribute("data-description") || "",
        parentId: target.getAttribute("data-parent-id") || "",
        sort: target.getAttribute("data-sort") || "0",
      });
    } else {
      remove(target);
    }
  });
}
