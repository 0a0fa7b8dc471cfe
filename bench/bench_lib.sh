# Helpers of the bench scripts, sourced after tests/e2e/e2e_lib.sh.

# Prints the id of the one note the program ($E2E_PID) shows: a window of
# its own wider than the tray icon and narrower than the editor.
bench_note_window()
{
    local w ww
    for w in $(xdotool search --onlyvisible --pid "$E2E_PID" 2>/dev/null || true); do
        read -r _ _ ww _ <<<"$(e2e_window_geometry "$w")"
        if ((ww > 100 && ww < 600)); then
            echo "$w"
            return 0
        fi
    done
    return 1
}
