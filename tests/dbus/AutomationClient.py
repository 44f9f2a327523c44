#!/usr/bin/env python3
"""A client of Quillon's org.quillon.PluginServer on Debian's python3-dbus, as another
program acting as a plug-in would be written. Everything it sees goes to standard
output, one line each, flushed.

  plugin PLUGIN_ID_BYTE   connects as the automation plug-in whose identifier is 16
                          bytes of PLUGIN_ID_BYTE, prints what its calls answer, "ready",
                          then every SettingsChanged and ServerQuit it receives; ends
                          after ServerQuit (status 0) or after 120 s (status 1)
  hold PLUGIN_ID_BYTE WINDOW
                          takes two language references, registers message 77 and the
                          controlled window WINDOW, connects, prints "holding" and waits
                          to be killed
"""

import sys

import dbus
import dbus.mainloop.glib
from gi.repository import GLib

Name = "org.quillon.Quillon"
Path = "/org/quillon/Quillon"
Interface = "org.quillon.PluginServer"
Letters = {dbus.Int32: "i", dbus.Byte: "y", dbus.Boolean: "b", dbus.UInt32: "u",
           dbus.Int64: "x", dbus.String: "s"}


def Say(*Words):
    print(*Words, flush=True)


def Typed(Names, Values, Count):
    return " ".join(f"{Name}:{Letters.get(type(Value), '?')}={int(Value)}"
                    for Name, Value in zip(Names, Values)) + f" count={int(Count)}"


def Main():
    Mode, IdByte = sys.argv[1], int(sys.argv[2])
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    Bus = dbus.SessionBus()
    Server = dbus.Interface(Bus.get_object(Name, Path), Interface)
    Loop = GLib.MainLoop()
    Status = [1]

    def SettingsChanged(Names, Values, Count):
        Say("SettingsChanged", Typed(Names, Values, Count))

    def ServerQuit():
        Say("ServerQuit")
        Status[0] = 0
        # Anything else sent before the program ended is read before ending.
        GLib.timeout_add(500, Loop.quit)

    Bus.add_signal_receiver(SettingsChanged, "SettingsChanged", Interface, path=Path)
    Bus.add_signal_receiver(ServerQuit, "ServerQuit", Interface, path=Path)

    if Mode == "hold":
        Window = int(sys.argv[3])
        Server.GetLanguageRef("the house is old", "en", "")
        Server.GetLanguageRef("das Haus ist alt", "de", "")
        Server.RegisterPluginMessage(dbus.UInt32(77))
        Server.RegisterControlledWin(Window)
        Say("connect", int(Server.PluginConnect(dbus.ByteArray(bytes([IdByte] * 16)))))
        Say("holding")
        Loop.run()
        return 0

    Say("connect", int(Server.PluginConnect(dbus.ByteArray(bytes([IdByte] * 16)))))
    # The in-process probe's identifier (bytes of 9) is no automation plug-in.
    Say("connect-inprocess", int(Server.PluginConnect(dbus.ByteArray(bytes([9] * 16)))))
    Names, Values, Count = Server.GetSettings()
    Say("settings", Typed(Names, Values, Count))
    Ref = int(Server.GetLanguageRef("the house is old", "en", ""))
    Say("languageref", Ref)
    Say("lookup", int(Server.Lookup(Ref, "house", 4, "the house is old", -1, -1, 0)))
    Say("guitext", str(Server.GetGUIText("Caption")))
    Say("ready")
    GLib.timeout_add_seconds(120, Loop.quit)
    Loop.run()
    return Status[0]


if __name__ == "__main__":
    sys.exit(Main())
