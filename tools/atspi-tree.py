#!/usr/bin/python3
"""Prints the AT-SPI tree of a running program, as a screen reader sees it: one line per
object with its role, name and, for text, the first characters of its text. Tables print
their size and first rows instead of every cell. Exits 1 when a control has no name or a
table shows a column that should be hidden.

Usage: tools/atspi-tree.py [APPLICATION_NAME]   (default: orrindal)
Needs python3-pyatspi, a session bus and the program started with
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1."""
import sys
import time

import pyatspi

# Roles that a user meets as controls: each must have a name.
NAMED = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_TABLE,
    pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_LINK, pyatspi.ROLE_IMAGE, pyatspi.ROLE_DOCUMENT_FRAME,
    pyatspi.ROLE_DOCUMENT_TEXT, pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_COLUMN_HEADER,
    pyatspi.ROLE_LABEL, pyatspi.ROLE_STATUS_BAR,
}
problems = []


def text_of(node, limit=40):
    try:
        text = node.queryText()
        return text.getText(0, min(text.characterCount, limit))
    except NotImplementedError:
        return None


def actions_of(node):
    try:
        action = node.queryAction()
        return [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        return []


def show(node, depth):
    role = node.getRole()
    name = node.name or ""
    line = "  " * depth + f"[{node.getRoleName()}] {name!r}"
    text = text_of(node)
    if text and role not in (pyatspi.ROLE_LABEL, pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_PAGE_TAB):
        line += f" text={text!r}"
    actions = actions_of(node)
    if actions and role in (pyatspi.ROLE_LINK, pyatspi.ROLE_TABLE_CELL):
        line += f" actions={actions}"
    print(line)
    states = node.getState()
    showing = states.contains(pyatspi.STATE_SHOWING) or role == pyatspi.ROLE_PAGE_TAB
    if role in NAMED and showing and not name.strip():
        problems.append(f"unnamed {node.getRoleName()} at depth {depth}")
    if role == pyatspi.ROLE_TABLE:
        table = node.queryTable()
        print("  " * (depth + 1) + f"table: {table.nRows} rows x {table.nColumns} columns, "
              f"{node.childCount} children")
        if table.nColumns != 1:
            problems.append(f"table with {table.nColumns} columns")
        for i in range(min(node.childCount, 6)):
            child = node.getChildAtIndex(i)
            print("  " * (depth + 1) + f"[{child.getRoleName()}] {child.name!r}"
                  + (f" actions={actions_of(child)}" if actions_of(child) else ""))
            value = child.name or ""
            if value.lstrip("-").isdigit() or (len(value) >= 16 and
                                                all(c in "0123456789ABCDEF" for c in value)):
                problems.append(f"hidden column shown: {value[:20]!r}")
        return
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            show(child, depth + 1)


def main():
    wanted = sys.argv[1] if len(sys.argv) > 1 else "orrindal"
    desktop = pyatspi.Registry.getDesktop(0)
    for _ in range(50):
        apps = [a for a in desktop if a is not None and a.name.lower() == wanted.lower()]
        if apps:
            break
        time.sleep(0.2)
    else:
        print(f"no application {wanted!r} on the accessibility bus", file=sys.stderr)
        return 2
    show(apps[0], 0)
    for p in problems:
        print("PROBLEM:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
