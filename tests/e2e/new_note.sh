#!/usr/bin/env bash
# `petaro --new-note`, as a key binding runs it: with no ペタロ running it
# starts one that opens the editor on a new note; with one running, that one
# makes the note and the command ends with 0 at once. The request goes over
# a socket only the user can open.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_more.sh"
e2e_init "${1-}"

notes=$E2E_PROG_DIR/Petaro.ini
socket=$E2E_TMP/runtime/petaro.socket
in_use() { [[ $(e2e_bytes "$notes" "$1" 554 2) == ffff ]]; }
holds() { [[ $(e2e_bytes "$notes" "$1" 0 512) == "$(e2e_stored_text "$2")" ]]; }

# A first start makes the files and greets; the notes start after it.
e2e_start_program
e2e_wait_tray_icon 20
e2e_stop_program "$E2E_PID" TERM 10

new_note()
{
    (cd "$E2E_HOME" && exec "${E2E_USER[@]}" env -i "${E2E_ENV[@]}" "$E2E_PROG_DIR/petaro" --new-note) \
        >>"$E2E_TMP/new-note.log" 2>&1 </dev/null
}

write_in_editor()
{
    e2e_find_window 20 --pid "$E2E_PID" --name '^ペタロ$'
    local editor=$E2E_WIN
    e2e_focus "$editor"
    e2e_type "$1"
    e2e_commit_editor "$editor"
}

# ---- none running: this one starts and opens the editor
e2e_program_env
(cd "$E2E_HOME" && exec "${E2E_USER[@]}" env -i "${E2E_ENV[@]}" "$E2E_PROG_DIR/petaro" --new-note) \
    >>"$E2E_TMP/new-note.log" 2>&1 </dev/null &
E2E_PID=$!
_e2e_track "$E2E_PID"
e2e_wait_tray_icon 20
write_in_editor "by key 1"
e2e_expect_within 10 "note 1 holds what was typed" holds 1 "by key 1"
e2e_assert_eq 600 "$(stat -c %a "$socket")" "mode of the socket"

# ---- one running: it makes the note; the command ends at once with 0
started=$(date +%s%N)
rc=0
new_note || rc=$?
e2e_assert_eq 0 "$rc" "exit code of petaro --new-note beside a running copy"
(( ($(date +%s%N) - started) < 5000000000 )) || e2e_fail "petaro --new-note took more than 5 s"
write_in_editor "by key 2"
e2e_expect_within 10 "note 2 holds what was typed" holds 2 "by key 2"
e2e_check "note 1 is still in use" in_use 1

# While the editor is open, a request brings it back and makes no third note.
new_note
e2e_find_window 20 --pid "$E2E_PID" --name '^ペタロ$'
editor=$E2E_WIN
rc=0
new_note || rc=$?
e2e_assert_eq 0 "$rc" "exit code while the editor is open"
e2e_commit_editor "$editor"
e2e_check "the open editor's note is note 3" in_use 3
four_free() { ! in_use 4; }
e2e_check "no fourth note" four_free
e2e_stop_program "$E2E_PID" TERM 10
e2e_pass
