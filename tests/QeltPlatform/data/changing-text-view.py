#!/usr/bin/python3
# A stand-in editor for the desktop tests: a GTK 3 text view with GTK's own
# accessibility (the selection can be set through it only while something is
# selected, as in mousepad and gedit), whose application changes every text it
# is given before it takes it, as autocorrecting and filtering applications
# do: typed, pasted or inserted through accessibility alike. It shows the file
# named on the command line and writes its text back there on every change.
#
#   changing-text-view.py --change HOW FILE
#
# HOW is one of
#   feff-after-emoji     U+FEFF after each emoji
#   zwsp-before-spaces   U+200B before each space
#   joiner-before-spaces U+2060 (word joiner) before each space
#   ascii-punctuation    fullwidth ！ ？ ， become ! ? , (a change the user
#                        reads)
import argparse

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402


def is_emoji(character):
    code = ord(character)
    return 0x1F000 <= code <= 0x1FAFF or 0x2600 <= code <= 0x27BF


CHANGES = {
    "feff-after-emoji": lambda text: "".join(c + "\ufeff" if is_emoji(c) else c for c in text),
    "zwsp-before-spaces": lambda text: text.replace(" ", "\u200b "),
    "joiner-before-spaces": lambda text: text.replace(" ", "\u2060 "),
    "ascii-punctuation": lambda text: text.replace("！", "!").replace("？", "?").replace("，", ","),
}


def main():
    arguments = argparse.ArgumentParser()
    arguments.add_argument("--change", choices=sorted(CHANGES), required=True)
    arguments.add_argument("file")
    options = arguments.parse_args()
    change = CHANGES[options.change]

    window = Gtk.Window(title="changing-text-view")
    scrolled = Gtk.ScrolledWindow()
    view = Gtk.TextView()
    scrolled.add(view)
    window.add(scrolled)
    buffer = view.get_buffer()
    with open(options.file, encoding="utf-8") as source:
        buffer.set_text(source.read())
    buffer.place_cursor(buffer.get_start_iter())

    # The text is changed before the buffer takes it: the changed text goes
    # in at the same place, and the place given is moved past it, as the
    # buffer's own insertion would have moved it.
    handler = 0

    def inserting(_buffer, position, text, _length):
        changed = change(text)
        if changed == text:
            return
        buffer.handler_block(handler)
        buffer.insert(position, changed)
        buffer.handler_unblock(handler)
        buffer.stop_emission_by_name("insert-text")

    def saved(_buffer):
        with open(options.file, "w", encoding="utf-8") as out:
            out.write(buffer.get_text(buffer.get_start_iter(), buffer.get_end_iter(), True))

    handler = buffer.connect("insert-text", inserting)
    buffer.connect("changed", saved)
    window.connect("destroy", Gtk.main_quit)
    window.set_default_size(640, 400)
    window.show_all()
    view.grab_focus()
    Gtk.main()


main()
