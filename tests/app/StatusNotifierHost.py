#!/usr/bin/env python3
"""A minimal notification-area host on the session bus, and a probe of the items it hosts.

  StatusNotifierHost.py watch FILE     be org.kde.StatusNotifierWatcher (with a host
                                       registered); each item that registers is appended
                                       to FILE as "SERVICE OBJECT_PATH", one per line
  StatusNotifierHost.py tip SERVICE PATH       print the item's tool-tip title
  StatusNotifierHost.py icon SERVICE PATH      print a digest of the item's icon pixmaps
  StatusNotifierHost.py menu SERVICE PATH      print the item's menu, one line per entry:
                                               the label, "-" for a separator, "[x]"/"[ ]"
                                               before a check item, "(hidden)" after one
                                               that is not visible
  StatusNotifierHost.py click SERVICE PATH LABEL   send "clicked" to the entry LABEL
"""
import hashlib
import sys
import time

import dbus
import dbus.service

ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
WATCHER = "org.kde.StatusNotifierWatcher"
PROPS = "org.freedesktop.DBus.Properties"


class Watcher(dbus.service.Object):
    def __init__(self, bus, out):
        self.items = []
        self.out = out
        super().__init__(bus, "/StatusNotifierWatcher")

    @dbus.service.method(WATCHER, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        path = "/StatusNotifierItem"
        if service.startswith("/"):
            service, path = sender, service
        self.items.append(f"{service}{path}")
        with open(self.out, "a", encoding="utf-8") as out:
            out.write(f"{service} {path}\n")
        self.StatusNotifierItemRegistered(f"{service}{path}")

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    def _props(self):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    # Qt reads properties through the introspection data, which dbus-python leaves
    # properties out of.
    @dbus.service.method("org.freedesktop.DBus.Introspectable", out_signature="s")
    def Introspect(self):
        return f"""<node>
 <interface name="{WATCHER}">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
 </interface>
 <interface name="{PROPS}">
  <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <method name="GetAll"><arg type="s" direction="in"/><arg type="a{{sv}}" direction="out"/></method>
 </interface>
</node>"""

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self._props()[name]

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self._props()


def watch(out):
    from dbus.mainloop.glib import DBusGMainLoop
    from gi.repository import GLib

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(WATCHER, bus)  # noqa: F841 (held while the loop runs)
    Watcher(bus, out)
    GLib.MainLoop().run()


def prop(service, path, name):
    obj = dbus.SessionBus().get_object(service, path)
    return dbus.Interface(obj, PROPS).Get(ITEM, name)


def layout(service, path):
    menu_path = prop(service, path, "Menu")
    obj = dbus.SessionBus().get_object(service, menu_path)
    menu = dbus.Interface(obj, MENU)
    # A host asks before it shows the menu; the item may fill it only then.
    try:
        menu.AboutToShow(0)
    except dbus.DBusException:
        pass
    _, root = menu.GetLayout(0, -1, dbus.Array([], signature="s"))
    return menu, root


def entries(root):
    for child in root[2]:
        ident, props, _ = child
        yield int(ident), props


def describe(props):
    if props.get("type", "") == "separator":
        text = "-"
    else:
        text = str(props.get("label", ""))
        if props.get("toggle-type", "") == "checkmark":
            text = ("[x] " if int(props.get("toggle-state", 0)) == 1 else "[ ] ") + text
    if not bool(props.get("visible", True)):
        text += " (hidden)"
    return text


def main():
    mode = sys.argv[1]
    if mode == "watch":
        watch(sys.argv[2])
        return
    service, path = sys.argv[2], sys.argv[3]
    if mode == "tip":
        print(str(prop(service, path, "ToolTip")[2]))
    elif mode == "icon":
        digest = hashlib.sha1()
        for width, height, data in prop(service, path, "IconPixmap"):
            digest.update(f"{width}x{height}".encode())
            digest.update(bytes(data))
        print(digest.hexdigest())
    elif mode == "menu":
        _, root = layout(service, path)
        for _, props in entries(root):
            print(describe(props))
    elif mode == "click":
        menu, root = layout(service, path)
        for ident, props in entries(root):
            if str(props.get("label", "")) == sys.argv[4]:
                menu.Event(ident, "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(int(time.time())))
                return
        sys.exit(f"no menu entry {sys.argv[4]!r}")


if __name__ == "__main__":
    main()
