#!/usr/bin/env bash
# The record files at their edges, with the real program. The data folder
# deleted while ペタロ runs is made again, private, at the exit command, with
# the note and the pet. A SIGTERM whose save fails ends the run within
# seconds: the box that tells of it goes by itself, and stderr names the
# file that could not be saved.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_more.sh"
e2e_init "${1-}"

data=$E2E_HOME/.local/share/petaro
notes=$data/Petaro.ini
pet=$data/Saru.ini
text="kept 42"
expected_text=$(e2e_stored_text "$text")

# Once a record file is there, the user's data folder is the data folder.
mkdir -p "$data"
: >"$pet"

note_kept()
{
    [[ $(e2e_bytes "$notes" 1 554 2) == ffff && $(e2e_bytes "$notes" 1 0 512) == "$expected_text" ]]
}
records_whole() { [[ $(e2e_file_size "$notes") == 17640 && $(e2e_file_size "$pet") == 588 ]]; }
one_window() { [[ $(e2e_windows | wc -l) == 1 ]]; }

# ---- a note, then the whole data folder deleted under the running program
e2e_start_program
e2e_wait_tray_icon 20
e2e_write_note "$text"
e2e_expect_within 10 "record 1 in use with the typed text" note_kept
rm -r "$data"

# ---- the exit command makes it again, with the note and the pet
first=$E2E_PID
e2e_tray_menu Up Return
e2e_wait_exit "$first" 10 || e2e_fail "petaro did not end after ペタロの終了"
e2e_assert_eq 0 "$E2E_EXIT_CODE" "exit code after ペタロの終了"
e2e_assert_eq 700 "$(stat -c %a "$data")" "mode of the data folder made again"
e2e_assert_eq 600 "$(stat -c %a "$notes")" "mode of the note file made again"
e2e_check "the note file and the pet file whole" records_whole
e2e_check "the note kept" note_kept

# ---- the next start shows the note. Then a folder takes the pet file's
# name, so the save at exit fails; a SIGTERM still ends the run.
e2e_start_program
e2e_wait_tray_icon 20
e2e_expect_within 10 "the note shows again" one_window
before=$(e2e_windows)
rm "$pet"
mkdir "$pet"
kill -TERM "$E2E_PID"
e2e_new_window 10 "$before" "a box tells what could not be saved"
e2e_screenshot failed-save >/dev/null
e2e_wait_exit "$E2E_PID" 15 || e2e_fail "petaro still waits on the user 15 s after SIGTERM"
e2e_assert_eq 1 "$E2E_EXIT_CODE" "exit code after a save that failed"
e2e_check "stderr names the pet's file" \
    grep -qF "「$pet」に保存できませんでした" "$E2E_TMP/petaro.$E2E_RUNS.log"

e2e_pass
