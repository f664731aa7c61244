// Theme behaviour of Tessel 2026.
//
// The site pages do not receive their own path in the page data, so the
// navigation marks its current item here: links with data-nav="exact" match
// one path, links with data-nav="prefix" also match everything below it
// ("/settings" matches "/settings/profile"). The menu toggle on small screens
// is the generic data-toggle behaviour of the shared module.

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

markCurrentNav();
