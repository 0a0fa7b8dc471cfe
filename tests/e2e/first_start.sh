#!/usr/bin/env bash
# The real program in an empty folder: the first start makes both record
# files and the tray icon; a second copy on the same folder refuses to run
# and touches nothing; SIGTERM ends the first copy cleanly; the next start
# keeps the notes, changes no byte and so makes no backup; the files are
# private.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
e2e_init "${1-}"

notes=$E2E_PROG_DIR/Petaro.ini
pet=$E2E_PROG_DIR/Saru.ini
local_dir=$(e2e_local_dir)

files_made()
{
    [[ -f $notes && -f $pet ]] &&
        [[ $(e2e_file_size "$notes") == 17640 && $(e2e_file_size "$pet") == 588 ]]
}

# 30 free notes, each 4000 x 1200 twips and centred on the 1280 x 800 screen
# at 15 twips a pixel: left (19200 - 4000) / 2, top (12000 - 1200) / 2.
free_notes()
{
    local first n
    first=$(e2e_bytes "$notes" 1 0 588)
    for ((n = 1; n <= 30; n++)); do
        [[ $(e2e_bytes "$notes" "$n" 0 588) == "$first" ]] || return 1
    done
    [[ $(e2e_field "$notes" 1 554 2) == 0 &&
        $(e2e_field "$notes" 1 556 4) == 4000 && $(e2e_field "$notes" 1 560 4) == 1200 &&
        $(e2e_field "$notes" 1 564 4) == 7600 && $(e2e_field "$notes" 1 568 4) == 5400 ]]
}

no_data_in_home() { [[ -z $(find "$E2E_HOME" -name '*.ini*') ]]; }

# ---- first start
e2e_start_program
first=$E2E_PID
e2e_expect_within 20 "Petaro.ini of 17,640 bytes and Saru.ini of 588 bytes" files_made
e2e_expect_within 10 "30 free, centred notes in Petaro.ini" free_notes
e2e_log "record files made"
e2e_check "the program folder is writable, so nothing goes to the data folder" no_data_in_home
e2e_wait_tray_icon 20
e2e_log "tray icon $E2E_TRAY_WIN at $(e2e_window_geometry "$E2E_TRAY_WIN")"
e2e_assert_eq "" "$(e2e_windows "$first")" "visible windows after the first start"
e2e_check "no backup on the first start" test ! -e "$local_dir/Petaro.ini.bak" -a ! -e "$local_dir/Saru.ini.bak"
e2e_check "the lock stays on this computer, out of the data folder" \
    test -f "$local_dir/petaro.lock" -a ! -e "$E2E_PROG_DIR/.petaro.lock"

# ---- a second copy on the same folder
before=$(e2e_snapshot "$E2E_PROG_DIR")
e2e_start_program
second=$E2E_PID
box_or_gone() { ! e2e_running "$second" || [[ -n $(e2e_windows "$second") ]]; }
e2e_expect_within 20 "the second copy says it is already running, or ends" box_or_gone
if e2e_running "$second"; then
    box=$(e2e_windows "$second" | head -n 1)
    e2e_log "second copy shows window $box"
    e2e_assert_eq "ペタロ" "$(e2e_window_title "$box")" "title of the second copy's message"
    e2e_screenshot second-copy >/dev/null
    e2e_focus "$box"
    e2e_key Return
fi
e2e_wait_exit "$second" 10 || e2e_fail "the second copy did not end after its message"
[[ $E2E_EXIT_CODE != 0 ]] || e2e_fail "the second copy exited with 0"
e2e_log "second copy ended with $E2E_EXIT_CODE"
e2e_assert_eq "$before" "$(e2e_snapshot "$E2E_PROG_DIR")" "program folder after the second copy"
e2e_check "the second copy wrote nothing to the data folder" no_data_in_home
e2e_check "the first copy still runs" e2e_running "$first"
e2e_check "the first copy's tray icon is still there" e2e_tray_icon "$first"

# ---- SIGTERM
records=$(sha256sum "$notes" "$pet")
e2e_stop_program "$first" TERM 10
e2e_assert_eq 0 "$E2E_EXIT_CODE" "exit code after SIGTERM"
e2e_assert_eq "$records" "$(sha256sum "$notes" "$pet")" "record files after SIGTERM"

# ---- the next start keeps the notes; the note file is backed up before its
# records are written back, and the pet file, not written, is not.
e2e_start_program
e2e_wait_tray_icon 20
e2e_expect_within 10 "30 free, centred notes in Petaro.ini after the restart" free_notes
e2e_assert_eq "$records" "$(sha256sum "$notes" "$pet")" "record files after the restart"
e2e_check "no Petaro.ini.bak when start-up changed no byte" test ! -e "$local_dir/Petaro.ini.bak"
e2e_assert_eq "600 600" "$(stat -c %a "$notes" "$pet" | tr '\n' ' ' | sed 's/ $//')" "modes of the record files"
e2e_check "Saru.ini is not written at a later start" test ! -e "$local_dir/Saru.ini.bak"
e2e_stop_program "$E2E_PID" TERM 10
e2e_assert_eq 0 "$E2E_EXIT_CODE" "exit code after SIGTERM"

e2e_pass
