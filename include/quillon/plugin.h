/*
 * Quillon plug-in interface (C ABI).
 *
 * A plug-in is a shared object whose name ends in ".qlp" (compared in lower case), placed
 * in the folder "Plugins" beside the program. At start-up the program loads every such
 * library, calls qlPluginInitialize and, depending on the flags the plug-in answers, keeps
 * a controller for it. An in-process plug-in (flag QL_PLUGIN_INPROCESS) then receives a
 * server object through qlPluginSetPluginServer and calls the server's operations to look
 * words up, read settings and so on; the server calls back through four events.
 *
 * Rules that hold for the whole interface:
 *  - Every call, in both directions, happens on the program's user-interface thread. A
 *    plug-in waits for its own input through WatchDescriptor, or on a thread of its own
 *    that hands its results over with PostToMainThread (the one operation any thread may
 *    call).
 *  - Text is UTF-8, passed as a pointer and a length in bytes; it need not end with a zero.
 *    Text the server writes into a caller's buffer always ends with a zero.
 *  - Window handles are opaque 64-bit values (QlWindow): on X11 the window's XID, on
 *    Wayland 0 (clients cannot name other clients' windows there).
 *  - Booleans are int32_t: 0 is false, anything else true.
 *  - Integers in the settings record are little-endian whatever the machine.
 *  - The server object and its operation table carry their size and version, so later
 *    versions may append operations and fields; a plug-in checks TableSize before calling
 *    an operation appended after version 1.
 *
 * The folder and each plug-in file must belong to the user or to root and must not be
 * writable by group or others; a symbolic link, a file that is not a regular file, or one
 * that fails those tests is refused and reported by name.
 */
#ifndef QUILLON_PLUGIN_H
#define QUILLON_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QL_PLUGIN_EXPORT __attribute__((visibility("default")))

/* ---- Flags a plug-in answers from qlPluginInitialize (other bits are ignored) ---------- */

/* The plug-in runs inside the program and receives a server through
   qlPluginSetPluginServer. */
#define QL_PLUGIN_INPROCESS 0x1u
/* The plug-in's work is done by another process that connects through the program's
   automation interface with the plug-in's identifier. Takes precedence over
   QL_PLUGIN_INPROCESS. */
#define QL_PLUGIN_AUTOMATION 0x4u
/* Keep the library loaded for the program's lifetime; qlPluginFinalize is then called at
   shut-down. An in-process plug-in is always kept loaded while it holds its server, with
   or without this flag, but qlPluginFinalize is called only when the flag is set. */
#define QL_PLUGIN_KEEP_LOADED 0x8u

/* ---- Settings record ------------------------------------------------------------------ */

/* Complete size of the settings record of this version. */
#define QL_PLUGIN_SETTINGS_SIZE 18

/* The settings a plug-in may read: nothing else of the user's settings reaches plug-ins.
   Packed, little-endian, 18 bytes when complete:

     offset size field
          0    2 Size         bytes the caller provides; the server writes min(Size, 18)
          2    4 LookupDelay  milliseconds to wait before a captured word is looked up
          6    1 DoubleClick  1 when a double-click should look a word up, else 0
          7    1 WantLookups  1 when the viewer wants lookups (not asleep, article not
                              pinned); a plug-in looks nothing up while it is 0
          8    4 MainHwnd     the program's main window (low 32 bits of its QlWindow)
         12    2 Hotkey       the capture shortcut: the Windows virtual-key code in the low
                              byte (0x7A is F11), 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt;
                              default 0x407A, Ctrl+F11
         14    4 CopyDataWin  the configuration window (low 32 bits), 0 when none

   Filling rule for a record of Size n (the server applies it in GetSettings, at
   initialisation and for OnSettingsChanged): the first n bytes are zeroed; when n < 2
   nothing more is written; otherwise Size becomes min(n, 18) and each later field is
   written only when n reaches the field's end (6, 7, 8, 12, 14, 18). A plug-in built
   against a later, longer record therefore reads zeros, never garbage, from an older
   program, and an older plug-in is never written past its Size. */
#pragma pack(push, 1)
typedef struct QlPluginSettings {
  uint16_t Size;
  uint32_t LookupDelay;
  uint8_t DoubleClick;
  uint8_t WantLookups;
  uint32_t MainHwnd;
  uint16_t Hotkey;
  uint32_t CopyDataWin;
} QlPluginSettings;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(QlPluginSettings) == QL_PLUGIN_SETTINGS_SIZE, "settings record is 18 bytes");
#else
_Static_assert(sizeof(QlPluginSettings) == QL_PLUGIN_SETTINGS_SIZE, "settings record is 18 bytes");
#endif

/* ---- Plain types ---------------------------------------------------------------------- */

typedef uint64_t QlWindow;

/* A language filter handed out by GetLanguageRef; 0 means none (every language). Only the
   server that handed it out understands it. */
typedef uint64_t QlLanguageRef;

/* The plug-in's identifier (a GUID's 16 bytes in the order the plug-in chooses). */
typedef struct QlPluginId {
  uint8_t Bytes[16];
} QlPluginId;

/* Size of the description buffer passed to qlPluginInitialize. */
#define QL_PLUGIN_DESCRIPTION_SIZE 260

/* ---- Named events --------------------------------------------------------------------- */

/* Events the program forwards to plug-ins (the desktop's counterpart of registered window
   messages) are 32-bit numbers derived from a name by a fixed rule, so the program, a
   plug-in and any other process agree on them without asking each other: the 32-bit
   FNV-1a hash of the name's UTF-8 bytes with the top bit set. Numbers below 0x80000000
   never come from a name. A plug-in registers the number with RegisterPluginMessage and
   then receives OnPluginMessage whenever the program dispatches that event (for instance
   when a command the user bound to a key in the desktop's shortcut settings reaches the
   running program). Of the plug-ins that registered a number, the first in load order
   with OnPluginMessage set receives it, and no other. Names are best made unique with a
   prefix ("org.example.capture.lookup"). */
static inline uint32_t qlPluginEventNumber(const char* Name, size_t Length) {
  uint32_t Hash = 2166136261u;
  for (size_t I = 0; I < Length; ++I) {
    Hash ^= (uint8_t)Name[I];
    Hash *= 16777619u;
  }
  return Hash | 0x80000000u;
}

/* ---- The server ----------------------------------------------------------------------- */

#define QL_PLUGIN_SERVER_VERSION 1

typedef struct QlPluginServer QlPluginServer;

/* Operations, in slot order. Each takes the server it was read from as first argument. */
typedef struct QlPluginServerTable {
  uint32_t TableSize; /* bytes of this table as the program built it */
  uint32_t Version;   /* QL_PLUGIN_SERVER_VERSION of the program */

  /* 0: a language filter chosen from a text sample, its declared language (an HTML
     "lang" value or similar) and the address it came from; any of them may be empty.
     Answers 0 when none could be made. Release it with ReleaseLanguageRef; the server
     releases what is left when it quits. */
  QlLanguageRef (*GetLanguageRef)(QlPluginServer* Server, const char* Text, size_t TextLength,
                                  const char* MetaLang, size_t MetaLangLength, const char* Url,
                                  size_t UrlLength);
  /* 1: looks Word up; Context is the text around it (its sentence, or empty) and StartPos
     the byte offset in Context where the word starts (0 when there is no context). The
     results appear in the viewer near (MouseX, MouseY), screen coordinates, or centred at
     the top when both are -1. FocusWin is the window the word was captured in, or 0.
     Answers the lookup's id: -1 when the program refused (busy, asleep), 0 when nothing was
     found. */
  int32_t (*Lookup)(QlPluginServer* Server, QlLanguageRef LanguageRef, const char* Word,
                    size_t WordLength, int32_t StartPos, const char* Context, size_t ContextLength,
                    int32_t MouseX, int32_t MouseY, QlWindow FocusWin);
  /* 2: releases a filter from GetLanguageRef; unknown values are ignored. */
  void (*ReleaseLanguageRef)(QlPluginServer* Server, QlLanguageRef LanguageRef);
  /* 3: fills Settings by the filling rule for its Size; answers the Size written (0 when
     Size was below 2). */
  int32_t (*GetSettings)(QlPluginServer* Server, QlPluginSettings* Settings);
  /* 4, 5: start and stop receiving the event Msg through OnPluginMessage. */
  void (*RegisterPluginMessage)(QlPluginServer* Server, uint32_t Msg);
  void (*UnregisterPluginMessage)(QlPluginServer* Server, uint32_t Msg);
  /* 6: a diagnostic message; the program may log it and otherwise ignores it. */
  void (*DebugMsg)(QlPluginServer* Server, const char* Msg, size_t MsgLength, int32_t Code);
  /* 7: whether a word captured in Win at (MouseX, MouseY) may be looked up: false for the
     program's own windows and for windows another plug-in registered as controlled. */
  int32_t (*CanLookupInWin)(QlPluginServer* Server, QlWindow Win, int32_t MouseX, int32_t MouseY);
  /* 8: the interface text for Ident (texts are not translated: the text is Ident itself).
     Writes at most TextSize bytes including a closing zero and answers the text's full
     length in bytes, as snprintf does; call with TextSize 0 to learn the length. */
  size_t (*GetGUIText)(QlPluginServer* Server, const char* Ident, size_t IdentLength, char* Text,
                       size_t TextSize);
  /* 9, 10: Win is (no longer) controlled by this plug-in: other plug-ins may not look up
     there. */
  void (*RegisterControlledWin)(QlPluginServer* Server, QlWindow Win);
  void (*UnRegisterControlledWin)(QlPluginServer* Server, QlWindow Win);
  /* 11: cancels the lookup LookupId; with CloseImmediately the viewer's results close. */
  void (*CancelLookup)(QlPluginServer* Server, int32_t LookupId, int32_t CloseImmediately);
  /* 12: reserved; answers 0 and does nothing. */
  int32_t (*Reserved12)(QlPluginServer* Server);
  /* 13: how many dictionaries know Word (arguments as for Lookup), without showing
     anything; with BreakOnHit the count stops at the first (answers 0 or 1). */
  int32_t (*QuickSearch)(QlPluginServer* Server, QlLanguageRef LanguageRef, const char* Word,
                         size_t WordLength, int32_t StartPos, const char* Context,
                         size_t ContextLength, int32_t BreakOnHit);
  /* 14: reserved; does nothing. */
  void (*Reserved14)(QlPluginServer* Server);

  /* The program's event loop, for plug-ins that wait for input of their own (an X
     connection, a D-Bus socket): the only operations that differ from the rest in their
     thread rule. */

  /* 15: runs Func(Data, Server) on the user-interface thread soon after. The one
     operation that may be called from any thread, up to the moment the plug-in's
     OnServerQuit handler returns (a plug-in with a thread of its own stops it there).
     Work still queued when the server quits is dropped, never run. Answers 1 when
     queued, 0 when the program has no event loop. */
  int32_t (*PostToMainThread)(QlPluginServer* Server,
                              void (*Func)(void* Data, QlPluginServer* Server), void* Data);
  /* 16: calls Func(Data, Server, Fd) on the user-interface thread whenever Fd is readable,
     until UnwatchDescriptor or the server's quit. The descriptor stays the plug-in's:
     unwatch it before closing it. Answers the watch's number (above 0), or 0 when the
     program has no event loop. */
  int32_t (*WatchDescriptor)(QlPluginServer* Server, int32_t Fd,
                             void (*Func)(void* Data, QlPluginServer* Server, int32_t Fd),
                             void* Data);
  /* 17: ends a watch; unknown numbers are ignored. May be called from Func itself. */
  void (*UnwatchDescriptor)(QlPluginServer* Server, int32_t WatchId);
} QlPluginServerTable;

/* Events. A plug-in sets the handlers (and their data) itself; a handler is called when its
   function pointer is not null, with the data stored beside it. */
typedef void (*QlServerQuitEvent)(void* Data, QlPluginServer* Sender);
/* Settings is a complete record (Size 18) valid during the call only. */
typedef void (*QlSettingsChangedEvent)(void* Data, QlPluginServer* Sender,
                                       const QlPluginSettings* Settings);
/* Msg is a number the plug-in registered; LParam, WParam and Time come with the event
   (Time in milliseconds of a monotonic clock), MouseX/MouseY is the pointer position when
   known, else -1. */
typedef void (*QlPluginMessageEvent)(void* Data, QlPluginServer* Sender, uint32_t Msg,
                                     int64_t LParam, int64_t WParam, uint32_t Time, int32_t MouseX,
                                     int32_t MouseY);
typedef void (*QlInvokeEvent)(void* Data, QlPluginServer* Sender, int32_t A, int32_t B);

/* The object a plug-in receives. After OnServerQuit has been called the server is gone:
   the plug-in must not touch it again. */
struct QlPluginServer {
  const QlPluginServerTable* Table;
  uint32_t ServerSize; /* bytes of this structure as the program built it */
  uint32_t Version;    /* QL_PLUGIN_SERVER_VERSION of the program */

  QlServerQuitEvent OnServerQuit;
  void* OnServerQuitData;
  QlSettingsChangedEvent OnSettingsChanged;
  void* OnSettingsChangedData;
  QlPluginMessageEvent OnPluginMessage;
  void* OnPluginMessageData;
  /* Never raised by the program today; reserved for later use. */
  QlInvokeEvent OnInvoke;
  void* OnInvokeData;
  /* The program's private fields follow; plug-ins never touch them. */
};

/* ---- Exports a plug-in provides (C linkage, default visibility) ----------------------- */

/* Required. Settings holds a complete record (Size 18). The plug-in sets *Flags and
   *PluginId and may write a description of at most DescriptionSize bytes (the program
   reads up to the first zero or DescriptionSize bytes). Answering 0 means "do not load
   me" (a desktop the plug-in cannot serve): the library is released, and the refusal is
   noted in the program's list of skipped plug-ins but never shown to the user. */
typedef int32_t (*QlPluginInitializeFunc)(const QlPluginSettings* Settings, int32_t* Flags,
                                          QlPluginId* PluginId, char* Description,
                                          int32_t DescriptionSize);
/* Required for in-process plug-ins: hands over the plug-in's server, valid until
   OnServerQuit. */
typedef void (*QlPluginSetPluginServerFunc)(QlPluginServer* Server);
/* Optional; called at shut-down only for libraries with QL_PLUGIN_KEEP_LOADED, after
   OnServerQuit and just before the library is released. */
typedef void (*QlPluginFinalizeFunc)(void);

/* Declarations a plug-in's definitions must match (the program itself never links them). */
QL_PLUGIN_EXPORT int32_t qlPluginInitialize(const QlPluginSettings* Settings, int32_t* Flags,
                                            QlPluginId* PluginId, char* Description,
                                            int32_t DescriptionSize);
QL_PLUGIN_EXPORT void qlPluginSetPluginServer(QlPluginServer* Server);
QL_PLUGIN_EXPORT void qlPluginFinalize(void);

#define QL_PLUGIN_INITIALIZE_NAME "qlPluginInitialize"
#define QL_PLUGIN_SET_PLUGIN_SERVER_NAME "qlPluginSetPluginServer"
#define QL_PLUGIN_FINALIZE_NAME "qlPluginFinalize"

#ifdef __cplusplus
}
#endif

#endif /* QUILLON_PLUGIN_H */
