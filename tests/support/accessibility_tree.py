"""Reads and drives one application's windows through the accessibility tree (AT-SPI), as a
screen reader does, and prints what it found as JSON.

    accessibility_tree.py APPLICATION tree               -> {"found": bool, "nodes": [...]}
    accessibility_tree.py APPLICATION press ROLE NAME    -> {"found": bool, "delivered": bool,
                                                             "lacking": [...]}

Each node is {"role", "name", "text", "actions", "children"}. "found" is false while the
application is not on the accessibility bus, or has no such node yet. A press is delivered
only to a node that is showing, visible and enabled ("lacking" names what it is not), and
only when the node takes it. Run by Debian's /usr/bin/python3, which has the bindings; any
other failure ends it with a traceback.
"""

import json
import sys

import pyatspi
from gi.repository import GLib

# The default wait for an answer is under a second, far too short on a busy machine.
pyatspi.setTimeout(30_000, 30_000)


def application(name):
    for candidate in children_of(pyatspi.Registry.getDesktop(0)):
        try:
            if candidate.name == name:
                return candidate
        except GLib.GError:
            pass  # an application that has just left
    return None


def text_of(node):
    try:
        text = node.queryText()
    except NotImplementedError:
        return ""
    return text.getText(0, -1)


def actions_of(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(index) for index in range(action.nActions)]


def children_of(node):
    # A node is falsy when it has no children, so absent ones are told apart by None.
    children = (node.getChildAtIndex(index) for index in range(node.childCount))
    return [child for child in children if child is not None]


def describe(node):
    # The page changes while we read it: a node that went away is kept as such, and the next
    # look sees what replaced it.
    try:
        return {"role": node.getRoleName(), "name": node.name, "text": text_of(node),
                "actions": actions_of(node),
                "children": [describe(child) for child in children_of(node)]}
    except GLib.GError as gone:
        return {"role": "unreadable", "name": "", "text": gone.message, "actions": [],
                "children": []}


def find(node, role, name):
    try:
        if node.getRoleName() == role and node.name == name:
            return node
        children = children_of(node)
    except GLib.GError:
        return None
    for child in children:
        found = find(child, role, name)
        if found is not None:
            return found
    return None


def tree(app):
    return {"found": app is not None,
            "nodes": [describe(child) for child in children_of(app)] if app is not None else []}


# What a customer needs of a button to press it: on screen, not hidden, not greyed out.
PRESSABLE = {"showing": pyatspi.STATE_SHOWING, "visible": pyatspi.STATE_VISIBLE,
             "enabled": pyatspi.STATE_ENABLED}


def press(app, role, name):
    node = find(app, role, name) if app is not None else None
    if node is None:
        return {"found": False, "delivered": False, "lacking": []}
    states = node.getState()
    lacking = [label for label, state in PRESSABLE.items() if not states.contains(state)]
    if lacking:
        return {"found": True, "delivered": False, "lacking": lacking}
    # A button's first action presses it.
    return {"found": True, "delivered": bool(node.queryAction().doAction(0)), "lacking": []}


def main(arguments):
    if len(arguments) == 2 and arguments[1] == "tree":
        return tree(application(arguments[0]))
    if len(arguments) == 4 and arguments[1] == "press":
        return press(application(arguments[0]), arguments[2], arguments[3])
    sys.exit(__doc__)


if __name__ == "__main__":
    print(json.dumps(main(sys.argv[1:])))
