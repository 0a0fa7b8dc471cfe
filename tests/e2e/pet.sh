#!/usr/bin/env bash
# The pet from the tray menu to the next start: "ハロー" calls the pet
# window, "食べ物" / "ごはん" feeds it, "閉じる" saves the stats to Saru.ini,
# quitting from the tray menu keeps them (it saves the pet too, unchanged
# here), and the next start reads the pet file without rewriting it.
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_more.sh"
e2e_init "${1-}"

pet=$E2E_PROG_DIR/Saru.ini

# Genki, Onaka and Situke of the pet record.
stats() { echo "$(e2e_field "$pet" 1 92 2) $(e2e_field "$pet" 1 94 2) $(e2e_field "$pet" 1 96 2)"; }
# Contents and modification time: a rewrite with the same bytes shows too.
file_state() { echo "$(sha256sum <"$pet") $(stat -c %y "$pet")"; }
pet_file_made() { [[ -f $pet && $(e2e_file_size "$pet") == 588 ]]; }

# ---- first start: the new pet has 10 in each stat
e2e_start_program
e2e_wait_tray_icon 20
e2e_expect_within 10 "Saru.ini of 588 bytes" pet_file_made
e2e_assert_eq "10 10 10" "$(stats)" "the new pet's stats"
saved=$(file_state)

# ---- "ハロー", the menu's second item (third row, after a separator)
e2e_tray_menu Down Down Return
e2e_find_window 10 --pid "$E2E_PID" --name '^ハロー$'
saru=$E2E_WIN
read -r px py pw ph <<<"$(e2e_window_geometry "$saru")"
e2e_log "pet window $saru at $px $py, $pw x $ph"
# A window made after start-up carries the program's whole icon, for task
# bars and switchers,
icons=$(xprop -id "$saru" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | sort -u | tr '\n' ' ')
e2e_assert_eq "Icon (16 x 16) Icon (32 x 32) Icon (64 x 64) " "$icons" "the pet window's icon sizes"
# and names the desktop entry, so they show the entry's name and icon.
for prop in _KDE_NET_WM_DESKTOP_FILE _GTK_APPLICATION_ID; do
    e2e_assert_eq "$prop(UTF8_STRING) = \"petaro\"" "$(xprop -id "$saru" "$prop")" "the pet window's $prop"
done
# In no task bar (KWin lists tool windows there).
e2e_check "the pet window keeps off the task bar" \
    grep -q _NET_WM_STATE_SKIP_TASKBAR <<<"$(xprop -id "$saru" _NET_WM_STATE)"
# Its class in ASCII: WM_CLASS is Latin-1, and ペタロ came out garbled
# where no desktop entry gave the name.
e2e_assert_eq 'WM_CLASS(STRING) = "petaro", "Petaro"' "$(xprop -id "$saru" WM_CLASS)" "the pet window's WM_CLASS"
e2e_screenshot 1-hello >/dev/null
e2e_assert_eq "$saved" "$(file_state)" "Saru.ini after ハロー (the visit saves nothing)"

# ---- feed it: "食べ物", the second item of the menu bar, and its first
# entry "ごはん". The first item, "遊ぶ", sits at the top left of the window;
# Right goes on to "食べ物" with its menu open.
play_item=("$((px + 20))" "$((py + 8))")
before=$(e2e_windows)
e2e_click "${play_item[@]}"
e2e_new_window 10 "$before" "the menu of 遊ぶ opens"
before=$(e2e_windows)
e2e_key Right
e2e_new_window 10 "$before" "the menu of 食べ物 opens"
food=$E2E_NEW_WIN
read -r mx my mw _ <<<"$(e2e_window_geometry "$food")"
e2e_screenshot 2-food-menu >/dev/null
e2e_click $((mx + mw / 2)) $((my + 10))
e2e_expect_within 10 "the menu of 食べ物 closes" e2e_window_closed "$food"

# The meal holds the program for ten frames and takes no input meanwhile:
# the menu of "遊ぶ", clicked now, opens once the meal is over.
before=$(e2e_windows)
e2e_click "${play_item[@]}"
e2e_new_window 20 "$before" "the pet window answers again after the meal"
e2e_key Escape
e2e_expect_within 10 "the menu of 遊ぶ closes" e2e_window_closed "$E2E_NEW_WIN"
e2e_assert_eq "$saved" "$(file_state)" "Saru.ini after the meal (the meal saves nothing)"

# ---- "閉じる" at the bottom of the window saves the pet and hides the window
e2e_click $((px + 120)) $((py + ph - 21))
e2e_expect_within 10 "the pet window hides after 閉じる" e2e_window_closed "$saru"
saved_changed() { [[ $(file_state) != "$saved" ]]; }
e2e_expect_within 10 "Saru.ini written by 閉じる" saved_changed
e2e_screenshot 3-closed >/dev/null
read -r genki onaka situke <<<"$(stats)"
e2e_log "stats after the meal: Genki $genki, Onaka $onaka, Situke $situke"
# The visit takes 0 to 2 from Genki or Onaka (or nothing); the rice gives
# each 2 to 4 and takes 0 to 2 from Situke.
plausible()
{
    local up_g=$((genki - 10)) up_o=$((onaka - 10)) down_s=$((10 - situke))
    ((up_g >= 0 && up_g <= 4 && up_o >= 0 && up_o <= 4 && (up_g >= 2 || up_o >= 2) &&
        down_s >= 0 && down_s <= 2))
}
e2e_check "stats $genki $onaka $situke after a visit and a meal from 10 10 10" plausible
# The random source starts at the same place in every run, so a visit and a
# meal on a new pet always end the same way.
e2e_assert_eq "13 11 10" "$genki $onaka $situke" "stats after a visit and a meal"
contents=$(sha256sum <"$pet")

# ---- quit from the tray menu; the pet, saved again, is as "閉じる" left it
first=$E2E_PID
e2e_tray_menu Up Return
e2e_wait_exit "$first" 10 || e2e_fail "petaro did not end after ペタロの終了"
e2e_assert_eq 0 "$E2E_EXIT_CODE" "exit code after ペタロの終了"
e2e_assert_eq "$contents" "$(sha256sum <"$pet")" "Saru.ini after ペタロの終了"
saved=$(file_state)

# ---- the next start reads the pet and does not rewrite it
e2e_start_program
e2e_wait_tray_icon 20
e2e_assert_eq "$genki $onaka $situke" "$(stats)" "stats after the restart"
e2e_assert_eq "$saved" "$(file_state)" "Saru.ini after the restart"

# ---- and the pet it read is the fed one: another visit and "閉じる" save
# the stats from the file, less the visit's loss, not a new pet's
e2e_tray_menu Down Down Return
e2e_find_window 10 --pid "$E2E_PID" --name '^ハロー$'
saru=$E2E_WIN
read -r px py pw ph <<<"$(e2e_window_geometry "$saru")"
e2e_screenshot 4-hello-again >/dev/null
e2e_click $((px + 120)) $((py + ph - 21))
e2e_expect_within 10 "the pet window hides after 閉じる" e2e_window_closed "$saru"
e2e_expect_within 10 "Saru.ini written by 閉じる" saved_changed
read -r genki2 onaka2 situke2 <<<"$(stats)"
e2e_log "stats after another visit: Genki $genki2, Onaka $onaka2, Situke $situke2"
visit_loss()
{
    local loss_g=$((genki - genki2)) loss_o=$((onaka - onaka2))
    ((situke2 == situke && loss_g >= 0 && loss_o >= 0 && loss_g + loss_o <= 2 &&
        (loss_g == 0 || loss_o == 0)))
}
e2e_check "stats $genki2 $onaka2 $situke2 after a visit to the pet saved as $genki $onaka $situke" \
    visit_loss
contents=$(sha256sum <"$pet")
e2e_stop_program "$E2E_PID" TERM 10
e2e_assert_eq 0 "$E2E_EXIT_CODE" "exit code after SIGTERM"
e2e_assert_eq "$contents" "$(sha256sum <"$pet")" "Saru.ini after SIGTERM"

e2e_pass
