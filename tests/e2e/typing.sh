#!/usr/bin/env bash
# Typing survives anything. In a fresh session no program owns the
# clipboard or the selection: Ctrl+V, Shift+Insert and a middle click in the
# editor then paste nothing, and the program goes on. The typing reaches
# Petaro.draft a moment after the user stops, with no signal, so after
# SIGKILL the next start opens the editor with it; committing it writes the
# note and drops the draft.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_more.sh"
e2e_init "${1-}"

draft=$(e2e_local_dir)/Petaro.draft
text="kept 456"

draft_kept() { [[ -f $draft ]] && grep -q "$text" "$draft"; }

# ---- pastes from an empty clipboard into a new note's editor
e2e_start_program
e2e_wait_tray_icon 20
e2e_tray_double_click
e2e_find_window 10 --pid "$E2E_PID" --name '^ペタロ$'
editor=$E2E_WIN
e2e_focus "$editor"
e2e_key ctrl+v shift+Insert
read -r ex ey ew eh <<<"$(e2e_window_geometry "$editor")"
e2e_click_at $((ex + ew / 2)) $((ey + eh / 2)) 2
e2e_focus "$editor"
e2e_key ctrl+v

# ---- typing reaches the draft by itself; then the program is killed
e2e_type "$text"
e2e_expect_within 10 "the typing kept as a draft while the program runs" draft_kept
e2e_check "the program still runs after the pastes" e2e_running "$E2E_PID"
e2e_stop_program "$E2E_PID" KILL 10
e2e_assert_eq 137 "$E2E_EXIT_CODE" "exit code after SIGKILL"
e2e_check "the draft is still there" draft_kept
e2e_assert_eq 600 "$(stat -c %a "$draft")" "mode of the draft"

# ---- the next start opens the editor with the typing; commit it
e2e_resume_draft "$text" restored_after_kill

e2e_pass
