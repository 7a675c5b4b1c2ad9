#!/usr/bin/env python3
"""Reads qtv5170's measurement displays the way a screen reader does: over AT-SPI.

Waits for the application on the accessibility bus, presses its Start key through the key's
action interface, then reads the digital display ("Primary display", text interface), the dial ("Analog meter dial",
value interface and description) and the statistics panel MAX (text interface) until the
display has shown --readings different texts since the press.

With --probe SECONDS it instead times, once a reading is shown, one query of the display's text
every 50 ms for that long, each answered by the program's window thread, and prints
{"probe": {"queries", "longestMs", "medianMs", "readings"}} (readings: the different texts seen).

With --do ROLE|NAME|ACTION (repeatable) it instead waits for each object in turn and runs the
named action on it ({"done": step}); with --names it then prints every object of the application
({"object": {"role", "name", "showing", "parentRole", "parentName"}}) and exits 0.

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


def all_objects(root):
    """Every object under root, depth first, with its role name, name and showing state."""
    found = []
    stack = [(root, None)]
    while stack:
        node, parent = stack.pop()
        try:
            showing = node.getState().contains(pyatspi.STATE_SHOWING)
            record = {"role": node.getRoleName(), "name": node.name, "showing": showing}
            if parent is not None:
                record["parentRole"] = parent["role"]
                record["parentName"] = parent["name"]
            found.append(record)
            stack.extend((node.getChildAtIndex(i), record) for i in reversed(range(node.childCount)))
        except Exception:
            continue
    return found


def run_steps(steps, names, deadline):
    """Runs each ROLE|NAME|ACTION step on its object once it is there; then lists the objects."""
    app = None
    for step in steps:
        role, name, action_name = step.split("|")
        target = None
        while time.monotonic() < deadline and target is None:
            try:
                app = find_application()
                target = find(app, role, name) if app is not None else None
            except Exception:
                target = None
            if target is None:
                time.sleep(0.2)
        if target is None:
            emit(missing="%s %r for %s" % (role, name, action_name))
            return 1
        action = target.queryAction()
        actions = [action.getName(i) for i in range(action.nActions)]
        if action_name not in actions:
            emit(missing="a %s action on %r (has: %s)" % (action_name, name, ", ".join(actions)))
            return 1
        try:
            action.doAction(actions.index(action_name))
        except Exception:  # the last step may end the program before it answers
            pass
        emit(done=step)
        time.sleep(0.5)
    if names:
        while app is None and time.monotonic() < deadline:
            app = find_application()
            time.sleep(0.2)
        if app is None:
            emit(missing="application %s" % APPLICATION)
            return 1
        for record in all_objects(app):
            emit(object=record)
    return 0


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
    parser.add_argument("--do", action="append", default=[], metavar="ROLE|NAME|ACTION",
                        help="run this action on this object (in turn), instead of reading")
    parser.add_argument("--names", action="store_true", help="then list every object")
    parser.add_argument("--probe", type=float, default=0.0, metavar="SECONDS",
                        help="time a query of the display every 50 ms for this long")
    args = parser.parse_args()
    deadline = time.monotonic() + args.timeout
    if args.do or args.names:
        # The main window is built once the primary display is on the bus.
        while time.monotonic() < deadline:
            app = find_application()
            if app is not None and find(app, "label", "Primary display") is not None:
                break
            time.sleep(0.2)
        return run_steps(args.do, args.names, deadline)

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
    if args.probe > 0:
        return probe(objects["display"], before["display"], args.probe, deadline)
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


def probe(display, before, seconds, deadline):
    """Once the display shows a reading, times one query of its text every 50 ms."""
    while time.monotonic() < deadline and whole_text(display) == before:
        time.sleep(0.05)
    if time.monotonic() >= deadline:
        emit(missing="a reading after Start")
        return 1
    took = []
    texts = set()
    end = time.monotonic() + seconds
    slot = time.monotonic()
    while slot < end:
        start = time.monotonic()
        texts.add(whole_text(display))
        took.append((time.monotonic() - start) * 1000.0)
        slot += 0.05
        time.sleep(max(0.0, slot - time.monotonic()))
    took.sort()
    emit(probe={"queries": len(took), "longestMs": took[-1], "medianMs": took[len(took) // 2],
                "readings": len(texts)})
    return 0


if __name__ == "__main__":
    sys.exit(main())
