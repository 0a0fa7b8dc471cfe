#!/usr/bin/env bash
# Typing not yet committed survives SIGTERM: it is kept privately as a
# draft in this computer's own folder, never in the data folder; the note's
# record is not touched, and the next start opens the editor with the draft
# in its box; committing it writes the note and drops the draft.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_more.sh"
e2e_init "${1-}"

notes=$E2E_PROG_DIR/Petaro.ini
draft=$(e2e_local_dir)/Petaro.draft
text="draft 123"

draft_kept() { [[ -f $draft ]] && grep -q "$text" "$draft"; }

# ---- type into a new note's editor, then SIGTERM before committing
e2e_start_program
e2e_wait_tray_icon 20
e2e_tray_double_click
e2e_find_window 10 --pid "$E2E_PID" --name '^ペタロ$'
e2e_focus "$E2E_WIN"
e2e_type "$text"
e2e_stop_program "$E2E_PID" TERM 10
e2e_assert_eq 0 "$E2E_EXIT_CODE" "exit code after SIGTERM"
e2e_check "the draft is kept" draft_kept
e2e_assert_eq 600 "$(stat -c %a "$draft")" "mode of the draft"
e2e_check "no draft in the data folder" test ! -e "$E2E_PROG_DIR/Petaro.draft"
# The new note is on the desktop, so its record says so, with no text yet.
e2e_assert_eq ffff "$(e2e_bytes "$notes" 1 554 2)" "record 1, shown but never committed, in use"
e2e_assert_eq "$(printf '20%.0s' {1..512})" "$(e2e_bytes "$notes" 1 0 512)" \
    "record 1, never committed, has no text"

# ---- the next start opens the editor with the draft; commit it
e2e_resume_draft "$text" restored

e2e_pass
