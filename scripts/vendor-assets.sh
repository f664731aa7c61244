#!/usr/bin/env bash
# Installs the theme's browser libraries from web/package-lock.json and
# copies only the files the pages load into templates/Tessel-2026/static/vendor/
# (git-ignored):
#   vendor/easymde/    the Markdown editor (its bundle carries CodeMirror)
#   vendor/marked/     Markdown to HTML, as an ES module
#   vendor/dompurify/  the HTML sanitiser, as an ES module
# Each folder keeps the package's licence. `npm ci` runs only when the lock
# or manifest is newer than the last install, so a second run is quick.
# Templates work without the folder (assetV answers "0" and the pages fall
# back to plain text and a plain text area).
set -euo pipefail
# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

web="$LV_ROOT/web"
vendor="$LV_ROOT/templates/Tessel-2026/static/vendor"

command -v npm >/dev/null 2>&1 || lv_die "npm is missing: run scripts/install-deps.sh"

cd "$web"
if [[ ! -f node_modules/.package-lock.json || package.json -nt node_modules/.package-lock.json ||
      package-lock.json -nt node_modules/.package-lock.json ]]; then
  lv_say "installing the theme's npm packages"
  npm ci --no-audit --no-fund --loglevel=error
fi

# copy <package> <destination folder> <file in the package> [name in the destination]...
copy() {
  local pkg="$1" dest="$vendor/$2"
  shift 2
  mkdir -p "$dest"
  while (( $# )); do
    install -m 0644 "node_modules/$pkg/$1" "$dest/$2"
    shift 2
  done
  install -m 0644 "node_modules/$pkg/LICENSE" "$dest/LICENSE"
}

# A fresh folder each time, so files a newer package dropped do not linger.
rm -rf "$vendor.tmp"
orig_vendor="$vendor"
vendor="$vendor.tmp"
copy easymde easymde dist/easymde.min.js easymde.min.js dist/easymde.min.css easymde.min.css
copy marked marked lib/marked.esm.js marked.esm.js
# .js rather than .mjs: the server versions and types .js files only.
copy dompurify dompurify dist/purify.es.mjs purify.es.js
rm -rf "$orig_vendor"
mv "$vendor" "$orig_vendor"
lv_say "vendor files in ${orig_vendor#"$LV_ROOT"/}"
