#!/usr/bin/python3
# Listens on the accessibility bus as a screen reader does from its start
# until it ends: for the focus, text and window events of every application.
# The registry tells each application that someone listens. Prints
# "listening" once every listener is registered, and runs until it is
# terminated.
import signal
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

EVENTS = (
    "object:state-changed:focused",
    "object:text-caret-moved",
    "object:text-changed",
    "window:activate",
)

Atspi.init()
loop = GLib.MainLoop()


def heard(event):
    pass


listener = Atspi.EventListener.new(heard)
for event in EVENTS:
    if not listener.register(event):
        print("could not listen for " + event, flush=True)
        sys.exit(1)

print("listening", flush=True)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
loop.run()
for event in EVENTS:
    listener.deregister(event)
