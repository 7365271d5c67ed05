#!/usr/bin/env bash
# Opens the help page in a headless browser and checks that it renders: every local link and
# picture resolves, nothing outside the page's folder is fetched, and the screenshot is not blank.
# Usage: ui_help_render.sh PAGE.html
set -u
page=$(readlink -f "$1")
dir=$(dirname "$page")
browser=$(command -v chromium || true)
[ -n "$browser" ] || { echo "FAIL: chromium is missing (apt-get install chromium)"; exit 1; }
command -v convert >/dev/null || { echo "FAIL: convert is missing (apt-get install imagemagick)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --user-data-dir="$work/profile")
[ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
fail=0

timeout 60 "$browser" "${flags[@]}" --dump-dom "file://$page" > "$work/dom.html" 2> "$work/dom.err"
grep -q '<h1>The chaotic water wheel</h1>' "$work/dom.html" || { echo "FAIL: no rendered page"; cat "$work/dom.err"; exit 1; }

# Every href and src of the rendered page: in-page anchors must exist, local files must exist,
# and nothing may point off the machine (the references are plain citations).
grep -oE '(href|src)="[^"]*"' "$work/dom.html" | sed -E 's/^(href|src)="(.*)"$/\2/' | sort -u > "$work/links"
[ -s "$work/links" ] || { echo "FAIL: the page has no links or pictures to check"; exit 1; }
while read -r link; do
  case "$link" in
    http:*|https:*|//*) echo "FAIL: external address $link"; fail=1 ;;
    \#*) grep -q "id=\"${link#\#}\"" "$work/dom.html" || { echo "FAIL: no anchor $link"; fail=1; } ;;
    *) target="$dir/${link%%[#?]*}"
       [ -f "$target" ] || { echo "FAIL: $link does not resolve"; fail=1; } ;;
  esac
done < "$work/links"
for pic in $(grep -oE '<img [^>]*src="[^"]*"' "$work/dom.html" | sed -E 's/.*src="([^"]*)"/\1/'); do
  identify "$dir/$pic" >/dev/null 2>&1 || { echo "FAIL: $pic is not a picture"; fail=1; }
done

# The screenshot of the top of the page: the text and the window's picture, not one colour.
timeout 60 "$browser" "${flags[@]}" --window-size=1000,2400 --hide-scrollbars \
  --screenshot="$work/shot.png" "file://$page" > /dev/null 2> "$work/shot.err"
[ -s "$work/shot.png" ] || { echo "FAIL: no screenshot"; cat "$work/shot.err"; exit 1; }
colours=$(convert "$work/shot.png" -format '%k' info:)
echo "screenshot: $colours colours, $(wc -l < "$work/links") links and pictures checked"
# Text alone gives a few hundred shades of antialiasing; the window's picture thousands.
[ "$colours" -gt 2000 ] || { echo "FAIL: the screenshot looks blank or shows no picture"; fail=1; }
exit $fail
