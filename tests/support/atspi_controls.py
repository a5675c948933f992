#!/usr/bin/python3
# Lists what a screen reader finds of a running program through AT-SPI: for each control of the
# application named ARGV[1], a line "window<TAB>role<TAB>name<TAB>description". Controls are the
# accessible objects a user acts on: buttons, check boxes, sliders, combo boxes, text fields.
# Exit status 1 when no such application is on the accessibility bus.
import sys

import pyatspi

CONTROL_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_SLIDER, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_TEXT,
}


def walk(node, window, out):
    if node is None:
        return
    role = node.getRole()
    if role in CONTROL_ROLES:
        out.append((window, node.getRoleName(), node.name or "", node.description or ""))
    for i in range(node.childCount):
        walk(node.getChildAtIndex(i), window, out)


def main():
    wanted = sys.argv[1]
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or app.name != wanted:
            continue
        lines = []
        for i in range(app.childCount):
            window = app.getChildAtIndex(i)
            walk(window, window.name or "", lines)
        for line in lines:
            print("\t".join(part.replace("\t", " ").replace("\n", " ") for part in line))
        return 0
    return 1


if __name__ == "__main__":
    sys.exit(main())
