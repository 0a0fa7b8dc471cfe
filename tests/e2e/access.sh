#!/usr/bin/env bash
# What a screen reader sees, read over a real AT-SPI bus as one reads it:
# the editor's box has a name, and a note is a text named ペタロ holding
# exactly what it shows; the note answers Return from the keyboard.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_more.sh"
command -v /usr/bin/python3 >/dev/null && /usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
    { echo "SKIP: python3-gi with gir1.2-atspi-2.0 is not installed"; exit 0; }
E2E_SESSION_BUS=1
e2e_init "${1-}"
tree_of() { e2e_as_user env DBUS_SESSION_BUS_ADDRESS="$E2E_BUS_ADDRESS" /usr/bin/python3 \
    "$(dirname "${BASH_SOURCE[0]}")/atspi_tree.py" "$E2E_PID" >"$E2E_TMP/tree.txt" 2>>"$E2E_TMP/tree.err"; }
sees() { tree_of && grep -qxF "$1" "$E2E_TMP/tree.txt"; }

e2e_start_program QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
e2e_wait_tray_icon 20
e2e_tray_double_click
e2e_find_window 10 --pid "$E2E_PID" --name '^ペタロ$'
editor=$E2E_WIN
e2e_expect_within 20 "the editor's box is named" sees "$(printf 'text\tペタロの本文\t')"
e2e_focus "$editor"
e2e_type "kaimono list"
e2e_commit_editor "$editor"
# The label holds the whole padded record; a reader gets what shows.
e2e_expect_within 20 "the note reads as its text" sees "$(printf 'text\tペタロ\tkaimono list')"
padded() { grep -q "kaimono list  " "$E2E_TMP/tree.txt"; }
! padded || e2e_fail "the record's padding is read out: $(grep kaimono "$E2E_TMP/tree.txt")"

# The commit left the note active: Return on it opens its editor again.
e2e_key Return
e2e_find_window 10 --pid "$E2E_PID" --name '^ペタロ$'
editor=$E2E_WIN
e2e_screenshot access-editor-again

# A reader listening hears the note's new text as it changes.
e2e_as_user env DBUS_SESSION_BUS_ADDRESS="$E2E_BUS_ADDRESS" /usr/bin/python3 \
    "$(dirname "${BASH_SOURCE[0]}")/atspi_tree.py" "$E2E_PID" --changes 20 \
    >"$E2E_TMP/changes.txt" 2>>"$E2E_TMP/tree.err" &
listener=$!
listening() { grep -qx listening "$E2E_TMP/changes.txt"; }
e2e_expect_within 10 "the listener starts" listening
e2e_focus "$editor"
e2e_key End
e2e_type " asu"
e2e_commit_editor "$editor"
heard() { grep -qP '^object:text-changed:insert\tペタロ\t.*asu' "$E2E_TMP/changes.txt"; }
e2e_expect_within 15 "the note's change is announced" heard
kill "$listener" 2>/dev/null || true
wait "$listener" 2>/dev/null || true
e2e_stop_program "$E2E_PID" TERM 10
e2e_pass
