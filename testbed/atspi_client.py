# SPDX-License-Identifier: MIT
"""A screen reader's view of one program, over AT-SPI with pyatspi.

Reads one JSON request a line on standard input and answers each with one
JSON line on standard output, so that a test can ask as Orca would:

  {"op": "tree"}                         the program's windows and controls
  {"op": "exists", "name": N}            whether an object named N is there now
  {"op": "value", "name": N}             the text of the object named N
  {"op": "set", "name": N, "text": T}    replaces that text, as EditableText
  {"op": "query", "name": N, "kind": "at"|"before"|"after",
   "boundary": B, "offset": O}           a text query; B is an AT-SPI boundary
                                         (CHAR, WORD_START, ... LINE_END)
  {"op": "granularity", "name": N, "granularity": G, "offset": O}
                                         GetStringAtOffset; G is CHAR, WORD,
                                         SENTENCE, LINE or PARAGRAPH
  {"op": "action", "name": N, "action": A}   does the action named A
  {"op": "focused"}                      the name of the object with focus,
                                         and of the window that holds it
  {"op": "events", "seconds": S}         text and focus events seen in the
                                         next S seconds (listening from start)

Each answer holds "ms", the time the program took, or "error". A call the
program does not answer fails after the time-out given as the first
argument, in milliseconds.
"""
import json
import sys
import time

import pyatspi
from gi.repository import Atspi, GLib

PROGRAM = "Korvath"
events = []
found = {}  # name: accessible, while the program that has it lives


def program():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == PROGRAM:
            return app
    raise LookupError("no application named " + PROGRAM + " on the bus")


def walk(accessible):
    yield accessible
    for child in accessible:
        if child is not None:
            yield from walk(child)


def find(name):
    if name in found:
        return found[name]
    for accessible in walk(program()):
        if accessible.name == name:
            found[name] = accessible
            return accessible
    raise LookupError("nothing named " + repr(name))


# Roles by their number, which AT-SPI keeps, not by the name it prints,
# which it does not: at-spi2-core 2.56 calls a push button "button".
ROLE_NAMES = {int(pyatspi.ROLE_PUSH_BUTTON): "push button"}


def role_name(accessible):
    return ROLE_NAMES.get(int(accessible.getRole()), accessible.getRoleName())


def window_of(accessible):
    while accessible.parent is not None and \
            accessible.parent.getRole() != pyatspi.ROLE_APPLICATION:
        accessible = accessible.parent
    return accessible.name


def describe(accessible):
    node = {
        "role": role_name(accessible),
        "name": accessible.name,
        "states": sorted(pyatspi.stateToString(s) for s in accessible.getState().getStates()),
        "relations": [],
        "actions": [],
        "children": [describe(child) for child in accessible if child is not None],
    }
    for relation in accessible.getRelationSet():
        for i in range(relation.getNTargets()):
            node["relations"].append([str(relation.getRelationType().value_nick),
                                      relation.getTarget(i).name])
    try:
        action = accessible.queryAction()
        node["actions"] = [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        pass
    try:
        text = accessible.queryText()
        node["text"] = text.getText(0, -1)
    except NotImplementedError:
        pass
    return node


def on_event(event):
    try:
        source = event.source.name
    except Exception:  # the object may be gone already
        source = None
    events.append({"type": event.type, "source": source, "detail1": event.detail1,
                   "detail2": event.detail2,
                   "data": event.any_data if isinstance(event.any_data, str) else None})


def answer(request):
    op = request["op"]
    if op == "tree":
        found.clear()
        return {"tree": describe(program())}
    if op == "exists":
        found.clear()
        return {"exists": any(accessible.name == request["name"]
                              for accessible in walk(program()))}
    if op == "value":
        return {"value": find(request["name"]).queryText().getText(0, -1)}
    if op == "set":
        return {"done": bool(find(request["name"]).queryEditableText()
                             .setTextContents(request["text"]))}
    if op == "query":
        text = find(request["name"]).queryText()
        boundary = getattr(pyatspi, "TEXT_BOUNDARY_" + request["boundary"])
        call = {"at": text.getTextAtOffset, "before": text.getTextBeforeOffset,
                "after": text.getTextAfterOffset}[request["kind"]]
        piece, start, end = call(request["offset"], boundary)
        return {"text": piece, "start": start, "end": end}
    if op == "granularity":
        accessible = find(request["name"])
        granularity = getattr(Atspi.TextGranularity, request["granularity"])
        piece = Atspi.Text.get_string_at_offset(accessible, request["offset"], granularity)
        return {"text": piece.content, "start": piece.start_offset, "end": piece.end_offset}
    if op == "action":
        action = find(request["name"]).queryAction()
        for i in range(action.nActions):
            if action.getName(i) == request["action"]:
                return {"done": bool(action.doAction(i))}
        raise LookupError("no action " + request["action"])
    if op == "focused":
        for accessible in walk(program()):
            if accessible.getState().contains(pyatspi.STATE_FOCUSED):
                return {"focused": accessible.name, "role": role_name(accessible),
                        "window": window_of(accessible)}
        return {"focused": None}
    if op == "events":
        deadline = time.monotonic() + request["seconds"]
        context = GLib.MainContext.default()
        while time.monotonic() < deadline:
            context.iteration(False)
            time.sleep(0.005)
        seen = list(events)
        events.clear()
        return {"events": seen}
    raise ValueError("unknown request " + op)


def main():
    Atspi.set_timeout(int(sys.argv[1]), -1)
    pyatspi.Registry.registerEventListener(on_event, "object:text-changed",
                                           "object:state-changed:focused")
    print(json.dumps({"ready": True}), flush=True)
    for line in sys.stdin:
        request = json.loads(line)
        started = time.monotonic()
        try:
            reply = answer(request)
        except Exception as failure:  # reported to the test, which fails
            reply = {"error": type(failure).__name__ + ": " + str(failure)}
            found.clear()  # the program may have gone, or its windows
        reply["ms"] = round((time.monotonic() - started) * 1000, 1)
        print(json.dumps(reply), flush=True)


if __name__ == "__main__":
    main()
