# SPDX-License-Identifier: MIT
"""Gives a headless mutter's seat a virtual keyboard and pointer.

mutter starts headless with no input devices, and native Wayland programs
read the clipboard only through a seat with a keyboard. A remote-desktop
session plugs both in; it stays open until standard input closes. Prints
"ready" once a key has gone through. Then reads "move DX DY" (relative
pointer motion), "click" (the left button) and "key CODE[+CODE...]" (evdev
key codes pressed together, such as 56+62 for Alt+F4) lines and plays
each on the virtual devices, answering "done".
"""
import sys
import time

import dbus

SERVICE = "org.gnome.Mutter.RemoteDesktop"
BTN_LEFT = 0x110
KEY_LEFTSHIFT = 42


def remote_desktop(bus):
    deadline = time.monotonic() + 10
    while True:
        try:
            return dbus.Interface(bus.get_object(SERVICE, "/org/gnome/Mutter/RemoteDesktop"),
                                  SERVICE)
        except dbus.DBusException:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


def main():
    bus = dbus.SessionBus()
    path = remote_desktop(bus).CreateSession()
    session = dbus.Interface(bus.get_object(SERVICE, path), SERVICE + ".Session")
    session.Start()
    session.NotifyKeyboardKeycode(dbus.UInt32(KEY_LEFTSHIFT), True)
    session.NotifyKeyboardKeycode(dbus.UInt32(KEY_LEFTSHIFT), False)
    print("ready", flush=True)
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "move":
            session.NotifyPointerMotionRelative(float(words[1]), float(words[2]))
        elif words[0] == "click":
            session.NotifyPointerButton(BTN_LEFT, True)
            session.NotifyPointerButton(BTN_LEFT, False)
        elif words[0] == "key":
            codes = [dbus.UInt32(int(code)) for code in words[1].split("+")]
            for code in codes:
                session.NotifyKeyboardKeycode(code, True)
            for code in reversed(codes):
                session.NotifyKeyboardKeycode(code, False)
        print("done", flush=True)
    session.Stop()


if __name__ == "__main__":
    main()
