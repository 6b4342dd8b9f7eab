#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and runs the installed programs from there:
#   check-install.sh BUILD_DIR SOURCE_DIR VERSION
# Checks the program folder and the desktop files land where a Linux program keeps them, that the
# programs find their catalogue, language file and Plugins/ through the links in bin, that they
# write nothing into the install, and, when `make package` has built one, the .deb's contents.
set -euo pipefail

BUILD=$(cd "$1" && pwd)
SRC=$(cd "$2" && pwd)
VERSION=$3
TMP=$(mktemp -d)
GUI_PID=
cleanup() {
    if [ -n "$GUI_PID" ]; then kill "$GUI_PID" 2>/dev/null || true; wait "$GUI_PID" 2>/dev/null || true; fi
    rm -rf "$TMP"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

PREFIX=$TMP/prefix
cmake --install "$BUILD" --prefix "$PREFIX" >"$TMP/install.log" || { cat "$TMP/install.log" >&2; exit 1; }

# --- The layout: exactly these files, so a test or tool binary never slips into a package.
expected_files() {
    cat <<LIST
bin/clivora
bin/clivora-cli
lib/clivora/clivora
lib/clivora/clivora-cli
lib/clivora/installed
lib/clivora/QZVCP.qzv
lib/clivora/Languages/En.lang
lib/clivora/Plugins/DPF.pat
share/applications/clivora.desktop
share/metainfo/org.clivora.Clivora.metainfo.xml
share/mime/packages/clivora.xml
share/icons/hicolor/scalable/apps/clivora.svg
share/doc/clivora/README.md
LIST
    for s in $ICON_SIZES; do echo "share/icons/hicolor/${s}x${s}/apps/clivora.png"; done
}
ICON_SIZES="16 22 24 32 48 64 128 256 512"
installed_files() { (cd "$1" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort); }
diff <(expected_files | LC_ALL=C sort) <(installed_files "$PREFIX") >"$TMP/layout.diff" ||
    fail "installed files differ from the layout (< missing, > unexpected):
$(cat "$TMP/layout.diff")"

for p in clivora clivora-cli; do
    [ -L "$PREFIX/bin/$p" ] && [ "$(readlink "$PREFIX/bin/$p")" = "../lib/clivora/$p" ] ||
        fail "bin/$p is not a relative link into lib/clivora"
    [ -x "$PREFIX/lib/clivora/$p" ] || fail "lib/clivora/$p is not executable"
done

# PNG width and height are the big-endian words at bytes 16 and 20.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }'; }
for s in $ICON_SIZES; do
    f=$PREFIX/share/icons/hicolor/${s}x${s}/apps/clivora.png
    [ -f "$f" ] && [ "$(png_size "$f")" = "${s}x${s}" ] || fail "icon $f is not ${s}x${s}"
done
# The scalable icon is hand-written after the drawing the PNGs come from: its shape (the rounded
# square's outline, the white play sign and bar) must match at 64 pixels. ImageMagick's own SVG
# renderer paints no gradients, so the face is made one colour first and only shapes are compared.
if command -v compare >/dev/null && convert -list format 2>/dev/null | grep -q '^ *SVG '; then
    sed 's/fill="url(#face)"/fill="#2a6acc"/' "$PREFIX/share/icons/hicolor/scalable/apps/clivora.svg" >"$TMP/flat.svg"
    convert -background none "$TMP/flat.svg" -resize 64x64 "$TMP/svg64.png"
    for img in svg64 png64; do
        src=$TMP/svg64.png
        [ $img = png64 ] && src=$PREFIX/share/icons/hicolor/64x64/apps/clivora.png
        convert "$src" -alpha extract "$TMP/$img-outline.png"
        convert "$src" -background black -flatten -fuzz 25% -fill black +opaque white "$TMP/$img-white.png"
    done
    for part in outline white; do
        rmse=$(compare -metric RMSE "$TMP/svg64-$part.png" "$TMP/png64-$part.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/') || true
        awk -v e="$rmse" 'BEGIN { exit !(e != "" && e + 0 < 0.12) }' ||
            fail "clivora.svg's $part differs from the drawn icon (RMSE $rmse)"
    done
else
    echo "note: no SVG-capable ImageMagick; the SVG is not compared with the drawn icon"
fi

# --- The installed command-line program finds its catalogue and writes only to the user's folders.
export HOME=$TMP/home XDG_RUNTIME_DIR=$TMP/run QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
DATA=$HOME/.local/share/Clivora/Clivora
before=$(installed_files "$PREFIX")
if ! (cd "$TMP" && "$PREFIX/bin/clivora-cli" --list-profiles >"$TMP/profiles.txt" 2>"$TMP/cli.err"); then
    fail "installed clivora-cli --list-profiles failed: $(cat "$TMP/cli.err")"
fi
# Every category of the shipped catalogue that holds a profile is listed.
awk '/^\[/ { sub(/^\[/, ""); sub(/\].*/, ""); cat = $0; next }
     cat != "" && /=/ && !/^[#;]/ && !/^choices / { print cat }' "$SRC/data/profiles.txt" | sort -u >"$TMP/categories"
[ -s "$TMP/categories" ] || fail "no category found in data/profiles.txt"
while IFS= read -r category; do
    grep -qF "$category/" "$TMP/profiles.txt" || fail "clivora-cli --list-profiles does not list \"$category\""
done <"$TMP/categories"
# Its working copy of the catalogue is in the same data folder the window program uses.
cmp -s "$DATA/QZVCP.qzv" "$PREFIX/lib/clivora/QZVCP.qzv" || fail "clivora-cli keeps its catalogue elsewhere than $DATA"
[ "$before" = "$(installed_files "$PREFIX")" ] || fail "clivora-cli wrote into the install:
$(diff <(echo "$before") <(installed_files "$PREFIX"))"

# --- The window program starts from the link: its first use copies the installed catalogue
# into the user's data folder, which shows it found its program folder.
rm -rf "$DATA"
"$PREFIX/bin/clivora" >"$TMP/gui.log" 2>&1 &
GUI_PID=$!
for _ in $(seq 600); do # up to a minute on a loaded machine
    [ -s "$DATA/QZVCP.qzv" ] && break
    kill -0 "$GUI_PID" 2>/dev/null || break
    sleep 0.1
done
if ! kill -0 "$GUI_PID" 2>/dev/null; then
    wait "$GUI_PID" && rc=0 || rc=$?
    fail "installed clivora ended at start (exit $rc): $(cat "$TMP/gui.log")"
elif ! cmp -s "$DATA/QZVCP.qzv" "$PREFIX/lib/clivora/QZVCP.qzv"; then
    fail "installed clivora did not take the installed catalogue into $DATA"
fi
kill "$GUI_PID" 2>/dev/null || true
wait "$GUI_PID" 2>/dev/null || true
GUI_PID=
[ "$before" = "$(installed_files "$PREFIX")" ] || fail "clivora wrote into the install"

# --- Desktop entry, AppStream data, MIME types.
DESKTOP=$PREFIX/share/applications/clivora.desktop
METAINFO=$PREFIX/share/metainfo/org.clivora.Clivora.metainfo.xml
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$DESKTOP" >"$TMP/dfv.log" 2>&1 || fail "desktop-file-validate: $(cat "$TMP/dfv.log")"
else
    echo "note: desktop-file-validate not installed (desktop-file-utils); the desktop entry is not validated"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$METAINFO" >"$TMP/as.log" 2>&1 || fail "appstreamcli validate: $(cat "$TMP/as.log")"
fi
grep -q "<release version=\"$VERSION\"" "$METAINFO" || fail "the metainfo's newest release is not $VERSION"
grep -q "<launchable type=\"desktop-id\">clivora.desktop</launchable>" "$METAINFO" ||
    fail "the metainfo does not launch clivora.desktop"
# The launcher progress is sent for this desktop id.
grep -q 'desktopId = QStringLiteral("clivora.desktop")' "$SRC/src/conversion/LauncherProgress.h" ||
    fail "the launcher progress names another desktop id than the installed clivora.desktop"

# Each extension the add dialog offers has its type in MimeType=, except those no MIME type
# describes well: AVM, DAT (any data), TP, MOD and TOD (camcorder names other types claim),
# CDA (Windows CD track stubs), OFR.
not_mapped=" avm dat tp mod tod cda ofr "
mimetypes=";$(sed -n 's/^MimeType=//p' "$DESKTOP")"
globs_to_types() { # "*.ext type" lines from shared-mime-info package files
    awk '/<mime-type /{ match($0, /type="[^"]*"/); t = substr($0, RSTART + 6, RLENGTH - 7) }
         /<glob /{ match($0, /pattern="[^"]*"/); print tolower(substr($0, RSTART + 9, RLENGTH - 10)), t }' "$@"
}
FREEDESKTOP_MIME=/usr/share/mime/packages/freedesktop.org.xml
if [ -f "$FREEDESKTOP_MIME" ]; then
    globs_to_types "$FREEDESKTOP_MIME" "$PREFIX/share/mime/packages/clivora.xml" >"$TMP/globs"
    exts=$(sed -n '/kVideoPatterns =/,/";$/p;/kAudioPatterns =/,/";$/p' "$SRC/src/app/MainFrmAdd.cpp" |
        grep -o '\*\.[A-Za-z0-9]*' | tr 'A-Z' 'a-z' | sort -u)
    [ "$(echo "$exts" | wc -l)" -gt 40 ] || fail "the add dialog's extensions were not found in MainFrmAdd.cpp"
    for ext in $exts; do
        e=${ext#*.}
        case $not_mapped in *" $e "*) continue ;; esac
        found=
        for t in $(awk -v g="$ext" '$1 == g { print $2 }' "$TMP/globs"); do
            case $mimetypes in *";$t;"*) found=$t ;; esac
        done
        [ -n "$found" ] || fail "no type of *.$e is in the desktop entry's MimeType="
    done
else
    echo "note: no shared MIME database ($FREEDESKTOP_MIME); MimeType= is not checked"
fi

# --- The package, when one was built.
DEB=$(ls -t "$BUILD"/clivora_"$VERSION"-*.deb 2>/dev/null | head -1 || true)
if [ -n "$DEB" ]; then
    dpkg -c "$DEB" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' >"$TMP/deb.txt"
    for f in $(expected_files); do
        grep -q "^\./usr/$f\( -> .*\)\?$" "$TMP/deb.txt" || fail "$(basename "$DEB") lacks /usr/$f"
    done
    grep -qx './usr/bin/clivora -> ../lib/clivora/clivora' "$TMP/deb.txt" || fail "the .deb's bin/clivora is not the link"
    [ "$(dpkg-deb -f "$DEB" Package)" = clivora ] || fail "the package is not named clivora"
    [ "$(dpkg-deb -f "$DEB" Section)" = video ] || fail "the package's section is not video"
    depends=$(dpkg-deb -f "$DEB" Depends)
    for lib in libavcodec libavfilter libqt6widgets6 libmediainfo0v5 libsdl2; do
        case $depends in *"$lib"*) ;; *) fail "the package does not depend on $lib: $depends" ;; esac
    done
else
    echo "note: no clivora_$VERSION-*.deb in $BUILD (make package builds one); its contents are not checked"
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "install layout, installed programs and desktop files are as expected"
