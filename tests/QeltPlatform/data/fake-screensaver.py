#!/usr/bin/python3
# A stand-in screen locker for the desktop tests: owns org.freedesktop.ScreenSaver
# on the session bus and answers GetActive with the state given on the command
# line ("locked" or "unlocked") until it is terminated. SIGUSR1 turns the state
# over and announces it with ActiveChanged, as a locker does when it comes up
# or goes.
import signal
import sys

from gi.repository import Gio, GLib

XML = """
<node>
  <interface name="org.freedesktop.ScreenSaver">
    <method name="GetActive"><arg type="b" direction="out"/></method>
    <signal name="ActiveChanged"><arg type="b"/></signal>
  </interface>
</node>
"""

locked = len(sys.argv) > 1 and sys.argv[1] == "locked"
node = Gio.DBusNodeInfo.new_for_xml(XML)
loop = GLib.MainLoop()


bus = None


def on_call(connection, sender, path, interface, method, parameters, invocation):
    invocation.return_value(GLib.Variant("(b)", (locked,)))


def on_bus(connection, name):
    global bus
    bus = connection
    connection.register_object("/org/freedesktop/ScreenSaver", node.interfaces[0], on_call, None, None)


def turn_over():
    global locked
    locked = not locked
    if bus is not None:
        bus.emit_signal(None, "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged",
                        GLib.Variant("(b)", (locked,)))
    return GLib.SOURCE_CONTINUE


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.ScreenSaver", Gio.BusNameOwnerFlags.NONE, on_bus, None,
                 lambda *args: loop.quit())
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, turn_over)
loop.run()
