#!/usr/bin/env bash
# ペタロ installed like a desktop program: the staged install has every file
# in its place; the desktop entry and the AppStream metadata validate; the
# Debian package builds, carries the right fields and passes lintian; and
# the program from the extracted package, in a read-only folder, starts
# with its tray icon and keeps its files in the user's data folder.
#
#   packaging.sh BUILD_DIR
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"

build=${1-}
[[ -f $build/CPackConfig.cmake ]] || e2e_fail "usage: $0 BUILD_DIR (a configured build with CPackConfig.cmake)"
missing=()
for tool in cmake cpack desktop-file-validate appstreamcli lintian dpkg-deb dpkg-shlibdeps identify setpriv; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
((${#missing[@]} == 0)) || e2e_fail "missing tools: ${missing[*]} (./test.sh installs them)"

e2e_init "$build/petaro"
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[[ -n $version ]] || e2e_fail "no CPACK_PACKAGE_VERSION in CPackConfig.cmake"
arch=$(dpkg --print-architecture)

# ---- the staged install
stage=$E2E_TMP/stage
DESTDIR=$stage cmake --install "$build" --prefix /usr >"$E2E_TMP/install.log" ||
    e2e_fail "cmake --install failed: $(tail -n 5 "$E2E_TMP/install.log")"
usr=$stage/usr
e2e_check "bin/petaro is a link" test -L "$usr/bin/petaro"
e2e_assert_eq ../lib/petaro/petaro "$(readlink "$usr/bin/petaro")" "bin/petaro's target"
e2e_check "the program in lib/petaro/" test -x "$usr/lib/petaro/petaro"
for n in $(seq 1 16); do
    e2e_check "saru$n.bmp beside the program" test -s "$usr/lib/petaro/saru$n.bmp"
done
for size in 16 22 24 32 48 64 128 256; do
    icon=$usr/share/icons/hicolor/${size}x$size/apps/petaro.png
    e2e_check "the ${size}px icon" test -f "$icon"
    e2e_assert_eq "$size $size" "$(identify -format '%w %h' "$icon")" "size of $icon"
done
e2e_check "the scalable icon" grep -q '<svg' "$usr/share/icons/hicolor/scalable/apps/petaro.svg"
for f in share/applications/petaro.desktop share/man/man1/petaro.1.gz \
    share/doc/petaro/copyright share/doc/petaro/changelog.gz; do
    e2e_check "$f installed" test -s "$usr/$f"
done
metainfo=("$usr"/share/metainfo/*.metainfo.xml)
e2e_check "one metainfo file" test ${#metainfo[@]} -eq 1 -a -s "${metainfo[0]}"
# Nothing else: whatever is installed has to be accounted for here.
count=$(find "$stage" -not -type d | wc -l)
e2e_assert_eq 32 "$count" "number of installed files ($(find "$stage" -not -type d | sort | tr '\n' ' '))"

# ---- validators
desktop-file-validate "$usr/share/applications/petaro.desktop" >"$E2E_TMP/desktop.log" 2>&1 ||
    e2e_fail "desktop-file-validate: $(cat "$E2E_TMP/desktop.log")"
appstreamcli validate --no-net --no-color "${metainfo[0]}" >"$E2E_TMP/appstream.log" 2>&1 ||
    e2e_fail "appstreamcli validate: $(cat "$E2E_TMP/appstream.log")"
e2e_log "desktop entry and metainfo validate"

# ---- the Debian package
cpack -G DEB -B "$E2E_TMP/deb" --config "$build/CPackConfig.cmake" >"$E2E_TMP/cpack.log" 2>&1 ||
    e2e_fail "cpack failed: $(tail -n 20 "$E2E_TMP/cpack.log")"
deb=$E2E_TMP/deb/petaro_${version}_$arch.deb
e2e_check "$(basename "$deb") made" test -f "$deb"
field() { dpkg-deb -f "$deb" "$1"; }
e2e_assert_eq utils "$(field Section)" "Section"
depends=$(field Depends)
[[ $depends == *fonts-ipafont-gothic* && $depends == *libqt6widgets6* ]] ||
    e2e_fail "Depends lacks the font or the Qt libraries: $depends"
[[ $(field Recommends) == *qt6-translations-l10n* ]] || e2e_fail "Recommends: $(field Recommends)"
[[ $(field Description) == *付箋* ]] || e2e_fail "no Japanese in the description"
e2e_log "built $(basename "$deb"): Depends: $depends"

# Any error or warning fails the test; the notes below those are shown.
lintian --fail-on error,warning --display-info --tag-display-limit 0 \
    "$deb" >"$E2E_TMP/lintian.log" 2>&1 ||
    e2e_fail "lintian: $(cat "$E2E_TMP/lintian.log")"
e2e_log "lintian: no errors or warnings"
grep '^[A-Z]: ' "$E2E_TMP/lintian.log" | sed 's/^/    /' >&2 || true

# ---- the extracted package, read-only, under Xvfb with trayer
root=$E2E_TMP/root
dpkg-deb -x "$deb" "$root"
chmod -R a-w "$root"
export E2E_PROGRAM=$root/usr/bin/petaro
run_as=()
if [[ $(id -u) == 0 ]]; then
    # root writes to read-only folders: run as nobody, who cannot.
    chmod 755 "$E2E_TMP"
    chown -R 65534:65534 "$E2E_HOME" "$E2E_TMP/runtime"
    run_as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
e2e_start_program "${run_as[@]}"
e2e_wait_tray_icon 20
data=$E2E_HOME/.local/share/petaro
records_kept()
{
    local notes pet
    notes=$(find "$data" -name Petaro.ini 2>/dev/null | head -n 1)
    pet=$(find "$data" -name Saru.ini 2>/dev/null | head -n 1)
    [[ -n $notes && -n $pet && $(e2e_file_size "$notes") == 17640 &&
        $(e2e_file_size "$pet") == 588 ]]
}
e2e_expect_within 10 "Petaro.ini and Saru.ini in \$XDG_DATA_HOME/petaro/" records_kept
e2e_log "record files: $(find "$data" -name '*.ini' | sed "s|$E2E_HOME/||" | tr '\n' ' ')"
e2e_assert_eq "" "$(find "$root" -name '*.ini*' -o -name '*petaro.lock')" "record files in the program folder"
e2e_screenshot installed >/dev/null
e2e_stop_program "$E2E_PID" TERM 10
e2e_assert_eq 0 "$E2E_EXIT_CODE" "exit code after SIGTERM"
e2e_pass
