#!/usr/bin/env python3
"""A desktop portal with global shortcuts, for the viewer's tests, on the session bus.

It owns org.freedesktop.portal.Desktop and serves org.freedesktop.portal.GlobalShortcuts
(version 1) at /org/freedesktop/portal/desktop: CreateSession and BindShortcuts answer
with a request object path and send their Response on it before the reply, the order
that only a client listening before its call survives. Each call and each session closed
is written to the log as one JSON line. The test drives it through test.FakePortal:
Activate(id) sends Activated for the session made, ActivateFor(session, id) for another,
ActivateMalformed() sends Activated with arguments of other types, ActivateFromAnother(id)
sends Activated for the session made from another connection than the portal's.

Usage: FakePortal.py LOG [--create-response CODE] [--malformed-response] [--malformed-list]
                        [--session-handle TEXT] [--refuse]
  --create-response CODE   answer CreateSession with this response code (1: cancelled)
  --malformed-response     answer CreateSession with results that are not a vardict
  --session-handle TEXT    give TEXT as the session handle
  --refuse                 answer CreateSession with an error
  --malformed-list         answer BindShortcuts with a shortcut list that is a string
"""

import argparse
import json
import sys

import dbus
import dbus.lowlevel
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

PortalService = "org.freedesktop.portal.Desktop"
PortalPath = "/org/freedesktop/portal/desktop"
ShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts"
ControlInterface = "test.FakePortal"


def SenderElement(Sender):
    return Sender.lstrip(":").replace(".", "_")


class TSession(dbus.service.Object):
    def __init__(self, Portal, Path):
        super().__init__(Portal.Bus, Path)
        self.Portal = Portal
        self.Path = Path

    @dbus.service.method("org.freedesktop.portal.Session", in_signature="", out_signature="")
    def Close(self):
        self.Portal.Log({"call": "Close", "session": self.Path})
        self.remove_from_connection()
        if self.Portal.Session is self:
            self.Portal.Session = None


class TPortal(dbus.service.Object):
    def __init__(self, Bus, LogPath, Arguments):
        super().__init__(Bus, PortalPath)
        self.Bus = Bus
        self.MalformedList = Arguments.malformed_list
        self.SessionHandle = Arguments.session_handle
        self.Refuse = Arguments.refuse
        self.LogFile = open(LogPath, "a", encoding="utf-8")
        self.CreateResponse = Arguments.create_response
        self.Malformed = Arguments.malformed_response
        self.Session = None

    def Log(self, Entry):
        self.LogFile.write(json.dumps(Entry) + "\n")
        self.LogFile.flush()

    def Respond(self, Path, Code, Results, Signature="ua{sv}"):
        Message = dbus.lowlevel.SignalMessage(Path, "org.freedesktop.portal.Request", "Response")
        Message.append(Code, Results, signature=Signature)
        self.Bus.send_message(Message)

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, Interface, Name):
        if Interface == ShortcutsInterface and Name == "version":
            return dbus.UInt32(1)
        raise dbus.exceptions.DBusException("no such property",
                                            name="org.freedesktop.DBus.Error.UnknownProperty")

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, Interface):
        if Interface == ShortcutsInterface:
            return {"version": dbus.UInt32(1)}
        return {}

    @dbus.service.method(ShortcutsInterface, in_signature="a{sv}", out_signature="o",
                         sender_keyword="Sender")
    def CreateSession(self, Options, Sender):
        Element = SenderElement(Sender)
        Request = f"{PortalPath}/request/{Element}/{Options['handle_token']}"
        Session = f"{PortalPath}/session/{Element}/{Options['session_handle_token']}"
        self.Log({"call": "CreateSession", "options": {K: str(V) for K, V in Options.items()}})
        if self.Refuse:
            raise dbus.exceptions.DBusException("not now",
                                                name="org.freedesktop.DBus.Error.AccessDenied")
        if self.Malformed:
            self.Respond(Request, dbus.UInt32(0), "not a vardict", "us")
        elif self.CreateResponse != 0:
            self.Respond(Request, dbus.UInt32(self.CreateResponse), dbus.Dictionary({}, "sv"))
        else:
            self.Session = TSession(self, Session)
            # The documented form: the handle as a string.
            Handle = self.SessionHandle if self.SessionHandle is not None else Session
            self.Respond(Request, dbus.UInt32(0),
                         dbus.Dictionary({"session_handle": dbus.String(Handle)}, "sv"))
        return dbus.ObjectPath(Request)

    @dbus.service.method(ShortcutsInterface, in_signature="oa(sa{sv})sa{sv}", out_signature="o",
                         sender_keyword="Sender")
    def BindShortcuts(self, Session, Shortcuts, ParentWindow, Options, Sender):
        Request = f"{PortalPath}/request/{SenderElement(Sender)}/{Options['handle_token']}"
        self.Log({"call": "BindShortcuts", "session": str(Session),
                  "shortcuts": [[str(Id), {K: str(V) for K, V in Values.items()}]
                                for Id, Values in Shortcuts]})
        Bound = dbus.Array([dbus.Struct((Id, dbus.Dictionary(
            {"description": Values["description"],
             "trigger_description": Values.get("preferred_trigger", "")}, "sv")))
            for Id, Values in Shortcuts], "(sa{sv})")
        if self.MalformedList:
            Bound = dbus.String("capture, focus")
        self.Respond(Request, dbus.UInt32(0), dbus.Dictionary({"shortcuts": Bound}, "sv"))
        return dbus.ObjectPath(Request)

    @dbus.service.signal(ShortcutsInterface, signature="osta{sv}")
    def Activated(self, Session, Id, Timestamp, Options):
        pass

    @dbus.service.method(ControlInterface, in_signature="s", out_signature="")
    def Activate(self, Id):
        if self.Session is None:
            raise dbus.exceptions.DBusException("no session", name="test.FakePortal.NoSession")
        self.Activated(dbus.ObjectPath(self.Session.Path), Id, dbus.UInt64(1),
                       dbus.Dictionary({}, "sv"))

    @dbus.service.method(ControlInterface, in_signature="os", out_signature="")
    def ActivateFor(self, Session, Id):
        self.Activated(Session, Id, dbus.UInt64(1), dbus.Dictionary({}, "sv"))

    @dbus.service.method(ControlInterface, in_signature="s", out_signature="")
    def ActivateFromAnother(self, Id):
        Another = dbus.bus.BusConnection(dbus.bus.BUS_SESSION)
        Message = dbus.lowlevel.SignalMessage(PortalPath, ShortcutsInterface, "Activated")
        Message.append(dbus.ObjectPath(self.Session.Path), Id, dbus.UInt64(1),
                       dbus.Dictionary({}, "sv"), signature="osta{sv}")
        Another.send_message(Message)
        Another.flush()
        Another.close()

    @dbus.service.method(ControlInterface, in_signature="", out_signature="")
    def ActivateMalformed(self):
        Message = dbus.lowlevel.SignalMessage(PortalPath, ShortcutsInterface, "Activated")
        Message.append("capture", "capture", signature="ss")
        self.Bus.send_message(Message)


def Main():
    Parser = argparse.ArgumentParser()
    Parser.add_argument("log")
    Parser.add_argument("--create-response", type=int, default=0)
    Parser.add_argument("--malformed-response", action="store_true")
    Parser.add_argument("--malformed-list", action="store_true")
    Parser.add_argument("--session-handle")
    Parser.add_argument("--refuse", action="store_true")
    Arguments = Parser.parse_args()
    DBusGMainLoop(set_as_default=True)
    Bus = dbus.SessionBus()
    Portal = TPortal(Bus, Arguments.log, Arguments)
    if Bus.request_name(PortalService, dbus.bus.NAME_FLAG_DO_NOT_QUEUE) != \
            dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
        sys.exit("the portal's name is taken")
    Portal.Log({"ready": True})
    GLib.MainLoop().run()


if __name__ == "__main__":
    Main()
