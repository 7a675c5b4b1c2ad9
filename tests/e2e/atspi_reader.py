#!/usr/bin/env python3
"""Reads qtv5170's measurement displays the way a screen reader does: over AT-SPI.

Waits for the application on the accessibility bus, presses its Start key through the key's
action interface, then reads the digital display ("Primary display", text interface), the dial ("Analog meter dial",
value interface and description) and the statistics panel MAX (text interface) until the
display has shown --readings different texts since the press.

Prints one JSON object per line on stdout:
  {"before": SNAPSHOT}           what the displays showed before the press
  {"settled": SNAPSHOT}          each new settled reading during the run
  {"missing": "what"}            on a time-out or a missing interface, then exits 1
where SNAPSHOT is {"display", "displayDescription", "dialValue", "dialDescription", "max"}.
A reading counts as settled when two reads a little apart agree, so that a reading taken while
the program is still passing a sample on to its windows does not mix two samples.
"""

import argparse
import json
import sys
import time

import pyatspi

APPLICATION = "qtv5170"


def emit(**record):
    print(json.dumps(record), flush=True)


def find(root, role, name):
    """The first object under root (depth first) with this role name and accessible name."""
    stack = [root]
    while stack:
        node = stack.pop()
        try:
            if node.getRoleName() == role and node.name == name:
                return node
            stack.extend(node.getChildAtIndex(i) for i in reversed(range(node.childCount)))
        except Exception:  # an object gone while walking: the next walk sees the new tree
            continue
    return None


def find_application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == APPLICATION:
            return app
    return None


class Missing(Exception):
    pass


def interface(accessible, query, what):
    try:
        return query(accessible)
    except NotImplementedError:
        raise Missing("%s has no %s interface (description %r)" %
                      (accessible.name, what, accessible.description))


def whole_text(accessible):
    text = interface(accessible, lambda a: a.queryText(), "text")
    return text.getText(0, text.characterCount)


def snapshot(objects):
    return {
        "display": whole_text(objects["display"]),
        "displayDescription": objects["display"].description,
        "dialValue": interface(objects["dial"], lambda a: a.queryValue(), "value").currentValue,
        "dialDescription": objects["dial"].description,
        "max": whole_text(objects["max"]),
    }


def settled(objects, gap):
    first = snapshot(objects)
    time.sleep(gap)
    second = snapshot(objects)
    return first if first == second else None


def main():
    try:
        return read()
    except Missing as missing:
        emit(missing=str(missing))
        return 1


def read():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--timeout", type=float, default=60.0, help="seconds in all")
    parser.add_argument("--readings", type=int, default=3, help="different display texts to see")
    args = parser.parse_args()
    deadline = time.monotonic() + args.timeout

    # The program joins the bus some time after its start and builds its windows after that.
    wanted = {
        "display": ("label", "Primary display"),
        "dial": ("dial", "Analog meter dial"),
        "max": ("label", "MAX:"),
        "start": ("push button", "Start"),
    }
    objects = {}
    while time.monotonic() < deadline:
        try:
            app = find_application()
            if app is not None:
                objects = {key: find(app, *what) for key, what in wanted.items()}
                if all(objects.values()):
                    break
        except Exception:
            pass
        time.sleep(0.2)
    if not objects or not all(objects.values()):
        found = [key for key, obj in objects.items() if obj]
        emit(missing="application %s with %s (found: %s)" % (APPLICATION, ", ".join(
            n for _, n in wanted.values()), ", ".join(found) or "nothing"))
        return 1

    before = snapshot(objects)
    emit(before=before)

    action = objects["start"].queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        emit(missing="a Press action on Start (has: %s)" % ", ".join(names))
        return 1
    action.doAction(names.index("Press"))

    shown = set()
    last = None
    while time.monotonic() < deadline:
        now = settled(objects, 0.15)
        if now is not None and now != last:
            last = now
            emit(settled=now)
            if now["display"] != before["display"]:
                shown.add(now["display"])
                if len(shown) >= args.readings:
                    return 0
        time.sleep(0.1)
    emit(missing="%d different display readings after Start (saw %d)" % (args.readings, len(shown)))
    return 1


if __name__ == "__main__":
    sys.exit(main())
