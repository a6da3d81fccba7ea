#!/usr/bin/python3
# A stand-in editor for the desktop tests: a GTK 3 text view whose
# accessibility counts text in UTF-16 units, as LibreOffice's does behind GTK's
# bridge (it names its toolkit "gtk", as LibreOffice does); an inserted text's
# length is taken in UTF-8 bytes, as GTK's bridge passes it on. It tells where
# each character is drawn, so that a test can drag over a line. It shows the
# file named on the command line and writes its text back there on every
# change.
#
#   utf16-text-view.py [--late MS] [--stop-at-insert | --stop-at-insert-of CHARS]
#                      [--busy-after-copy MS] FILE
#
# With --late, an insertion of a large text reaches accessibility MS
# milliseconds late (its text and length; the caret and the selection are the
# view's own at once), as a large insertion does in an application that builds
# its accessible text apart from its document, or on a busy machine; and a
# large text pasted lands MS milliseconds after the paste has fetched it, in
# place of what is selected then, keys typed meanwhile taking effect at once;
# only a select-all waiting for its copy holds it back: the paste lands once
# that copy is made, so that a check that selects and copies the whole field
# sees it whole, before or after the paste.
#
# With --stop-at-insert, the first insertion of a large text through
# accessibility stops the process (SIGSTOP) the moment it arrives, before it
# is taken or answered: an application that stops answering at a write, until
# someone sends it SIGCONT. --stop-at-insert-of does the same for the first
# insertion of at least CHARS characters (a rewritten line is far from large).
#
# With --busy-after-copy, a copy of a large text is made at once and the
# editor is then busy for MS milliseconds before it answers anything, the
# request for the copied text among them: an application that hands a large
# copy over slowly, as on a busy machine.
import argparse
import os
import signal
import time

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Atk", "1.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Atk, Gdk, GLib, Gtk  # noqa: E402

LARGE = 4096


def units(text):
    return len(text.encode("utf-16-le")) // 2


def characters(text, offset):
    """The character index in text of an offset in UTF-16 units."""
    count = 0
    for index, character in enumerate(text):
        if count >= offset:
            return index
        count += 2 if ord(character) > 0xFFFF else 1
    return len(text)


class Utf16Text(Atk.Object, Atk.Text, Atk.EditableText):
    def __init__(self, view):
        super().__init__()
        self.view = view
        self.buffer = view.get_buffer()
        self.shown = self.live()
        self.set_role(Atk.Role.TEXT)
        self.set_name("text")

    def live(self):
        return self.buffer.get_text(self.buffer.get_start_iter(), self.buffer.get_end_iter(), True)

    def do_ref_state_set(self):
        states = Atk.StateSet()
        for state in (Atk.StateType.ENABLED, Atk.StateType.SENSITIVE, Atk.StateType.EDITABLE,
                      Atk.StateType.FOCUSABLE, Atk.StateType.MULTI_LINE, Atk.StateType.VISIBLE,
                      Atk.StateType.SHOWING):
            states.add_state(state)
        if self.view.has_focus():
            states.add_state(Atk.StateType.FOCUSED)
        return states

    def do_get_n_children(self):
        return 0

    def do_get_index_in_parent(self):
        return 0

    # The text, in UTF-16 units.
    def do_get_text(self, start, end):
        data = self.shown.encode("utf-16-le")
        if end < 0:
            end = len(data) // 2
        return data[2 * start:2 * end].decode("utf-16-le", errors="replace")

    def do_get_character_count(self):
        return units(self.shown)

    def do_get_character_at_offset(self, offset):
        text = self.do_get_text(offset, offset + 1)
        return text[0] if text else "\0"

    def offset_of(self, position):
        return units(self.live()[:position.get_offset()])

    def position_at(self, offset):
        return self.buffer.get_iter_at_offset(characters(self.live(), offset))

    def do_get_caret_offset(self):
        return self.offset_of(self.buffer.get_iter_at_mark(self.buffer.get_insert()))

    def do_set_caret_offset(self, offset):
        self.buffer.place_cursor(self.position_at(offset))
        return True

    # Where a character is drawn, in the view's own offsets of the text shown.
    def do_get_character_extents(self, offset, coords):
        location = self.view.get_iter_location(self.position_at(offset))
        x, y = self.view.buffer_to_window_coords(Gtk.TextWindowType.WIDGET, location.x, location.y)
        *_, left, top = self.view.get_window(Gtk.TextWindowType.WIDGET).get_origin()
        if coords == Atk.CoordType.WINDOW:
            *_, window_left, window_top = self.view.get_toplevel().get_window().get_origin()
            left, top = left - window_left, top - window_top
        return left + x, top + y, location.width, location.height

    def do_get_n_selections(self):
        return 1 if self.buffer.get_has_selection() else 0

    def do_get_selection(self, number):
        bounds = self.buffer.get_selection_bounds()
        if not bounds:
            return "", 0, 0
        start, end = self.offset_of(bounds[0]), self.offset_of(bounds[1])
        return self.do_get_text(start, end), start, end

    def do_set_selection(self, number, start, end):
        self.buffer.select_range(self.position_at(start), self.position_at(end))
        return True

    def do_add_selection(self, start, end):
        return self.do_set_selection(0, start, end)

    def do_remove_selection(self, number):
        self.buffer.place_cursor(self.buffer.get_iter_at_mark(self.buffer.get_insert()))
        return True

    # The least length of an insertion that stops the process; 0: none does.
    stops_at_insert_of = 0

    # The text goes in at the caret: the place asked for does not reach
    # Python (ATK's pointer to it lacks the annotation that would pass its
    # value on, and only the pointer's low half arrives). A write into a
    # selection deletes the selection first, which leaves the caret where the
    # text is to go, as it does an insertion at the caret.
    def do_insert_text(self, string, length, _position):
        text = string.encode("utf-8")[:length].decode("utf-8", errors="replace") if length >= 0 else string
        if self.stops_at_insert_of and len(text) >= self.stops_at_insert_of:
            self.stops_at_insert_of = 0
            os.kill(os.getpid(), signal.SIGSTOP)
        self.buffer.insert_at_cursor(text)

    def do_delete_text(self, start, end):
        self.buffer.delete(self.position_at(start), self.position_at(end))


class View(Gtk.TextView):
    def __init__(self):
        super().__init__()
        self.accessible = None

    def do_get_accessible(self):
        if self.accessible is None:
            self.accessible = Utf16Text(self)
            self.accessible.set_parent(self.get_parent().get_accessible())
        return self.accessible


def main():
    arguments = argparse.ArgumentParser()
    arguments.add_argument("--late", type=int, default=0)
    stops = arguments.add_mutually_exclusive_group()
    stops.add_argument("--stop-at-insert", action="store_true")
    stops.add_argument("--stop-at-insert-of", type=int, default=0, metavar="CHARS")
    arguments.add_argument("--busy-after-copy", type=int, default=0)
    arguments.add_argument("file")
    options = arguments.parse_args()
    path = options.file
    late = options.late

    window = Gtk.Window(title="utf16-text-view")
    scrolled = Gtk.ScrolledWindow()
    view = View()
    scrolled.add(view)
    window.add(scrolled)
    buffer = view.get_buffer()
    with open(path, encoding="utf-8") as source:
        buffer.set_text(source.read())
    buffer.place_cursor(buffer.get_start_iter())
    accessible = view.get_accessible()
    accessible.stops_at_insert_of = LARGE if options.stop_at_insert else options.stop_at_insert_of
    pending = {"large": False, "timer": 0}

    def inserted(_buffer, _position, text, _length):
        if late and len(text) >= LARGE:
            pending["large"] = True

    def show():
        pending["timer"] = 0
        accessible.shown = accessible.live()
        return False

    def changed(_buffer):
        if pending["large"] or pending["timer"]:
            pending["large"] = False
            if not pending["timer"]:
                pending["timer"] = GLib.timeout_add(late, show)
        else:
            accessible.shown = accessible.live()
        with open(path, "w", encoding="utf-8") as out:
            out.write(accessible.live())

    def paste(_view):
        if not late:
            return

        def fetched(_clipboard, text):
            if text is None or len(text) < LARGE:
                buffer.delete_selection(True, True)
                buffer.insert_at_cursor(text or "")
                return

            def land():
                if looking["selected"]:
                    looking["landing"] = land
                    return False
                buffer.delete_selection(True, True)
                buffer.insert_at_cursor(text)
                return False

            GLib.timeout_add(late, land)

        view.stop_emission_by_name("paste-clipboard")
        Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).request_text(fetched)

    # A select-all typed and the copy after it not yet: a paste due to land
    # meanwhile waits for that copy (or for any other key).
    looking = {"selected": False, "landing": None}

    def selected_all(_view, select):
        looking["selected"] = select

    def look_over():
        looking["selected"] = False
        landing, looking["landing"] = looking["landing"], None
        if landing:
            landing()

    def key_pressed(_view, event):
        # Control and the A of the select-all, and the keys of its copy,
        # keep the landing waiting; any other key ends the look.
        name = Gdk.keyval_name(event.keyval) or ""
        control = event.state & Gdk.ModifierType.CONTROL_MASK
        if not (name.startswith("Control") or (control and name.lower() in ("a", "c"))):
            look_over()
        return False

    def copied(_view):
        bounds = buffer.get_selection_bounds()
        if not options.busy_after_copy or not bounds or len(buffer.get_text(*bounds, True)) < LARGE:
            return
        # The copy is announced first; then nothing is answered a while.
        Gdk.Display.get_default().flush()
        time.sleep(options.busy_after_copy / 1000)

    def focus(widget, _event):
        accessible.notify_state_change(Atk.StateType.FOCUSED, widget.has_focus())
        return False

    buffer.connect("insert-text", inserted)
    buffer.connect("changed", changed)
    view.connect("paste-clipboard", paste)
    view.connect_after("copy-clipboard", copied)
    view.connect_after("copy-clipboard", lambda _view: look_over())
    view.connect("select-all", selected_all)
    view.connect("key-press-event", key_pressed)
    view.connect("focus-in-event", focus)
    view.connect("focus-out-event", focus)
    window.connect("destroy", Gtk.main_quit)
    window.set_default_size(640, 400)
    window.show_all()
    view.grab_focus()
    Gtk.main()


main()
