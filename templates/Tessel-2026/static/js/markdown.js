// Markdown to safe HTML for post bodies and the editor preview.
//
// Stored posts are untrusted: the HTML that marked produces ALWAYS passes
// through DOMPurify before it reaches the page. Both libraries are ES modules
// under /static/vendor/ (scripts/vendor-assets.sh); the page names their
// versioned URLs in data attributes, so this module loads them with a
// dynamic import and works unchanged when a library is updated.
//
// Exports:
//   loadRenderer({ markedURL, purifyURL })
//       resolves to render(markdown) → sanitised HTML text, or to null when a
//       library cannot be loaded (callers then keep the plain text).
//   renderHTML(render, markdown)
//       the same as HTML text, for consumers that want a string (the editor
//       preview).
//   renderInto(element, markdown, urls)
//       replaces the element's content with the rendered body; on failure
//       leaves the plain text that the server put there. Resolves to true
//       when the body was rendered.
//
// Sanitising policy, beyond DOMPurify's defaults:
//   - no style attributes or style elements (the site's CSP refuses inline
//     styles, and a post must not restyle the page), no forms or controls;
//   - classes only where the page itself styles them: the shortcode cards
//     (vexa-card, vexa-card-loading) and code languages (language-xxx);
//   - images only from this site (a path starting with "/") or data: images;
//     other images become links, so the CSP never blocks a load and no
//     request goes to another host;
//   - links to other sites open with rel="noopener noreferrer nofollow ugc".

const ALLOWED_CLASS = /^(vexa-card|vexa-card-loading|language-[\w-]+)$/;
const TAG = /<[^>]*>/g;
const EVENT_ATTRIBUTE = /([\s"'/])(on[a-z]+)/gi;
const DATA_IMAGE = /^data:image\/(png|gif|jpe?g|webp);/i;

let pending = null;

// Raw HTML in a post is renamed out of its event attributes before any
// parser sees it: the browser reports an inline handler to the CSP as soon
// as it parses one, even in an inert document, which would fill the console
// for every stored attack. DOMPurify, not this, is the safety line.
function defuseEventAttributes(html) {
  return html.replace(TAG, (tag) => tag.replace(EVENT_ATTRIBUTE, "$1data-defused-$2"));
}

function sameSiteImage(src) {
  if (DATA_IMAGE.test(src)) return true;
  return src.startsWith("/") && !src.startsWith("//") && !src.startsWith("/\\");
}

function installHooks(purify) {
  purify.addHook("uponSanitizeAttribute", (node, data) => {
    if (data.attrName.startsWith("data-defused-")) {
      data.keepAttr = false;
      return;
    }
    if (data.attrName !== "class") return;
    const kept = data.attrValue.split(/\s+/).filter((c) => ALLOWED_CLASS.test(c));
    if (kept.length === 0) data.keepAttr = false;
    else data.attrValue = kept.join(" ");
  });
  purify.addHook("afterSanitizeAttributes", (node) => {
    if (node.nodeName === "IMG") {
      const src = node.getAttribute("src") || "";
      if (!sameSiteImage(src)) {
        // Replaced after the walk: the node is still being visited here.
        node.setAttribute("data-offsite", "");
      } else {
        node.setAttribute("loading", "lazy");
      }
    }
    if (node.nodeName === "A" && node.hasAttribute("href")) {
      let url = null;
      try {
        url = new URL(node.getAttribute("href"), window.location.href);
      } catch {
        node.removeAttribute("href");
      }
      if (url && url.origin !== window.location.origin) {
        node.setAttribute("rel", "noopener noreferrer nofollow ugc");
        node.setAttribute("target", "_blank");
      }
    }
  });
}

// Off-site images as links with their alt text (only http and https).
function replaceOffsiteImages(fragment) {
  for (const img of fragment.querySelectorAll("img[data-offsite]")) {
    const src = img.getAttribute("src") || "";
    const label = `[图片${img.getAttribute("alt") ? `：${img.getAttribute("alt")}` : ""}]`;
    let replacement;
    if (/^https?:\/\//i.test(src)) {
      replacement = document.createElement("a");
      replacement.href = src;
      replacement.rel = "noopener noreferrer nofollow ugc";
      replacement.target = "_blank";
    } else {
      replacement = document.createElement("span");
    }
    replacement.className = "offsite-image";
    replacement.textContent = label;
    img.replaceWith(replacement);
  }
}

export function loadRenderer({ markedURL, purifyURL }) {
  if (pending) return pending;
  pending = (async () => {
    if (!markedURL || !purifyURL) return null;
    try {
      const [markedModule, purifyModule] = await Promise.all([import(markedURL), import(purifyURL)]);
      const purify = purifyModule.default;
      if (!purify || !purify.isSupported) return null;
      installHooks(purify);
      const parser = new markedModule.Marked({
        gfm: true,
        breaks: true,
        async: false,
        renderer: { html: (token) => defuseEventAttributes(token.text) },
      });
      const config = {
        FORBID_TAGS: ["style", "form", "input", "button", "textarea", "select", "option"],
        FORBID_ATTR: ["style"],
        SANITIZE_NAMED_PROPS: true,
        RETURN_DOM_FRAGMENT: true,
      };
      return (markdown) => {
        const fragment = purify.sanitize(parser.parse(String(markdown ?? "")), config);
        replaceOffsiteImages(fragment);
        return fragment;
      };
    } catch {
      return null;
    }
  })();
  return pending;
}

export function renderHTML(render, markdown) {
  const holder = document.createElement("div");
  holder.append(render(markdown));
  return holder.innerHTML;
}

export async function renderInto(element, markdown, urls) {
  const render = await loadRenderer(urls);
  if (!render) return false;
  element.replaceChildren(render(markdown));
  element.classList.remove("is-plain");
  return true;
}

// The library URLs a page names on an element: data-marked-src and
// data-purify-src (absent when the vendor files are not installed).
export function rendererURLs(element) {
  return {
    markedURL: element?.getAttribute("data-marked-src") || "",
    purifyURL: element?.getAttribute("data-purify-src") || "",
  };
}
