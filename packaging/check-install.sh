#!/usr/bin/env bash
# Installs a build into a fresh temporary prefix, checks every file the desktop and the
# program rely on, then uninstalls from the manifest and checks that nothing is left.
# A second install gets files of a user's own beside ours, which the uninstall must leave;
# prefixes and manifests that the uninstall cannot handle safely must be refused.
# Usage: check-install.sh BUILD-DIR SOURCE-DIR UNINSTALL-SCRIPT
set -u
build=$1; src=$2; uninstall=$3
failures=0
fail() { echo "check-install: $*"; failures=$((failures + 1)); }

command -v desktop-file-validate >/dev/null || { echo "check-install: desktop-file-validate is missing (apt-get install desktop-file-utils)"; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Spaces, brackets (glob characters), '%', '#', '$' and quotes in the prefix must not break
# anything: not the install, the launcher entry, nor the uninstall.
prefix="$tmp/prefix with space [1] 100% #2 \$HOME 'q'"
# Its own component name, so the manifest of a real install in this build stays as it is.
manifest="$build/install_manifest_Unspecified.txt"
install_into() {
  rm -f "$manifest"
  cmake --install "$build" --prefix "$1" --component Unspecified >"$tmp/install.log" 2>&1
}
install_into "$prefix" || { cat "$tmp/install.log"; echo "check-install: install failed"; exit 1; }

# Programs: installed, executable, the very files the build made.
programs=(kelvorra kelvorra-trace)
[ -e "$build/kelvorra-map" ] && programs+=(kelvorra-map)
for p in "${programs[@]}"; do
  f="$prefix/bin/$p"
  if [ ! -x "$f" ]; then fail "$f is missing or not executable"; continue; fi
  cmp -s "$f" "$build/$p" || fail "$f differs from the built $p"
done
"$prefix/bin/kelvorra-trace" --frames 1 >/dev/null 2>&1 || fail "the installed kelvorra-trace does not run"

# Help site: the whole tree, the page the help button opens among it.
site="$prefix/share/kelvorra/site"
[ -f "$site/math/waterwheel.html" ] || fail "$site/math/waterwheel.html is missing"
diff -r "$src/docs/site" "$site" >/dev/null || fail "the installed help site differs from docs/site"

# Launcher entry: valid, and pointing at a program and an icon that were installed.
entry="$prefix/share/applications/kelvorra.desktop"
if [ -f "$entry" ]; then
  desktop-file-validate "$entry" >"$tmp/validate.log" 2>&1 || { cat "$tmp/validate.log"; fail "desktop-file-validate rejects $entry"; }
  grep -qx 'Name=Kelvorra' "$entry" || fail "the entry's Name is not Kelvorra"
  grep -qx 'Type=Application' "$entry" || fail "the entry is not an application"
  grep -Eq '^Categories=Education;Science;' "$entry" || fail "the entry is not in Education;Science"
  grep -Eq '^Comment=.+' "$entry" || fail "the entry has no Comment"
  grep -Eiq '^Comment=.*random' "$entry" && fail "the entry's Comment calls the wheel random"
  # Exec= read back as a desktop reads it: string escapes, then the quoted argument, then %%.
  exec_cmd=$(perl -ne 'next unless s/^Exec=//; chomp;
    s/\\(.)/$1 eq "\\" ? "\\" : "\\$1"/ge;
    /^"((?:[^"\\]|\\.)*)"$/ or /^([^ "]*)$/ or exit 1;
    ($a = $1) =~ s/\\(.)/$1/g; $a =~ s/%%/%/g; print $a' "$entry") || fail "Exec= is not one quoted argument"
  [ "$exec_cmd" = "$prefix/bin/kelvorra" ] || fail "Exec names '$exec_cmd', not the installed program"
  [ -x "$exec_cmd" ] || fail "Exec=$exec_cmd is not executable"
  icon=$(sed -n 's/^Icon=//p' "$entry")
else
  fail "$entry is missing"; icon=kelvorra
fi

# Icons: PNGs of the size their folder names, at least the sizes a menu asks for.
for n in 16 32 48 256; do
  f="$prefix/share/icons/hicolor/${n}x${n}/apps/$icon.png"
  if [ ! -f "$f" ]; then fail "$f is missing"; continue; fi
  sig=$(od -An -tx1 -N8 "$f" | tr -d ' \n')
  [ "$sig" = 89504e470d0a1a0a ] || { fail "$f is not a PNG"; continue; }
  w=$(od -An -tu1 -j16 -N4 "$f" | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}')
  h=$(od -An -tu1 -j20 -N4 "$f" | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}')
  [ "$w" = "$n" ] && [ "$h" = "$n" ] || fail "$f is ${w}x${h}, not ${n}x${n}"
done

# Manifest: every installed file is listed, nothing outside the prefix.
[ -f "$manifest" ] || { fail "no install manifest at $manifest"; exit 1; }
find "$prefix" -type f | sort >"$tmp/found"
sort "$manifest" >"$tmp/listed"
diff "$tmp/found" "$tmp/listed" >"$tmp/manifest.diff" || { cat "$tmp/manifest.diff"; fail "the manifest and the installed files differ"; }

# A manifest naming anything outside the prefix is refused whole: nothing at all is removed.
echo keep >"$tmp/outside.txt"
for extra in "$tmp/outside.txt" "$prefix/../outside.txt" "$prefix/bin/kelvorra;$tmp/outside.txt"; do
  cp "$manifest" "$tmp/tampered.txt"
  printf '\n%s\n' "$extra" >>"$tmp/tampered.txt"  # the manifest's last line has no newline
  cmake -DMANIFEST="$tmp/tampered.txt" -DPREFIX="$prefix" -P "$uninstall" >"$tmp/uninstall.log" 2>&1 \
    && fail "uninstall took a manifest listing $extra"
  [ -f "$tmp/outside.txt" ] || { fail "uninstall removed $tmp/outside.txt, outside the prefix"; echo keep >"$tmp/outside.txt"; }
  [ -x "$prefix/bin/kelvorra" ] || fail "a refused uninstall still removed files"
done

# Uninstall: every listed file goes, and the program's own folders with them. Through the
# Makefile's rule, whose BUILD and PREFIX hold spaces here.
mkdir -p "$tmp/a build"
cp "$manifest" "$tmp/a build/install_manifest.txt"
make -s -C "$src" uninstall BUILD="$tmp/a build" PREFIX="$prefix" >"$tmp/uninstall.log" 2>&1 \
  || { cat "$tmp/uninstall.log"; fail "uninstall failed"; }
left=$(find "$prefix" -type f | wc -l)
[ "$left" = 0 ] || { find "$prefix" -type f; fail "$left files are left after uninstall"; }
[ ! -e "$prefix/share/kelvorra" ] || fail "share/kelvorra is left after uninstall"
[ ! -e "$prefix/share/icons/hicolor/16x16" ] || fail "an emptied icon folder is left after uninstall"

# Files a user added beside ours stay, and so do the folders holding them.
install_into "$prefix" || { cat "$tmp/install.log"; fail "the second install failed"; }
mine=("$prefix/share/kelvorra/site/mine.html" "$prefix/share/icons/hicolor/16x16/apps/other.png" "$prefix/bin/mine")
for f in "${mine[@]}"; do echo mine >"$f"; done
cmake -DMANIFEST="$manifest" -DPREFIX="$prefix" -P "$uninstall" >"$tmp/uninstall.log" 2>&1 \
  || { cat "$tmp/uninstall.log"; fail "uninstall beside a user's files failed"; }
for f in "${mine[@]}"; do [ -f "$f" ] || fail "uninstall removed $f, which the install did not write"; done
left=$(find "$prefix" -type f | wc -l)
[ "$left" = "${#mine[@]}" ] || { find "$prefix" -type f; fail "uninstall left files of its own beside the user's"; }
rm -f "$manifest"

# A prefix spelt with '//', '.' and '..' steps installs where it leads, its manifest spelt
# plainly, and the uninstall given the same spelling removes it all.
mkdir -p "$tmp/odd/x"
install_into "$tmp/odd//x/../prefix/./" || { cat "$tmp/install.log"; fail "install into an oddly spelt prefix failed"; }
[ -x "$tmp/odd/prefix/bin/kelvorra" ] || fail "the oddly spelt prefix did not install into $tmp/odd/prefix"
grep -Eq '//|/\./|/\.\./' "$manifest" && fail "the manifest keeps the prefix's odd spelling"
cmake -DMANIFEST="$manifest" -DPREFIX="$tmp/odd//x/../prefix/./" -P "$uninstall" >"$tmp/uninstall.log" 2>&1 \
  || { cat "$tmp/uninstall.log"; fail "uninstall from the oddly spelt prefix failed"; }
left=$(find "$tmp/odd" -type f | wc -l)
[ "$left" = 0 ] || { find "$tmp/odd" -type f; fail "$left files are left after uninstalling the oddly spelt prefix"; }

# A staged install (DESTDIR, with a space and a trailing '/') and its uninstall with the same DESTDIR.
stage="$tmp/stage dir/"
DESTDIR="$stage" install_into /usr/local || { cat "$tmp/install.log"; fail "the staged install failed"; }
[ -x "$tmp/stage dir/usr/local/bin/kelvorra" ] || fail "the staged install is not under DESTDIR"
DESTDIR="$stage" cmake -DMANIFEST="$manifest" -DPREFIX=/usr/local -P "$uninstall" >"$tmp/uninstall.log" 2>&1 \
  || { cat "$tmp/uninstall.log"; fail "uninstall with the install's DESTDIR failed"; }
left=$(find "$tmp/stage dir" -type f | wc -l)
[ "$left" = 0 ] || { find "$tmp/stage dir" -type f; fail "$left staged files are left after uninstall"; }
rm -f "$manifest"

# An empty PREFIX is refused by name, not taken as the default /usr/local.
make -s -C "$src" uninstall BUILD="$tmp/a build" PREFIX= >"$tmp/uninstall.log" 2>&1 \
  && fail "make uninstall took an empty PREFIX"
grep -q "PREFIX is empty" "$tmp/uninstall.log" || { cat "$tmp/uninstall.log"; fail "the refusal of an empty PREFIX does not say why"; }

# Prefixes whose paths the manifest cannot carry are refused before anything is written.
for bad in "$tmp/semi;colon" "$tmp/new
line"; do
  install_into "$bad" && fail "install into a prefix holding ';' or a newline went ahead"
  grep -q "choose another prefix" "$tmp/install.log" || { cat "$tmp/install.log"; fail "the refusal does not say why"; }
  [ ! -e "$bad" ] && [ ! -e "$tmp/semi" ] && [ ! -e "$tmp/new" ] || fail "a refused install still wrote files"
done
rm -f "$manifest"

[ "$failures" = 0 ] && echo "check-install: all files in place, entry valid, uninstall clean"
[ "$failures" = 0 ]
