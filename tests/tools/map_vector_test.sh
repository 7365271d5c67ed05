#!/usr/bin/env bash
# Every picture of kelvorra-map as SVG and PDF: the SVG is well-formed XML with an svg root of
# the picture's size, the PDF is one that poppler renders at that size, both are the same
# for any thread count, and the tool links no cairo: with a library of cairo's name that
# lacks its functions, a vector figure is refused before any work and leaves no file,
# while a PNG is still drawn.
set -uo pipefail
map=$1 nocairo_dir=$2
here=$(cd "$(dirname "$0")" && pwd)
# Quoted: the sanitizers split their options at spaces, and a source path may hold one.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions='$here/lsan-fontconfig.supp'"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }
png_size() {  # "W H" from the PNG's header
  od -An -tu1 -j16 -N8 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }'
}
short="--transient 20 --seconds 20"
declare -A runs=(
  [map]="--fill 9:11:1 --leak 2.5:3.5:0.5 $short --quiet"
  [bifurcation]="bifurcation --fill 14:18:1 $short --quiet"
  [return-map]="return-map --fill 18 --leak 7 $short"
  [section]="section --fill 10 --leak 1 --at passage $short"
  [lorenz]="section --fill 15 --leak 0.5 --at height-max $short"
  [spectrum]="spectrum --fill 10 --leak 1 $short"
)
for name in "${!runs[@]}"; do
  # shellcheck disable=SC2086
  "$map" ${runs[$name]} --csv "$work/$name.csv" --png "$work/$name.png" --svg "$work/$name.svg" \
    --pdf "$work/$name.pdf" 2> "$work/err" || { fail "$name: $(cat "$work/err")"; continue; }
  xmllint --noout "$work/$name.svg" || fail "$name: the SVG is not well-formed XML"
  read -r w h <<< "$(png_size "$work/$name.png")"
  root=$(xmllint --xpath 'concat(name(/*), " ", /*/@width, " ", /*/@height)' "$work/$name.svg")
  [ "$root" = "svg ${w}pt ${h}pt" ] || fail "$name: SVG root \"$root\", the PNG is $w x $h"
  [ "$(head -c 5 "$work/$name.pdf")" = "%PDF-" ] || fail "$name: the PDF does not start with %PDF-"
  tail -c 8 "$work/$name.pdf" | grep -q '%%EOF' || fail "$name: the PDF has no %%EOF at its end"
  # 72 dots per inch: a point a pixel, so the rendering is the PNG's size.
  pdftoppm -png -r 72 -singlefile "$work/$name.pdf" "$work/$name-pdf" 2> "$work/err" || fail "$name: poppler: $(cat "$work/err")"
  rendered=$(png_size "$work/$name-pdf.png")
  [ "$rendered" = "$w $h" ] || fail "$name: the PDF renders at $rendered, the PNG is $w x $h"
done

# Any thread count draws the same figures (the PDF's creation time aside).
for threads in 1 3; do
  "$map" bifurcation --fill 14:18:1 $short --quiet --threads $threads --csv /dev/null --svg "$work/t$threads.svg" \
    --pdf "$work/t$threads.pdf" || fail "bifurcation on $threads threads"
  grep -av CreationDate "$work/t$threads.pdf" > "$work/t$threads.pdf.body"
done
cmp -s "$work/t1.svg" "$work/t3.svg" || fail "the SVG differs between 1 and 3 threads"
cmp -s "$work/t1.pdf.body" "$work/t3.pdf.body" || fail "the PDF differs between 1 and 3 threads"

ldd "$map" | grep -q cairo && fail "kelvorra-map links cairo"
mkdir "$work/none"
for figure in --svg --pdf; do
  LD_LIBRARY_PATH=$nocairo_dir "$map" return-map $short --csv "$work/none/t.csv" "$figure" "$work/none/f" 2> "$work/err"
  status=$?
  [ $status -eq 2 ] || fail "$figure without cairo's functions: status $status"
  grep -q "libcairo2" "$work/err" || fail "$figure without cairo: the message does not name the package: $(cat "$work/err")"
  [ "$(wc -l < "$work/err")" -eq 1 ] || fail "$figure without cairo: not one line"
done
[ -z "$(ls -A "$work/none")" ] || fail "a refused vector figure left files: $(ls "$work/none")"
LD_LIBRARY_PATH=$nocairo_dir "$map" return-map $short --csv /dev/null --png "$work/none/p.png" ||
  fail "a PNG alone needs no cairo, but failed"
[ $failed -eq 0 ] && echo "ok: every picture as SVG and PDF"
exit $failed
