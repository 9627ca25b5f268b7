#!/usr/bin/python3
# What a screen reader hears from the window over the accessibility bus while
# the run changes from the keyboard, and afterwards while it runs steadily.
#
# Run inside a private X server and a private session bus:
#   xvfb-run -a dbus-run-session -- atspi_run_change.py <smptest> <at-spi-bus-launcher>
# It starts the accessibility bus, starts the program with Qt's accessibility
# switched on, types on the window through XTest (xdotool) and listens to the
# events the way an assistive technology does (libatspi). Every wait ends when
# what it waits for is seen, or fails at its deadline.
import atexit
import os
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

PROGRAM, BUS_LAUNCHER = sys.argv[1], sys.argv[2]
TITLE = "Symmetrical Multi-Processing Test"
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def pump_until(predicate, seconds, what):
    """Dispatches the bus's messages until predicate() holds; fails after `seconds`."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while not predicate():
        if time.monotonic() > deadline:
            print("FAIL timed out waiting for " + what, flush=True)
            finish(1)
        context.iteration(True)
    return True


def dispatch_pending():
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def pump_for(seconds):
    """Listens for `seconds`: how long the steady state is watched."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        context.iteration(True)


children = []


@atexit.register
def stop_children():
    for child in reversed(children):
        if child.poll() is None:
            child.terminate()
            try:
                child.wait(10)
            except subprocess.TimeoutExpired:
                child.kill()


def finish(code):
    stop_children()
    sys.exit(code)


# A tick that wakes the blocking iterations above at least every 20 ms.
GLib.timeout_add(20, lambda: True)

children.append(subprocess.Popen([BUS_LAUNCHER, "--launch-immediately"]))
Atspi.init()
# A machine busy with other tests can keep the program from answering within
# libatspi's usual 0.8 s; the waits above set the limits instead.
Atspi.set_timeout(30000, 60000)
desktop = Atspi.get_desktop(0)


environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
start = time.monotonic()
program = subprocess.Popen([PROGRAM], env=environment)
children.append(program)
app = None


def find_app():
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == program.pid:
            return app
    return None


def app_with_window():
    global app
    app = app or find_app()
    return app is not None and app.get_child_count() > 0


pump_until(app_with_window, 60, "the window on the accessibility bus")
app.set_cache_mask(Atspi.Cache.NONE)
frame = app.get_child_at_index(0)
check(frame.get_role() in (Atspi.Role.FRAME, Atspi.Role.DIALOG),
      "the window is a frame or dialog (it is %s)" % frame.get_role_name())


def descendants(node):
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is None:
            continue
        yield child
        yield from descendants(child)


def named(role, name):
    for node in descendants(frame):
        if node.get_role() == role and node.get_name() == name:
            return node
    raise SystemExit("no %s named %r" % (role, name))


track_bar = named(Atspi.Role.SLIDER, "Number of worker threads")
edit1 = named(Atspi.Role.TEXT, "Passes per second and speed-up")
edit2 = named(Atspi.Role.TEXT, "Bytes per second")
run_box = next(n for n in descendants(frame) if (n.get_name() or "").startswith("Run "))
operation = named(Atspi.Role.PANEL, "Operation")
memory_read = named(Atspi.Role.RADIO_BUTTON, "Memory Read")


def has_state(node, state):
    node.clear_cache()
    return node.get_state_set().contains(state)


def same(a, b):
    # libatspi keeps one object for each object of the application.
    return a is not None and b is not None and a.path == b.path


# Every event of the kinds a screen reader speaks, as it arrives.
events = []


def heard(event):
    source = event.source
    events.append({"type": event.type, "detail1": event.detail1, "source": source,
                   "data": event.any_data if isinstance(event.any_data, str) else None,
                   "time": time.monotonic()})


listener = Atspi.EventListener.new(heard)
for kind in ("focus:", "object:state-changed:focused", "object:text-changed:insert",
             "object:property-change:accessible-name"):
    listener.register(kind)

# The window has calibrated its first worker and is steady: the track bar
# takes keys again.
pump_until(lambda: has_state(track_bar, Atspi.StateType.SENSITIVE), 60, "the first run to stand")
print("window ready after %.1f s" % (time.monotonic() - start), flush=True)


def xdotool(*arguments):
    subprocess.run(["xdotool", *arguments], check=True, timeout=30)


window_id = subprocess.run(["xdotool", "search", "--sync", "--name", TITLE], check=True,
                           timeout=30, capture_output=True, text=True).stdout.split()[0]
xdotool("windowfocus", "--sync", window_id)
# Edit1 has the focus at start; two Tabs reach the track bar.
xdotool("key", "Tab", "Tab")
pump_until(lambda: has_state(track_bar, Atspi.StateType.FOCUSED), 30, "the track bar to have the focus")


def run_change(key, user_target, caption):
    """Presses `key` and follows the run change it makes until the caption reads `caption`
    and the controls are enabled again. What the user moved to and the window may be
    announced as focused; nothing else may."""
    first = len(events)
    busy_seen = False

    def busy():
        nonlocal busy_seen
        busy_seen = busy_seen or has_state(frame, Atspi.StateType.BUSY)
        return busy_seen

    def ended():
        busy()
        run_box.clear_cache()
        return run_box.get_name() == caption and has_state(track_bar, Atspi.StateType.SENSITIVE) \
            and not has_state(frame, Atspi.StateType.BUSY)

    xdotool("key", key)
    # A change lasts more than a second: long enough to be seen starting.
    pump_until(lambda: busy() or not has_state(track_bar, Atspi.StateType.SENSITIVE), 30,
               "the run change of " + key + " to start")
    pump_until(ended, 60, "the run change of " + key + " to end")
    # The program sent its events before the answer that the change has
    # ended; those still queued here are dispatched now.
    dispatch_pending()
    during = events[first:]
    focused = [e for e in during if e["type"].startswith("focus") or
               (e["type"] == "object:state-changed:focused" and e["detail1"] == 1)]
    strangers = [e["source"].get_name() or e["source"].get_role_name() for e in focused
                 if not same(e["source"], user_target) and not same(e["source"], frame)]
    check(not strangers, "%s: no control but the one used is announced as focused (%s)"
          % (key, ", ".join(strangers) or "none"))
    check(busy_seen, key + ": the window is busy while the run changes")
    check(not has_state(frame, Atspi.StateType.BUSY), key + ": the window is not busy afterwards")
    check(has_state(user_target, Atspi.StateType.FOCUSED), key + ": the focus is back where it was")
    names = [e for e in during if e["type"] == "object:property-change:accessible-name"
             and same(e["source"], run_box)]
    return names


names = run_change("End", track_bar, "Run 8 Task(s)")
check(len(names) == 1, "End: the new caption is announced once (%d times)" % len(names))

# An arrow in the Operation group selects the next item, which has the focus:
# the run stops and starts again with the same count.
xdotool("key", "Tab")
pump_until(lambda: has_state(named(Atspi.Role.RADIO_BUTTON, "Sine Calculation"),
                             Atspi.StateType.FOCUSED), 30, "the Operation group to have the focus")
run_change("Down", memory_read, "Run 8 Task(s)")

# Steady state: a field announces a text only when it differs from what it
# showed before.
first = len(events)
shown = {"Edit1": Atspi.Text.get_text(edit1, 0, -1), "Edit2": Atspi.Text.get_text(edit2, 0, -1)}
pump_for(3)
repeats, changes = [], 0
for event in events[first:]:
    if event["type"] != "object:text-changed:insert":
        continue
    field = "Edit1" if same(event["source"], edit1) else "Edit2" if same(event["source"],
                                                                         edit2) else None
    if field is None:
        continue
    changes += 1
    if event["data"] == shown[field]:
        repeats.append("%s '%s'" % (field, event["data"]))
    shown[field] = event["data"]
print("%d text changes in 3 s of steady state" % changes, flush=True)
check(not repeats, "no field repeats its text (%s)" % (", ".join(repeats) or "none"))

finish(1 if failures else 0)
