#!/usr/bin/python3
# A stand-in editor for the desktop tests: a plain GTK 3 text view whose
# buffer holds a widget (a button) anchored among its characters, as a chat
# or mail composer holds an attachment or a sticker. GTK's accessibility
# counts the widget as one character of the text, but leaves it out of the
# text it gives. It shows the file named on the command line, a widget where
# the file holds U+FFFC, and writes its text back there on every change, with
# U+FFFC where a widget still stands.
#
#   text-view-with-widget.py FILE
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402

WIDGET = "\ufffc"


def main():
    path = sys.argv[1]
    window = Gtk.Window(title="text-view-with-widget")
    scrolled = Gtk.ScrolledWindow()
    view = Gtk.TextView()
    scrolled.add(view)
    window.add(scrolled)
    buffer = view.get_buffer()
    with open(path, encoding="utf-8") as source:
        content = source.read()
    for index, part in enumerate(content.split(WIDGET)):
        if index > 0:
            anchor = buffer.create_child_anchor(buffer.get_end_iter())
            button = Gtk.Button(label="附件")
            view.add_child_at_anchor(button, anchor)
        buffer.insert(buffer.get_end_iter(), part)
    buffer.place_cursor(buffer.get_start_iter())

    def changed(_buffer):
        # A slice holds U+FFFC for each widget still anchored in the buffer.
        with open(path, "w", encoding="utf-8") as out:
            out.write(buffer.get_slice(buffer.get_start_iter(), buffer.get_end_iter(), True))

    buffer.connect("changed", changed)
    window.connect("destroy", Gtk.main_quit)
    window.set_default_size(640, 400)
    window.show_all()
    view.grab_focus()
    Gtk.main()


main()
