#!/usr/bin/python3
"""Asks the window program over the accessibility bus as a screen reader
would, every 50 ms, and prints how long the answers took:
    accessibility_probe.py SECONDS
The session bus is the one in DBUS_SESSION_BUS_ADDRESS; the program is the
first on the accessibility bus whose root is named Tandemfold or after a
driver. Event listeners are registered first, as a screen reader does, so
that the program sends its events too."""
import sys
import time

import dbus

PROPS = "org.freedesktop.DBus.Properties"
ACCESSIBLE = "org.a11y.atspi.Accessible"
ROOT = "/org/a11y/atspi/accessible/root"

seconds = float(sys.argv[1])
session = dbus.SessionBus()
address = session.get_object("org.a11y.Bus", "/org/a11y/bus").GetAddress(
    dbus_interface="org.a11y.Bus")
bus = dbus.bus.BusConnection(address)
registry = bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                          introspect=False)
for event in ["object:", "window:", "focus:"]:
    registry.RegisterEvent(event, dbus_interface="org.a11y.atspi.Registry")

start = time.monotonic()
program = None
silent = set()  # names that never answer (the registry's own helpers, this probe)
while program is None and time.monotonic() - start < seconds:
    for name in bus.list_names():
        if not name.startswith(":") or name in silent:
            continue
        try:
            root = bus.get_object(name, ROOT, introspect=False)
            title = str(root.Get(ACCESSIBLE, "Name", dbus_interface=PROPS, timeout=0.5)).lower()
            if "tandemfold" in title or "driver" in title:
                program = name
                break
        except dbus.DBusException as error:
            if error.get_dbus_name() == "org.freedesktop.DBus.Error.NoReply":
                silent.add(name)
    time.sleep(0.02)
if program is None:
    sys.exit("no program on the accessibility bus")

root = bus.get_object(program, ROOT, introspect=False)
answers = []
while time.monotonic() - start < seconds:
    asked = time.monotonic()
    root.Get(ACCESSIBLE, "ChildCount", dbus_interface=PROPS, timeout=600)
    root.GetChildren(dbus_interface=ACCESSIBLE, timeout=600)
    answers.append(time.monotonic() - asked)
    time.sleep(0.05)
answers.sort()
print("%d queries: median %.1f ms, 95th percentile %.1f ms, slowest %.1f ms" % (
    len(answers), answers[len(answers) // 2] * 1000, answers[int(len(answers) * 0.95)] * 1000,
    answers[-1] * 1000))
