#!/usr/bin/env python3
"""What a screen reader finds of a program over the accessibility bus.

  atspi-probe.py PID unnamed TITLE-REGEX
      the program's showing windows whose name matches: prints each one's
      controls; fails when a control that takes input or shows a value has
      no name (a list is named by the label tied to it, as Qt does on Linux)
  atspi-probe.py PID focus
      prints the role and name of the control with the keyboard focus
  atspi-probe.py PID notice TEXT
      fails unless a showing notification holds TEXT
  atspi-probe.py PID text ROLE TEXT
      fails unless a showing object of ROLE (e.g. "label") is named TEXT
  atspi-probe.py PID listen FILE
      until stopped, writes to FILE what the program tells screen readers
      unasked: "EVENT|ROLE|NAME" for objects that show and names that change
"""
import re
import sys

import pyatspi

CONTROLS = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_SLIDER,
    pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_LINK, pyatspi.ROLE_PROGRESS_BAR,
    pyatspi.ROLE_NOTIFICATION, pyatspi.ROLE_TOGGLE_BUTTON,
}


def application(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    sys.exit(f"no application of process {pid} on the accessibility bus")


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


# Rows of data, not controls: their cells are left out.
DATA = {pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_LIST, pyatspi.ROLE_TREE}


def walk(node, depth=0):
    yield node, depth
    if node.getRole() in DATA:
        return
    for child in node:
        if child is not None:
            yield from walk(child, depth + 1)


def spoken_name(node):
    # Qt names a list by its value; the label tied to it names it.
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            return relation.getTarget(0).name.rstrip(":")
    return node.name


def unnamed(app, title):
    windows = [w for w in app if w is not None and showing(w) and re.search(title, w.name)]
    if not windows:
        sys.exit(f"no showing window named {title!r}")
    missing = []
    for window in windows:
        for node, depth in walk(window):
            if not showing(node):
                continue
            name = spoken_name(node)
            print(f"{'  ' * depth}{node.getRoleName()}: {name!r}")
            if node.getRole() in CONTROLS and not name.strip():
                missing.append(f"{node.getRoleName()} in {window.name!r}")
    if missing:
        sys.exit("unnamed: " + "; ".join(missing))


def focused(app):
    for window in app:
        if window is None:
            continue
        for node, _ in walk(window):
            if node.getState().contains(pyatspi.STATE_FOCUSED):
                print(f"{node.getRoleName()}: {spoken_name(node)}")
                return
    sys.exit("nothing has the focus")


def find(app, role, text):
    for window in app:
        if window is None:
            continue
        for node, _ in walk(window):
            if node.getRoleName() == role and showing(node) and text in node.name:
                print(f"{role}: {node.name!r}")
                return
    sys.exit(f"no showing {role} holding {text!r}")


def listen(pid, path):
    out = open(path, "a", buffering=1)

    def heard(event):
        try:
            source = event.source
            if source.getApplication().get_process_id() != pid:
                return
            if event.type.startswith("object:state-changed:showing") and not event.detail1:
                return
            name = source.name.replace("\n", " ")
            out.write(f"{event.type}|{source.getRoleName()}|{name}\n")
        except Exception:  # the object went while the event was on its way
            pass

    pyatspi.Registry.registerEventListener(
        heard, "object:state-changed:showing", "object:property-change:accessible-name")
    out.write("listening\n")
    pyatspi.Registry.start()


def main():
    command = sys.argv[2]
    if command == "listen":
        return listen(int(sys.argv[1]), sys.argv[3])
    app = application(int(sys.argv[1]))
    if command == "unnamed":
        unnamed(app, sys.argv[3])
    elif command == "focus":
        focused(app)
    elif command == "notice":
        find(app, "notification", sys.argv[3])
    elif command == "text":
        find(app, sys.argv[3], sys.argv[4])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
