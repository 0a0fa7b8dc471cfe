# shellcheck shell=bash
# More steps for the end-to-end tests, on top of e2e_lib.sh (source that
# first).
#
#   e2e_pointer_to X Y        Moves the pointer there and waits until it is
#                             there. (`xdotool mousemove --sync` to the place
#                             the pointer already has waits about 15 s for a
#                             motion that never comes.)
#   e2e_click X Y [BUTTON]    Moves the pointer there and clicks once.
#   e2e_new_window SECS BEFORE WHAT
#                             Waits for a visible window of $E2E_PID that is
#                             not in BEFORE (ids, one a line, as e2e_windows
#                             prints them): a menu or window just opened.
#                             Sets E2E_NEW_WIN, or fails the test with WHAT.
#   e2e_window_closed WIN     Succeeds once WIN is no longer viewable.
#   e2e_tray_menu KEY...      Opens the tray menu with a right-click on the
#                             icon and chooses with the keys; the menu skips
#                             its separators, so `Down Down Return` chooses
#                             the second item and `Up Return` the last. Two
#                             right-clicks closer than the double-click time
#                             are a right double-click, which does nothing, so
#                             a second menu waits until that time has passed.
#   e2e_map_keys TEXT         Gives every character of TEXT that the keyboard
#                             map lacks a key of its own (on a keycode that
#                             has none), so that e2e_type types it as it is.
#                             Without it xdotool binds such a character to a
#                             spare key for a moment and unbinds it at once;
#                             a program that reads the key map a little late
#                             (under load) sees nothing there and loses the
#                             character.
#   e2e_dark_share WIN        Prints the share, 0 to 1, of dark pixels
#                             (text) inside WIN, two pixels in from its edge.
#   e2e_text_shown WIN [SHARE]
#                             Succeeds where more than SHARE (default 0.005)
#                             of WIN is dark: text on a light note.
#   e2e_window_picture WIN    Prints a signature of WIN's pixels on the
#                             screen; equal signatures, equal pictures.
#   e2e_picture_settled WIN   Succeeds once two looks at WIN agree, and sets
#                             E2E_PICTURE to that picture's signature.
#   e2e_only_window           Prints the id of the program's only visible
#                             window; fails where it has none or several.
#   e2e_start_with_note GEOMETRY WHAT [ENV...]
#                             Starts the program (ENV as e2e_start_program
#                             takes it) and waits for its tray icon and its
#                             only window, a note, which must stand at
#                             GEOMETRY ("x y w h"); sets E2E_NOTE to it. WHAT
#                             ("after the restart") ends the messages.
#   e2e_commit_editor WIN     Commits the editor WIN with its menu bar's
#                             first item, "ペタロ", at the top left of its
#                             client area, and waits until it closes.
#   e2e_resume_draft TEXT SHOT
#                             Starts the program on a kept draft of TEXT for
#                             a new note in slot 1: the editor opens with it
#                             (screenshot SHOT); commits it, waits until
#                             record 1 holds TEXT, in use, and Petaro.draft
#                             is gone, and ends the program with SIGTERM.
#   e2e_write_note TEXT       Writes a new note as a person does: a double-click
#                             on the tray icon, TEXT typed into the editor,
#                             and the commit; waits until the editor closes.
#   e2e_stored_text TEXT      Prints, in hex, the text field of a note record
#                             holding TEXT: code page 932, padded with
#                             spaces to 512 bytes (line breaks as given).

e2e_pointer_to()
{
    local x=$1 y=$2 at
    at=$(_e2e_input getmouselocation | awk '{ print $1, $2 }')
    [[ $at == "x:$x y:$y" ]] || _e2e_input mousemove --sync "$x" "$y"
}

e2e_click()
{
    e2e_pointer_to "$1" "$2"
    _e2e_input click "${3:-1}"
}

e2e_new_window()
{
    local secs=$1 before=$2 what=$3
    _e2e_one_new()
    {
        local w
        E2E_NEW_WIN=
        for w in $(e2e_windows); do
            if ! grep -qx "$w" <<<"$before"; then
                E2E_NEW_WIN=$w
                return 0
            fi
        done
        return 1
    }
    e2e_expect_within "$secs" "$what" _e2e_one_new
}

e2e_window_closed() { ! _e2e_viewable "$1"; }

E2E_TRAY_MENU_NS=0

_e2e_double_click_time_passed() { (($(date +%s%N) - E2E_TRAY_MENU_NS > 800000000)); }

e2e_tray_menu()
{
    local before g
    e2e_wait_tray_icon
    e2e_wait_for 2 _e2e_double_click_time_passed
    before=$(e2e_windows)
    read -r -a g <<<"$(e2e_window_geometry "$E2E_TRAY_WIN")"
    e2e_click $((g[0] + g[2] / 2)) $((g[1] + g[3] / 2)) 3
    E2E_TRAY_MENU_NS=$(date +%s%N)
    e2e_new_window 10 "$before" "the tray menu opens"
    e2e_key "$@"
    e2e_expect_within 10 "the tray menu closes" e2e_window_closed "$E2E_NEW_WIN"
}

e2e_map_keys()
{
    python3 - "$1" <<'PYTHON' || e2e_fail "cannot map keys for '$1'"
import ctypes
import sys

x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
x11.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
x11.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
x11.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("no X display")
low, high = ctypes.c_int(), ctypes.c_int()
x11.XDisplayKeycodes(display, ctypes.byref(low), ctypes.byref(high))
count = high.value - low.value + 1
per = ctypes.c_int()
table = x11.XGetKeyboardMapping(display, low.value, count, ctypes.byref(per))
mapped, free = set(), []
for i in range(count):
    row = [table[i * per.value + j] for j in range(per.value)]
    mapped.update(row)
    if not any(row):
        free.append(low.value + i)


def keysym(ch):
    # Latin-1 characters are their own keysyms; the rest are Unicode keysyms.
    cp = ord(ch)
    return cp if 0x20 <= cp <= 0x7E or 0xA0 <= cp <= 0xFF else 0x1000000 + cp


for ch in sorted(set(sys.argv[1]) - set("\n")):
    sym = keysym(ch)
    if sym in mapped:
        continue
    if not free:
        sys.exit("no free keycode left")
    x11.XChangeKeyboardMapping(display, free.pop(0), 1, (ctypes.c_ulong * 1)(sym), 1)
    mapped.add(sym)
x11.XSync(display, 0)
x11.XCloseDisplay(display)
PYTHON
}

# The screen's pixels inside WIN, INSET pixels in from its edge, through
# convert's further ARGS.
_e2e_window_pixels()
{
    local win=$1 inset=$2 g
    shift 2
    read -r -a g <<<"$(e2e_window_geometry "$win")"
    _e2e_shot miff:- |
        convert miff:- -crop "$((g[2] - 2 * inset))x$((g[3] - 2 * inset))+$((g[0] + inset))+$((g[1] + inset))" \
            +repage "$@"
}

e2e_dark_share()
{
    _e2e_window_pixels "$1" 2 -colorspace Gray -threshold 50% -negate -format '%[fx:mean]' info:
}

e2e_text_shown() { awk -v s="$(e2e_dark_share "$1")" -v min="${2:-0.005}" 'BEGIN { exit !(s > min) }'; }

e2e_window_picture() { _e2e_window_pixels "$1" 0 -format '%#' info:; }

e2e_picture_settled()
{
    E2E_PICTURE=$(e2e_window_picture "$1")
    [[ $(e2e_window_picture "$1") == "$E2E_PICTURE" ]]
}

e2e_only_window()
{
    local windows
    windows=$(e2e_windows)
    [[ -n $windows && $windows != *$'\n'* ]] && echo "$windows"
}

e2e_start_with_note()
{
    local geometry=$1 what=$2
    shift 2
    e2e_start_program "$@"
    e2e_wait_tray_icon 20
    e2e_expect_within 10 "the note window alone on the screen $what" e2e_only_window >/dev/null
    E2E_NOTE=$(e2e_only_window)
    e2e_assert_eq "$geometry" "$(e2e_window_geometry "$E2E_NOTE")" "the note's place and size $what"
}

e2e_commit_editor()
{
    local ex ey
    read -r ex ey _ _ <<<"$(e2e_window_geometry "$1")"
    e2e_click $((ex + 16)) $((ey + 10))
    e2e_expect_within 10 "the editor closes after the commit" e2e_window_closed "$1"
}

_e2e_draft_committed()
{
    local notes=$E2E_PROG_DIR/Petaro.ini
    [[ $(e2e_bytes "$notes" 1 554 2) == ffff && $(e2e_bytes "$notes" 1 0 512) == "$1" ]]
}

e2e_resume_draft()
{
    local ex ey expected
    expected=$(e2e_stored_text "$1")
    e2e_start_program
    e2e_wait_tray_icon 20
    e2e_find_window 10 --pid "$E2E_PID" --name '^ペタロ$'
    e2e_screenshot "$2" >/dev/null
    read -r ex ey _ _ <<<"$(e2e_window_geometry "$E2E_WIN")"
    e2e_click_at $((ex + 16)) $((ey + 10))
    e2e_expect_within 10 "the draft committed to record 1" _e2e_draft_committed "$expected"
    e2e_expect_within 10 "the draft dropped once committed" test ! -e "$(e2e_local_dir)/Petaro.draft"
    e2e_stop_program "$E2E_PID" TERM 10
    e2e_assert_eq 0 "$E2E_EXIT_CODE" "exit code after SIGTERM"
}

e2e_write_note()
{
    local editor
    e2e_tray_double_click
    e2e_find_window 10 --pid "$E2E_PID" --name '^ペタロ$'
    editor=$E2E_WIN
    e2e_focus "$editor"
    e2e_type "$1"
    e2e_commit_editor "$editor"
}

e2e_stored_text()
{
    local hex
    hex=$(printf '%s' "$1" | iconv -f UTF-8 -t CP932 | xxd -p | tr -d '\n')
    while ((${#hex} < 1024)); do
        hex+=20
    done
    echo "$hex"
}
