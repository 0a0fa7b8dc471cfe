#!/usr/bin/python3
"""Prints what a screen reader sees of one program: a line for each object
of the application whose process id is given, as role, name and text
(line breaks as \\n), separated by tabs.

With --changes SECS, listens that long instead and prints a line for each
text change the program announces: event, name and the text inserted or
removed; "listening" first, once the listener is in place."""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


def walk(obj, depth):
    try:
        role = obj.get_role_name()
        name = obj.get_name() or ""
    except Exception:  # an object gone meanwhile
        return
    text = ""
    iface = obj.get_text_iface()
    if iface is not None:
        try:
            text = Atspi.Text.get_text(iface, 0, Atspi.Text.get_character_count(iface))
        except Exception:
            text = ""
    print("%s\t%s\t%s" % (role, name, text.replace("\n", "\\n")))
    if depth > 12:
        return
    for i in range(obj.get_child_count()):
        child = obj.get_child_at_index(i)
        if child is not None:
            walk(child, depth + 1)


def changes(pid, seconds):
    def heard(event):
        try:
            if event.source.get_process_id() == pid:
                print("%s\t%s\t%s" % (event.type, event.source.get_name() or "",
                                      str(event.any_data).replace("\n", "\\n")), flush=True)
        except Exception:  # an object gone meanwhile
            pass

    listener = Atspi.EventListener.new(heard)
    listener.register("object:text-changed")
    print("listening", flush=True)
    GLib.timeout_add(int(seconds * 1000), Atspi.event_quit)
    Atspi.event_main()
    return 0


def main():
    pid = int(sys.argv[1])
    if len(sys.argv) > 3 and sys.argv[2] == "--changes":
        return changes(pid, float(sys.argv[3]))
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_process_id() == pid:
                walk(app, 0)
                return 0
        except Exception:
            continue
    return 1


sys.exit(main())
