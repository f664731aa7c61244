// Post page of Tessel 2026: renders the Markdown body.
//
// The server puts the body (with shortcode placeholders) into
// [data-post-body] as plain text, so the page reads well without scripts or
// when the vendor libraries are missing. Here it becomes sanitised HTML
// (markdown.js); shortcode cards keep their loading text until the scripts
// that fill them exist. (A message handed over by the editor, "发布成功",
// is shown by app.js.)
import { renderInto, rendererURLs } from "/static/js/markdown.js";

const body = document.querySelector("[data-post-body]");
if (body) {
  renderInto(body, body.textContent, rendererURLs(body)).then(() => {
    body.setAttribute("aria-busy", "false");
  });
}
