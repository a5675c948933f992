#!/usr/bin/python3
# Moves the real (compositor) pointer of the GNOME desktop of scripts/with-gnome.sh. xdotool cannot:
# Xwayland's XTEST moves only Xwayland's own pointer, which Wayland windows never see. This goes
# through mutter's remote-desktop D-Bus API instead, which needs no dialog.
# Usage: gnome_pointer.py X Y [X2 Y2 ...]
#   Moves the pointer to each position in turn, in the desktop's logical coordinates, and prints
#   "at X Y" once the compositor has taken each move. Then keeps the pointer there, reading lines
#   "X Y" from stdin and answering each the same way. EOF, SIGTERM or SIGINT ends the session
#   (status 0). Status 1, with a message on stderr, when the API is missing, a call fails, a
#   position is off the screen or the desktop ends the session; status 2 on bad usage.
# While the session is open the top bar shows the desktop's remote-access indicator, and mutter
# offers a screen-cast PipeWire node ("meta-screen-cast-src") that nothing consumes.
import os
import signal
import sys
import time

from gi.repository import Gio, GLib

RD_NAME = "org.gnome.Mutter.RemoteDesktop"
RD_PATH = "/org/gnome/Mutter/RemoteDesktop"
RD_SESSION = RD_NAME + ".Session"
SC_NAME = "org.gnome.Mutter.ScreenCast"
SC_PATH = "/org/gnome/Mutter/ScreenCast"
SC_SESSION = SC_NAME + ".Session"
SC_STREAM = SC_NAME + ".Stream"
IDLE_NAME = "org.gnome.Mutter.IdleMonitor"
IDLE_PATH = "/org/gnome/Mutter/IdleMonitor/Core"
PROPERTIES = "org.freedesktop.DBus.Properties"
# Long enough for a loaded two-core machine; a desktop that takes longer is broken.
PATIENCE_SECONDS = 60
CALL_TIMEOUT_MS = PATIENCE_SECONDS * 1000
POLL_SECONDS = 0.01


class Failure(Exception):
    pass


class Pointer:
    def __init__(self):
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION)
        self.session = None
        self.closed = False
        self.stream_started = False

        (self.session,) = self.call(RD_NAME, RD_PATH, RD_NAME, "CreateSession")
        self.bus.signal_subscribe(RD_NAME, RD_SESSION, "Closed", self.session, None,
                                  Gio.DBusSignalFlags.NONE, self.on_closed)
        (session_id,) = self.call(RD_NAME, self.session, PROPERTIES, "Get",
                                  GLib.Variant("(ss)", (RD_SESSION, "SessionId")))
        # Absolute motion is given relative to a screen-cast stream of the same session.
        (cast,) = self.call(SC_NAME, SC_PATH, SC_NAME, "CreateSession", GLib.Variant(
            "(a{sv})", ({"remote-desktop-session-id": GLib.Variant("s", session_id)},)))
        (self.stream,) = self.call(SC_NAME, cast, SC_SESSION, "RecordMonitor",
                                   GLib.Variant("(sa{sv})", ("", {})))
        # Subscribed before Start so that the signal cannot come before we listen.
        self.bus.signal_subscribe(SC_NAME, SC_STREAM, "PipeWireStreamAdded", self.stream, None,
                                  Gio.DBusSignalFlags.NONE, self.on_stream_added)
        (parameters,) = self.call(SC_NAME, self.stream, PROPERTIES, "Get",
                                  GLib.Variant("(ss)", (SC_STREAM, "Parameters")))
        self.origin = parameters["position"]
        self.size = parameters["size"]
        self.call(RD_NAME, self.session, RD_SESSION, "Start")
        # Motion sent before the stream is up may be dropped.
        if not self.wait(lambda: self.stream_started or self.closed):
            raise Failure("the screen-cast stream did not start within %d s" % PATIENCE_SECONDS)

    def call(self, name, path, interface, method, args=None):
        try:
            return self.bus.call_sync(name, path, interface, method, args, None,
                                      Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS, None).unpack()
        except GLib.Error as error:
            raise Failure("%s.%s failed: %s" % (interface, method, error.message))

    def on_closed(self, *_):
        self.closed = True

    def on_stream_added(self, *_):
        self.stream_started = True

    def wait(self, condition):
        """Runs the main context until condition() holds; False when the patience ran out."""
        context = GLib.MainContext.default()
        deadline = time.monotonic() + PATIENCE_SECONDS
        while not condition():
            if self.closed:
                raise Failure("the desktop closed the remote-desktop session")
            if time.monotonic() >= deadline:
                return False
            while context.pending():
                context.iteration(False)
            if not condition():
                time.sleep(POLL_SECONDS)
        return True

    def idle_ms(self):
        return self.call(IDLE_NAME, IDLE_PATH, IDLE_NAME, "GetIdletime")[0]

    def move(self, x, y):
        left, top = self.origin
        width, height = self.size
        if not (left <= x < left + width and top <= y < top + height):
            raise Failure("%g %g is off the screen (%d,%d %dx%d)"
                          % (x, y, left, top, width, height))
        sent = time.monotonic()
        self.call(RD_NAME, self.session, RD_SESSION, "NotifyPointerMotionAbsolute",
                  GLib.Variant("(sdd)", (self.stream, x - left, y - top)))
        # The call only queues the motion for mutter's input thread. The compositor's idle time
        # restarts when its main loop handles the motion event, by which time the pointer is
        # there; an idle time no longer than the time since sending shows that this happened.
        def taken():
            elapsed_ms = (time.monotonic() - sent) * 1000
            return self.idle_ms() <= elapsed_ms + 1
        if not self.wait(taken):
            raise Failure("the desktop did not take the move to %g %g within %d s"
                          % (x, y, PATIENCE_SECONDS))
        print("at %g %g" % (x, y), flush=True)

    def stop(self):
        if self.session is not None and not self.closed:
            self.closed = True
            self.call(RD_NAME, self.session, RD_SESSION, "Stop")


def parse_position(words):
    try:
        x, y = (float(word) for word in words)
    except ValueError:
        raise Failure("not a position: %r" % " ".join(words))
    return x, y


def main():
    args = sys.argv[1:]
    try:
        if not args or len(args) % 2:
            raise Failure("usage: gnome_pointer.py X Y [X2 Y2 ...]")
        positions = [parse_position(args[i:i + 2]) for i in range(0, len(args), 2)]
    except Failure as failure:
        print("gnome_pointer: %s" % failure, file=sys.stderr)
        return 2
    loop = GLib.MainLoop()
    outcome = {"status": 0}
    pointer = None

    def fail(failure):
        print("gnome_pointer: %s" % failure, file=sys.stderr)
        outcome["status"] = 1
        loop.quit()

    def on_signal():
        outcome["stopping"] = True
        loop.quit()
        return GLib.SOURCE_REMOVE

    pending = bytearray()

    def on_stdin(fd, condition):
        chunk = os.read(fd, 4096) if condition & (GLib.IO_IN | GLib.IO_HUP) else b""
        pending.extend(chunk)
        try:
            while b"\n" in pending or (not chunk and pending):
                end = pending.find(b"\n")
                end = len(pending) if end < 0 else end
                line = pending[:end].decode(errors="replace").split()
                del pending[:end + 1]
                if line:
                    pointer.move(*parse_position(line))
        except Failure as failure:
            fail(failure)
            return GLib.SOURCE_REMOVE
        if not chunk:
            loop.quit()
            return GLib.SOURCE_REMOVE
        return GLib.SOURCE_CONTINUE

    def on_closed(*_):
        fail("the desktop closed the remote-desktop session")

    for number in (signal.SIGTERM, signal.SIGINT):
        GLib.unix_signal_add(GLib.PRIORITY_HIGH, number, on_signal)
    try:
        pointer = Pointer()
        for x, y in positions:
            if outcome.get("stopping"):
                break
            pointer.move(x, y)
        pointer.bus.signal_subscribe(RD_NAME, RD_SESSION, "Closed", pointer.session, None,
                                     Gio.DBusSignalFlags.NONE, on_closed)
        GLib.io_add_watch(sys.stdin.fileno(), GLib.PRIORITY_DEFAULT,
                          GLib.IO_IN | GLib.IO_HUP | GLib.IO_ERR, on_stdin)
        # A signal during the first moves quits a loop that is not running yet.
        if not outcome.get("stopping"):
            loop.run()
    except Failure as failure:
        fail(failure)
    except GLib.Error as error:  # no session bus
        fail(error.message)
    try:
        if pointer is not None:
            pointer.stop()
    except Failure as failure:
        if outcome["status"] == 0:
            fail(failure)
    return outcome["status"]


if __name__ == "__main__":
    sys.exit(main())
