#!/usr/bin/python3
# Answers the GNOME desktop portal's "Screen Share" dialog as a user would, through AT-SPI: picks
# the first entry of its list and presses "Share". Runs on the desktop of scripts/with-gnome.sh.
# Usage: answer_screen_share.py [--timeout SECONDS]
#            answers one dialog; status 1 when none came in time (60 s unless told)
#        answer_screen_share.py --expect-none SECONDS
#            status 0 when no dialog came in that time, 1 when one did (it is left unanswered)
#        answer_screen_share.py --keep-answering
#            answers every dialog that comes until ended (SIGTERM or SIGINT), and prints "answered"
#            for each
import argparse
import signal
import sys
import time

import pyatspi
from gi.repository import GLib

PORTAL_APP = "xdg-desktop-portal-gnome"
DIALOG_TITLE = "Screen Share"
DIALOG_ROLES = {pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG, pyatspi.ROLE_WINDOW}
POLL_SECONDS = 0.1
# Long enough for a loaded two-core machine: a dialog that is up fills its list and takes its
# answer well within this.
PATIENCE_SECONDS = 60


def pump_events():
    # The accessibility library learns of new and closed windows through events, which are
    # delivered only while the main context runs.
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def poll(condition, seconds):
    """condition()'s first true value within `seconds`, or None. Objects may vanish while they are
    read (a dialog closing); such a read counts as "not yet"."""
    deadline = time.monotonic() + seconds
    while True:
        pump_events()
        try:
            value = condition()
        except Exception:  # the accessibility library raises several kinds for a vanished object
            value = None
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(POLL_SECONDS)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def dialog():
    """The portal's "Screen Share" window on screen, or None."""
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or app.name != PORTAL_APP:
            continue
        for i in range(app.childCount):
            window = app.getChildAtIndex(i)
            if window is not None and window.name == DIALOG_TITLE and window.getRole() in DIALOG_ROLES \
                    and showing(window):
                return window
    return None


def find(node, wanted):
    """The first node of the tree under `node` (itself included) for which wanted(node) holds."""
    if node is None:
        return None
    if wanted(node):
        return node
    for i in range(node.childCount):
        found = find(node.getChildAtIndex(i), wanted)
        if found is not None:
            return found
    return None


def is_list(node):
    return node.getRole() in (pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_BOX) and \
        "Selection" in pyatspi.listInterfaces(node)


def is_share_button(node):
    # GTK names a button with a mnemonic after both its underlined and its plain text ("_Share Share").
    return node.getRole() == pyatspi.ROLE_PUSH_BUTTON and "Share" in (node.name or "").replace("_", "").split()


def answer(window):
    """Selects the first entry of the dialog's list and presses Share; an error message or None."""
    def filled_list():
        found = find(window, is_list)
        return found if found is not None and found.childCount > 0 else None

    def pressable_button():
        found = find(window, is_share_button)
        return found if found is not None and found.getState().contains(pyatspi.STATE_SENSITIVE) else None

    entries = poll(filled_list, PATIENCE_SECONDS)
    if entries is None:
        return "the dialog shows no list of screens to share"
    if not poll(lambda: entries.querySelection().selectChild(0), PATIENCE_SECONDS):
        return "the dialog's first entry could not be selected"
    # The button is insensitive until an entry is selected.
    button = poll(pressable_button, PATIENCE_SECONDS)
    if button is None:
        return "the dialog has no Share button that can be pressed"
    if not poll(lambda: button.queryAction().doAction(0), PATIENCE_SECONDS):
        return "the Share button did not take its action"
    return None


def gone(window):
    try:
        return not showing(window)
    except Exception:
        return True


def main():
    parser = argparse.ArgumentParser(description="Answers the desktop portal's Screen Share dialog.")
    modes = parser.add_mutually_exclusive_group()
    modes.add_argument("--timeout", type=float, default=60, metavar="SECONDS", help="seconds to wait for the dialog")
    modes.add_argument("--expect-none", type=float, metavar="SECONDS",
                       help="succeed only if no dialog comes within SECONDS")
    modes.add_argument("--keep-answering", action="store_true", help="answer every dialog until ended")
    args = parser.parse_args()

    if args.expect_none is not None:
        if poll(dialog, args.expect_none) is not None:
            print("answer_screen_share: a Screen Share dialog came", file=sys.stderr)
            return 1
        return 0

    if args.keep_answering:
        signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
        signal.signal(signal.SIGINT, lambda *_: sys.exit(0))
        while True:
            window = poll(dialog, 3600)
            if window is None:
                continue
            error = answer(window)
            if error is not None:
                print("answer_screen_share: " + error, file=sys.stderr, flush=True)
                return 1
            print("answered", flush=True)
            # The same dialog is not answered twice while it closes.
            if not poll(lambda: gone(window), PATIENCE_SECONDS):
                print("answer_screen_share: the dialog stayed after it was answered", file=sys.stderr, flush=True)
                return 1

    window = poll(dialog, args.timeout)
    if window is None:
        print("answer_screen_share: no %s dialog came within %g s" % (DIALOG_TITLE, args.timeout), file=sys.stderr)
        return 1
    error = answer(window)
    if error is not None:
        print("answer_screen_share: " + error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
