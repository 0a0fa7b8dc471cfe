#!/usr/bin/env bash
# Notes on two computers: two copies of ペタロ, A and B, each on its own
# display with its own tray and home, their data folders kept in step by a
# pair of Syncthing instances over loopback (shared/sync/pair.sh).
#
#  1. A note written on A shows on B without a restart, with its text in B's
#     file, and follows when it is moved on A.
#  2. A note written on each side before either has synced: both are kept,
#     both files end up the same, and each side shows all the notes.
#  3. One note edited on both sides within a second: both texts are kept,
#     and no conflict copy of the note file stays.
#  4. Three visits of the pet on each side (PETARO_SYNC_VISITS more),
#     closed with 閉じる each time: no save fails, no conflict copy of the
#     pet file stays, and both copies end with status 0 (ペタロの終了 on A,
#     SIGTERM on B).
#
# Message boxes are read as a screen reader reads them (AT-SPI): a box that
# says anything but 「両方とも残しました」 fails the test with its text.
#
# The pair is started and stopped only through pair.sh, which shuts off
# every way Syncthing has to reach beyond this machine before its first
# start. It is found beside the repository (../shared/sync/pair.sh), or
# where PETARO_SYNC_PAIR points.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/e2e_lib.sh"
source "$here/e2e_more.sh"

pair=${PETARO_SYNC_PAIR:-$here/../../../shared/sync/pair.sh}
[[ -n ${PETARO_SYNC_PAIR-} || -e $pair ]] || pair=/work/shared/sync/pair.sh
[[ -f $pair ]] ||
    e2e_fail "no Syncthing pair script: neither $here/../../../shared/sync/pair.sh nor $pair" \
        "(set PETARO_SYNC_PAIR to pair.sh)"
for tool in syncthing curl; do
    command -v "$tool" >/dev/null || e2e_fail "missing tool: $tool (./test.sh --desktops installs it)"
done
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
    e2e_fail "missing python3-gi with gir1.2-atspi-2.0 (./test.sh installs them)"

e2e_init "${1-}"
e2e_add_display B
display_A=$DISPLAY
display_B=$E2E_ADDED_DISPLAY
# One bus for both copies' AT-SPI, where the boxes' texts are read.
e2e_start_session_bus

base=$E2E_TMP/sync
data_A=$base/A/data/petaro
data_B=$base/B/data/petaro
notes_A=$data_A/Petaro.ini
notes_B=$data_B/Petaro.ini

end_pair()
{
    if ((E2E_EXIT_STATUS != 0)); then
        local s d
        mkdir -p "$E2E_ARTIFACTS"
        for s in A B; do
            d=display_$s
            import -display "${!d}" -window root "$E2E_ARTIFACTS/failure-$s.png" 2>/dev/null
            cp -a "$base/$s/data/petaro" "$E2E_ARTIFACTS/data-$s" 2>/dev/null
            cp -a "$base/$s/home/.local/state" "$E2E_ARTIFACTS/state-$s" 2>/dev/null
            cp "$base/$s/st.log" "$E2E_ARTIFACTS/syncthing-$s.log" 2>/dev/null
        done
    fi
    bash "$pair" stop "$base" >>"$E2E_TMP/pair.log" 2>&1
}
e2e_at_exit end_pair
bash "$pair" start "$base" >"$E2E_TMP/pair.log" 2>&1 ||
    e2e_fail "the Syncthing pair did not start: $(tail -n 5 "$E2E_TMP/pair.log")"
e2e_log "Syncthing pair up: $(grep -c . "$E2E_TMP/pair.log") lines in pair.log"

settle()
{
    bash "$pair" settle "$base" "${1:-60}" >>"$E2E_TMP/pair.log" 2>&1 ||
        e2e_fail "the two folders did not settle within ${1:-60} s"
}

# ---- the two sides ---------------------------------------------------------

S=
pid_A=
pid_B=

# Points the library's functions (DISPLAY, E2E_PID) at side $1.
side()
{
    S=$1
    local d=display_$1 p=pid_$1
    export DISPLAY=${!d}
    E2E_PID=${!p}
}

start_side()
{
    local s=$1 d=$base/$1 fresh=
    mkdir -p "$d/home/.config" "$d/home/.cache"
    mkdir -m 700 "$d/runtime"
    [[ -s $d/data/petaro/Petaro.ini ]] || fresh=1
    side "$s"
    e2e_start_program HOME="$d/home" XDG_DATA_HOME="$d/data" XDG_CONFIG_HOME="$d/home/.config" \
        XDG_CACHE_HOME="$d/home/.cache" XDG_RUNTIME_DIR="$d/runtime" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    # Only a start without a note file greets the user with a balloon.
    E2E_WELCOME=${fresh:+$E2E_PID}
    printf -v "pid_$s" %s "$E2E_PID"
    e2e_log "side $s is petaro.$E2E_RUNS.log on $DISPLAY"
    e2e_wait_tray_icon 20
}

shot()
{
    local was=$S s
    for s in A B; do
        side "$s"
        e2e_screenshot "$1-$s" >/dev/null
    done
    side "$was"
}

# ---- what the files hold ---------------------------------------------------

declare -A stored
# Succeeds when a note in use in FILE holds TEXT.
holds()
{
    [[ -n ${stored[$2]-} ]] || stored[$2]=$(e2e_stored_text "$2")
    od -An -v -tx1 -w588 "$1" 2>/dev/null | tr -d ' ' | grep -q "^${stored[$2]}.\{84\}ffff"
}
both_hold()
{
    local text
    for text in "$@"; do
        holds "$notes_A" "$text" && holds "$notes_B" "$text" || return 1
    done
}
in_use() { od -An -v -tx1 -w588 "$1" | tr -d ' ' | grep -c '^.\{1108\}ffff' || true; }
# The texts of the notes in use in FILE, quoted.
texts_in()
{
    local hex
    od -An -v -tx1 -w588 "$1" | tr -d ' ' | grep '^.\{1108\}ffff' | cut -c 1-1024 |
        while read -r hex; do
            printf "'%s' " "$(xxd -r -p <<<"$hex" | iconv -f CP932 -t UTF-8 | sed 's/ *$//')"
        done
}
conflicts() { find "$data_A" "$data_B" -maxdepth 1 -name "$1" -printf '%p\n' 2>/dev/null; }
no_conflicts() { [[ -z $(conflicts "$1") ]]; }

# ---- what each side shows --------------------------------------------------

# What a screen reader sees of side S's program, into $E2E_TMP/tree.S.txt.
tree()
{
    e2e_as_user env DBUS_SESSION_BUS_ADDRESS="$E2E_BUS_ADDRESS" /usr/bin/python3 \
        "$here/atspi_tree.py" "$E2E_PID" >"$E2E_TMP/tree.$S.txt" 2>/dev/null
}

# The note windows of side S: its windows without a title (the pet's is
# ハロー, the editor's and the boxes' ペタロ).
note_windows()
{
    local w
    for w in $(e2e_windows); do
        [[ -n $(xdotool getwindowname "$w" 2>/dev/null) ]] || echo "$w"
    done
}

# Side S shows exactly these notes: as many note windows, each text read
# out from one of them.
shows()
{
    local text
    [[ $(note_windows | wc -l) == "$#" ]] && tree || return 1
    for text in "$@"; do
        grep -qxF "$(printf 'text\tペタロ\t%s' "$text")" "$E2E_TMP/tree.$S.txt" || return 1
    done
}

# ---- what comes up by itself: the pet on its visits, and message boxes -----

visits_A=0
visits_B=0
told=0
boxes=0

close_pet()
{
    local w=$1 px py ph v=visits_$S
    printf -v "$v" %s $((${!v} + 1))
    read -r px py _ ph <<<"$(e2e_window_geometry "$w")"
    e2e_log "side $S: the pet's visit ${!v} at $px $py"
    e2e_screenshot "4-pet-$S-${!v}" >/dev/null
    # 閉じる, at the bottom of the window; it may still be arriving.
    _e2e_closed_by_click()
    {
        e2e_click $((px + 120)) $((py + ph - 21))
        e2e_wait_for 1 e2e_window_closed "$w"
    }
    e2e_wait_for 10 _e2e_closed_by_click || e2e_fail "side $S: the pet window stays after 閉じる"
}

answer_box()
{
    local w=$1 text
    _e2e_alert_read() { tree && grep -q $'^alert\t' "$E2E_TMP/tree.$S.txt"; }
    # (The editor has the same title, and no alert.)
    e2e_wait_for 3 _e2e_alert_read || return 0
    boxes=$((boxes + 1))
    text=$(sed -n $'/^alert\t/,/^push button\t/p' "$E2E_TMP/tree.$S.txt" |
        grep -v -e $'^alert\t' -e $'^image\t' -e $'^panel\t' -e $'^push button\t' |
        sed $'s/^label\t//; s/\t$//' | tr '\n' ' ')
    e2e_screenshot "box-$boxes-$S" >/dev/null
    e2e_log "side $S, box $boxes: $text"
    case $text in
    *両方とも残しました*) told=$((told + 1)) ;;
    *) e2e_fail "side $S showed a box (box-$boxes-$S.png): $text" ;;
    esac
    e2e_focus "$w"
    e2e_key Return
    e2e_expect_within 10 "side $S: the box closes on Return" e2e_window_closed "$w"
}

# The editors open now (ids between spaces): tend leaves them alone.
editors=" "

# Conflict copies Syncthing has made so far (names between spaces).
seen=" "

# Closes the pet and answers boxes on both sides, as a person at each
# would; fails when a program has ended. Notes the conflict copies.
tend()
{
    local was=$S s w name
    for w in $(conflicts '*.sync-conflict-*' | sed 's|.*/||'); do
        [[ $seen == *" $w "* ]] || seen+="$w "
    done
    for s in A B; do
        side "$s"
        e2e_running "$E2E_PID" || { e2e_wait_exit "$E2E_PID" 1; e2e_fail "side $s ended with $E2E_EXIT_CODE"; }
        for w in $(e2e_windows); do
            [[ $editors != *" $w "* ]] || continue
            name=$(xdotool getwindowname "$w" 2>/dev/null) || continue
            case $name in
            ハロー) close_pet "$w" ;;
            ペタロ) answer_box "$w" ;;
            esac
        done
    done
    side "$was"
}
tended() { tend && "$@"; }

# Settled as Syncthing sees it, and nothing left to answer on either side.
settle_tended()
{
    local before
    while :; do
        settle 60
        before=$boxes
        tend
        ((boxes == before)) && return 0
    done
}

# Opens the editor (a double-click on WINDOW, or on the tray icon without
# one) on side S and types TEXT over what it holds; sets EDITOR.
open_and_type()
{
    local text=$1 win=${2-}
    e2e_map_keys "$text"
    if [[ -n $win ]]; then
        e2e_click_window "$win" 1 2
    else
        e2e_tray_double_click
    fi
    e2e_find_window 10 --pid "$E2E_PID" --name '^ペタロ$'
    EDITOR=$E2E_WIN
    editors+="$EDITOR "
    e2e_focus "$EDITOR"
    e2e_key ctrl+a
    e2e_type "$text"
}

# Commits the editor EDITOR of side S with its menu bar's first item. A box
# that came up over it meanwhile is answered first, as a person would.
commit()
{
    local editor=$1 ex ey
    read -r ex ey _ _ <<<"$(e2e_window_geometry "$editor")"
    _e2e_committed()
    {
        tend
        e2e_click $((ex + 16)) $((ey + 10))
        e2e_wait_for 2 e2e_window_closed "$editor"
    }
    e2e_wait_for 20 _e2e_committed || e2e_fail "side $S: the editor stays after the commit"
    editors=${editors/ $editor / }
}

# ---- set-up: A starts on the synced folder, B once A's files are there ------

# A record file there makes the synced folder the data folder.
: >"$data_A/Saru.ini"
start_side A
files_reached_B()
{
    [[ -f $notes_B && $(e2e_file_size "$notes_B") == 17640 && -f $data_B/Saru.ini &&
        $(e2e_file_size "$data_B/Saru.ini") == 588 ]]
}
e2e_expect_within 30 "A's Petaro.ini and Saru.ini reach B" files_reached_B
start_side B
no_notes() { [[ -z $(note_windows) ]]; }
for s in A B; do
    side "$s"
    e2e_check "side $s shows no note at the start" no_notes
done
shot 0-started

# ---- 1. a note written on A shows on B ------------------------------------

t1="note from A"
side A
e2e_write_note "$t1"
e2e_expect_within 10 "A's Petaro.ini holds '$t1'" holds "$notes_A" "$t1"
e2e_expect_within 10 "A shows '$t1'" shows "$t1"
e2e_log "1. written on A"
side B
e2e_expect_within 20 "B's Petaro.ini holds '$t1'" holds "$notes_B" "$t1"
e2e_log "1. in B's file"
e2e_expect_within 10 "B shows '$t1' without a restart" shows "$t1"
e2e_log "1. shown on B"
shot 1-written
# Moved on A, it moves on B (and stands apart from the new notes below).
side A
note_A=$(note_windows)
read -r nx ny nw nh <<<"$(e2e_window_geometry "$note_A")"
e2e_pointer_to $((nx + nw / 2)) $((ny + nh / 2))
xdotool mousedown 1
for step in 1 2 3 4; do
    xdotool mousemove --sync $((nx + nw / 2 + 75 * step)) $((ny + nh / 2 + 60 * step))
done
xdotool mouseup 1
place1="$((nx + 300)) $((ny + 240)) $nw $nh"
at_place1() { [[ $(e2e_window_geometry "$1") == "$place1" ]]; }
e2e_expect_within 10 "A's note follows the mouse" at_place1 "$note_A"
side B
note_B=$(note_windows)
e2e_expect_within 15 "B's note moves to $place1 as on A" at_place1 "$note_B"
shot 1-moved
settle_tended
e2e_log "1. passed"

# Types TEXT_A on A and TEXT_B on B, into new notes or into the notes
# WIN_A and WIN_B, and commits both back to back (within a second). A person
# types for some seconds: what the open editors wrote meanwhile reaches the
# other side first.
write_on_both()
{
    local editor_A editor_B
    side A
    open_and_type "$1" "${3-}"
    editor_A=$EDITOR
    side B
    open_and_type "$2" "${4-}"
    editor_B=$EDITOR
    settle_tended
    shot "$5-typed"
    side A
    commit "$editor_A"
    side B
    commit "$editor_B"
    e2e_log "$5. committed on A and on B"
}

# Both files the same, holding these notes and no more, and each side
# showing them.
agreed()
{
    local s
    settle_tended
    e2e_check "$1. the two Petaro.ini files are the same" cmp "$notes_A" "$notes_B"
    e2e_assert_eq "$(($# - 1))" "$(in_use "$notes_A")" "$1. notes in use ($(texts_in "$notes_A"))"
    for s in A B; do
        side "$s"
        e2e_expect_within 10 "$1. side $s shows the $(($# - 1)) notes" shows "${@:2}"
    done
}

expect_no_conflicts()
{
    tended no_conflicts "$1" && return 0
    e2e_wait_for 30 tended no_conflicts "$1" ||
        e2e_fail "conflict copies left: $(conflicts "$1" | tr '\n' ' ')"
}

# ---- 2. a note written on each side before either has synced ---------------

t2="second note, A"
t3="Bのメモ 牛乳とパン"
write_on_both "$t2" "$t3" "" "" 2
e2e_expect_within 30 "both files hold '$t1', '$t2' and '$t3'" tended both_hold "$t1" "$t2" "$t3"
agreed 2 "$t1" "$t2" "$t3"
shot 2-both-kept
e2e_log "2. passed ($told boxes told of notes kept twice)"

# ---- 3. one note edited on both sides within a second ----------------------

tA="edited on A"
tB="edited on B"
told_before=$told
write_on_both "$tA" "$tB" "$note_A" "$note_B" 3
e2e_expect_within 30 "both files hold '$tA' and '$tB'" tended both_hold "$tA" "$tB"
settle_tended
expect_no_conflicts 'Petaro.sync-conflict-*'
agreed 3 "$tA" "$tB" "$t2" "$t3"
((told > told_before)) || e2e_fail "3. neither side said 両方とも残しました"
shot 3-both-kept
e2e_log "3. passed"

# ---- 4. three visits of the pet on each side -------------------------------

for s in A B; do
    e2e_assert_eq 1 "$(e2e_field "$base/$s/data/petaro/Saru.ini" 1 98 4)" "side $s: minutes between visits"
done
# PETARO_SYNC_VISITS=5 makes the ten-minute run made by hand.
want=${PETARO_SYNC_VISITS:-3}
enough_visits() { ((visits_A >= want && visits_B >= want)); }
# A visit every second minute (the minute after one is never due).
e2e_expect_within $((want * 130 + 90)) "$want visits of the pet on each side" tended enough_visits
settle_tended
expect_no_conflicts 'Saru*conflict*'
settle_tended
# (Syncthing's own files left aside.)
in_folder() { find "$1" -maxdepth 1 -type f ! -name '.syncthing.*' -printf '%f ' | tr -s ' '; }
e2e_log "4. in the folders: A: $(in_folder "$data_A")B: $(in_folder "$data_B")"
e2e_log "4. conflict copies made by Syncthing and taken in meanwhile:$seen"
shot 4-after-visits
side A
e2e_tray_menu Up Return
e2e_wait_exit "$pid_A" 10 || e2e_fail "A did not end after ペタロの終了"
e2e_assert_eq 0 "$E2E_EXIT_CODE" "A's exit code after ペタロの終了"
side B
e2e_stop_program "$pid_B" TERM 10
e2e_assert_eq 0 "$E2E_EXIT_CODE" "B's exit code after SIGTERM"
! grep -l 保存できませんでした "$E2E_TMP"/petaro.*.log ||
    e2e_fail "a copy says it could not save (log above)"
e2e_log "4. passed"
e2e_pass
