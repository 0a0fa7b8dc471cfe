#!/usr/bin/env bash
# Sizing a note by its bottom-right corner, and then by its top-left one
# (which moves it too), at 96 dpi or with Qt's scale of
# 1.5 (QT_FONT_DPI=144): while the button is held the note takes each new
# size with its whole picture (border, colour, text), also where it grows
# and then narrows so far that its text wraps anew, the release leaves
# the size the note ended at in its record, and the next start draws the
# note from it just as it looked at the last step. While the button is held
# the note's picture goes through memory the X server shares, and only
# then; a user's QT_XCB_NO_MITSHM keeps it from there, with the same look.
#   sizing.sh PROGRAM_DIR [96|144]
source "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/e2e_more.sh"
dpi=${2:-96}
E2E_NAME=sizing-$dpi
e2e_init "${1-}"

notes=$E2E_PROG_DIR/Petaro.ini
# The drag in screen pixels, whole logical pixels at both scales: out by
# (dx, dy), then in to about 150 pixels wide.
dx=240
dy=150
steps=8
text="Sizing 123 sizing 456 sizing 789"
# One short line of text on a large note is little of its picture.
text_share=0.0005

sized() { [[ $(e2e_window_geometry "$note") == "$nx $ny $1 $2" ]]; }

# Whether the program holds memory the X server made and shares with it
# (MIT-SHM segments are memfds or files in /dev/shm), writable and at least
# WIDTH x HEIGHT pixels large.
shares_picture_memory()
{
    local need=$(($1 * $2 * 4)) range perms path start end
    while read -r range perms _ _ _ path; do
        [[ $perms == rw?s && ($path == /memfd:* || $path == /dev/shm/*) ]] || continue
        start=$((16#${range%-*}))
        end=$((16#${range#*-}))
        ((end - start >= need)) && return 0
    done <"/proc/$E2E_PID/maps"
    return 1
}
shares_no_memory() { ! shares_picture_memory 1 1; }

# Ends the program and starts it again (with the environment ENV...): the
# note at "$nx $ny $w $h" looks as it did held.
restarts_as_held()
{
    local what=$1 shot=$2
    shift 2
    e2e_stop_program "$E2E_PID" TERM 10
    e2e_assert_eq 0 "$E2E_EXIT_CODE" "exit code after SIGTERM"
    e2e_start_with_note "$nx $ny $w $h" "$what" QT_FONT_DPI="$dpi" "$@"
    note=$E2E_NOTE
    e2e_expect_within 10 "the note's picture holds still $what" e2e_picture_settled "$note"
    e2e_screenshot "$shot" >/dev/null
    e2e_check "the note $what looks as it did held" test "$E2E_PICTURE" == "$held"
}

e2e_start_program QT_FONT_DPI="$dpi"
e2e_wait_tray_icon 20
e2e_write_note "$text"
e2e_expect_within 10 "the note window alone on the screen" e2e_only_window >/dev/null
note=$(e2e_only_window)
read -r nx ny nw nh <<<"$(e2e_window_geometry "$note")"
e2e_log "note $note at $nx $ny, $nw x $nh (QT_FONT_DPI $dpi)"
e2e_expect_within 10 "the note shows its text" e2e_text_shown "$note" "$text_share"
e2e_expect_within 10 "the note's picture holds still" e2e_picture_settled "$note"
e2e_pixel $((nx + nw / 2)) $((ny + nh - 1)) >"$E2E_TMP/border"
e2e_pixel $((nx + nw - 6)) $((ny + nh / 2)) >"$E2E_TMP/inside"
border=$(<"$E2E_TMP/border")
inside=$(<"$E2E_TMP/inside")
[[ $border != "$inside" ]] || e2e_fail "no border to tell from the note ($border)"

# ---- the corner, held: the picture at each size
# Inside its border, the note's picture before the drag ($1: a screenshot).
inside_before() { convert "$1" -crop "$((nw - 8))x$((nh - 8))+$((nx + 4))+$((ny + 4))" +repage -depth 8 rgb:- | md5sum; }
before=$(inside_before "$(e2e_screenshot 0-before)")
e2e_pointer_to $((nx + nw - 2)) $((ny + nh - 2))
xdotool mousedown 1
for ((step = 1; step <= steps; ++step)); do
    xdotool mousemove --sync $((nx + nw - 2 + dx * step / steps)) $((ny + nh - 2 + dy * step / steps))
done
e2e_expect_within 10 "the note sized to $((nw + dx)) x $((nh + dy)) with the button held" \
    sized $((nw + dx)) $((nh + dy))
# The text fits the note unwrapped all the way: it stays as it was.
text_kept() { [[ $(inside_before "$(e2e_screenshot 1-wide)") == "$before" ]]; }
e2e_expect_within 10 "the grown note's text as it was" text_kept
narrow=$((-(nw - 150) / 3 * 3))
for ((step = 1; step <= steps; ++step)); do
    xdotool mousemove --sync $((nx + nw - 2 + dx + (narrow - dx) * step / steps)) $((ny + nh - 2 + dy))
done
dx=$narrow
w=$((nw + dx))
h=$((nh + dy))
e2e_expect_within 10 "the note sized to $w x $h with the button held" sized "$w" "$h"
# A window over the held note's text, gone again: the note draws what it
# uncovered, in its place.
xmessage -geometry 60x30+$((nx + 10))+$((ny + 8)) -bg '#FF0000' -fg '#FF0000' -buttons '' . &
cover=$!
covered() { [[ $(e2e_pixel $((nx + 55)) $((ny + 22))) == "#FF0000" ]]; }
e2e_expect_within 10 "a window over the held note" covered
kill "$cover"
wait "$cover" 2>/dev/null || true
uncovered() { ! covered; }
e2e_expect_within 10 "the window over the held note gone" uncovered
e2e_expect_within 10 "the held note's picture holds still" e2e_picture_settled "$note"
held=$E2E_PICTURE
e2e_screenshot 2-narrow >/dev/null
e2e_assert_eq "$border" "$(e2e_pixel $((nx + w / 2)) $((ny + h - 1)))" "the bottom border, held"
e2e_assert_eq "$border" "$(e2e_pixel $((nx + w - 1)) $((ny + h / 2)))" "the right border, held"
e2e_assert_eq "$inside" "$(e2e_pixel $((nx + w - 6)) $((ny + h - 6)))" "the note's colour in the new corner, held"
e2e_check "the held note shows its text" e2e_text_shown "$note" "$text_share"
e2e_check "the held note's picture is in memory shared with the X server" shares_picture_memory "$w" "$h"

# ---- released: the size stored
xdotool mouseup 1
e2e_expect_within 10 "the released note's picture holds still" e2e_picture_settled "$note"
e2e_screenshot 3-released >/dev/null
e2e_check "no memory shared with the X server after the release" shares_no_memory
e2e_assert_eq "$nx $ny $w $h" "$(e2e_window_geometry "$note")" "the note's place and size after the release"
# 15 twips a logical pixel, dpi / 96 screen pixels each: the note's logical
# size before the drag (its screen size rounded), and the drag on top.
logical() { awk -v px="$1" -v d="$2" -v dpi="$dpi" 'BEGIN { printf "%d", (int(px * 96 / dpi + 0.5) + d * 96 / dpi) * 15 }'; }
e2e_assert_eq "$(logical "$nw" "$dx") $(logical "$nh" "$dy")" \
    "$(e2e_field "$notes" 1 556 4) $(e2e_field "$notes" 1 560 4)" "record 1 width and height after the release"

# ---- the next start draws the note from its record as it looked held
restarts_as_held "after the restart" 4-restarted QT_XCB_NO_MITSHM=1

# ---- the top-left corner: the note moves as it grows (the user keeps Qt
# from shared memory)
nx=$((nx - 60))
ny=$((ny - 45))
w=$((w + 60))
h=$((h + 45))
e2e_pointer_to $((nx + 61)) $((ny + 46))
xdotool mousedown 1
for ((step = 1; step <= steps; ++step)); do
    xdotool mousemove --sync $((nx + 61 - 60 * step / steps)) $((ny + 46 - 45 * step / steps))
done
e2e_expect_within 10 "the note at $nx $ny, $w x $h with the button held" sized "$w" "$h"
e2e_expect_within 10 "the held note's picture holds still" e2e_picture_settled "$note"
held=$E2E_PICTURE
e2e_screenshot 5-top-left >/dev/null
e2e_check "no memory shared with the X server where the user said so" shares_no_memory
xdotool mouseup 1
restarts_as_held "after the second restart" 6-restarted
e2e_stop_program "$E2E_PID" TERM 10
e2e_pass
