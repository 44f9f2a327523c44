/* A plug-in for the host's tests. Built in several forms (CMakeLists.txt beside it):
   PROBE_NAME names it, PROBE_FLAGS are the flags it answers, and PROBE_NO_INIT,
   PROBE_DECLINE, PROBE_NO_SET_SERVER and PROBE_LONG_DESCRIPTION make the faulty forms.
   Everything it sees goes, one line at a time, to qlTestPluginRecord, which the test
   program exports, or in the real program to the file QUILLON_PROBE_LOG names; the
   event "quillon.test.run" makes it call every server operation. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "quillon/plugin.h"

/* The format attribute lets GCC and Clang check each Record call's arguments against its printf
   format. */
static void Record(const char* Format, ...) __attribute__((format(printf, 1, 2)));

/* The sink is looked up on every call, so the same build logs to the test program when it exports
   qlTestPluginRecord and to the file otherwise. Each line starts with PROBE_NAME and a space, so
   several probe forms can share one log. */
static void Record(const char* Format, ...) {
  void (*Sink)(const char*);
  /* The form POSIX gives for reading a function's address from dlsym. */
  *(void**)(&Sink) = dlsym(RTLD_DEFAULT, "qlTestPluginRecord");
  char Line[512];
  int Used = snprintf(Line, sizeof Line, "%s ", PROBE_NAME);
  va_list Arguments;
  va_start(Arguments, Format);
  /* Text past the 512-byte buffer is cut off by vsnprintf, which still ends the line with a NUL. */
  vsnprintf(Line + Used, sizeof Line - (size_t)Used, Format, Arguments);
  va_end(Arguments);
  if (Sink != NULL) {
    Sink(Line);
    return;
  }
  /* In the real program: the file QUILLON_PROBE_LOG names, one line a record. */
  const char* Log = getenv("QUILLON_PROBE_LOG");
  /* Opening in append mode and closing after each line leaves every record in the file even if the
     process stops right after. */
  FILE* Out = Log != NULL ? fopen(Log, "a") : NULL;
  if (Out == NULL) return;
  fprintf(Out, "%s\n", Line);
  fclose(Out);
}

#ifndef PROBE_NO_SET_SERVER
/* Set by qlPluginSetPluginServer and cleared by OnQuit. Each handler logs whether its sender is
   this pointer, and RunSlots calls through it. */
static QlPluginServer* Server;
/* Distinct addresses handed back with each event. */
static char QuitData, SettingsData, MessageData, InvokeData, PostedData, ReadyData;
/* Both ends are made in RunSlots and closed in OnReady; -1 marks them as not yet opened. */
static int Pipe[2] = {-1, -1};
static int32_t WatchId;
#endif

#ifndef PROBE_NO_INIT
/* Logs every settings field it receives, then answers PROBE_FLAGS both as the flags and as every
   byte of the plug-in id. It returns 1 to accept, or 0 in the PROBE_DECLINE form. */
QL_PLUGIN_EXPORT int32_t qlPluginInitialize(const QlPluginSettings* Settings, int32_t* Flags,
                                            QlPluginId* PluginId, char* Description,
                                            int32_t DescriptionSize) {
  Record("init size=%u delay=%u double=%u want=%u hotkey=%#x main=%u copydata=%u descsize=%d",
         Settings->Size, Settings->LookupDelay, Settings->DoubleClick, Settings->WantLookups,
         Settings->Hotkey, Settings->MainHwnd, Settings->CopyDataWin, DescriptionSize);
  *Flags = PROBE_FLAGS;
  memset(PluginId->Bytes, PROBE_FLAGS, sizeof PluginId->Bytes);
#ifdef PROBE_LONG_DESCRIPTION
  /* All DescriptionSize bytes become 'x', and no terminator is written. */
  memset(Description, 'x', (size_t)DescriptionSize);
#else
  /* snprintf cuts the text to DescriptionSize - 1 characters and terminates it. */
  snprintf(Description, (size_t)DescriptionSize, "%s", "Probe " PROBE_NAME);
#endif
#ifdef PROBE_DECLINE
  return 0;
#else
  return 1;
#endif
}
#endif

#ifndef PROBE_NO_SET_SERVER
static void OnPosted(void* Data, QlPluginServer* Sender) {
  Record("posted data=%d sender=%d", Data == &PostedData, Sender == Server);
}

static void OnQuit(void* Data, QlPluginServer* Sender) {
  /* Work posted now must be dropped: after this handler nothing of the plug-in runs. */
  int32_t Posted = Sender->Table->PostToMainThread(Sender, OnPosted, &PostedData);
  Record("quit data=%d sender=%d posted=%d", Data == &QuitData, Sender == Server, Posted);
  Server = NULL;
}

static void OnSettings(void* Data, QlPluginServer* Sender, const QlPluginSettings* Settings) {
  Record("settings data=%d sender=%d size=%u want=%u delay=%u", Data == &SettingsData,
         Sender == Server, Settings->Size, Settings->WantLookups, Settings->LookupDelay);
}

static void RunSlots(void);

/* The byte read is the "x" that RunSlots wrote into the pipe; a failed read is logged as '?'. The
   watch is dropped before either end of the pipe is closed. */
static void OnReady(void* Data, QlPluginServer* Sender, int32_t Fd) {
  char Byte = 0;
  ssize_t Got = read(Fd, &Byte, 1);
  Record("ready data=%d sender=%d fd=%d byte=%c", Data == &ReadyData, Sender == Server,
         Fd == Pipe[0], Got == 1 ? Byte : '?');
  Sender->Table->UnwatchDescriptor(Sender, WatchId);
  Record("slot17");
  close(Pipe[0]);
  close(Pipe[1]);
}

static void OnMessage(void* Data, QlPluginServer* Sender, uint32_t Msg, int64_t LParam,
                      int64_t WParam, uint32_t Time, int32_t MouseX, int32_t MouseY) {
  Record("message data=%d sender=%d msg=%#x l=%lld w=%lld time=%u at=%d,%d", Data == &MessageData,
         Sender == Server, Msg, (long long)LParam, (long long)WParam, Time, MouseX, MouseY);
  /* Only the test-run event, which qlPluginSetPluginServer registers, makes the probe call every
     server slot. */
  if (Msg == qlPluginEventNumber("quillon.test.run", 16)) RunSlots();
}

static void OnInvoke(void* Data, QlPluginServer* Sender, int32_t A, int32_t B) {
  Record("invoke data=%d sender=%d a=%d b=%d", Data == &InvokeData, Sender == Server, A, B);
}

/* Logs whether the table size equals this header's table and the server is at least this header's
   size. It then installs all four handlers, each with its own data address, and registers the
   test-run event so that it arrives through OnMessage. */
QL_PLUGIN_EXPORT void qlPluginSetPluginServer(QlPluginServer* S) {
  Server = S;
  Record("server table=%d version=%u size=%d", S->Table->TableSize == sizeof(QlPluginServerTable),
         S->Version, S->ServerSize >= sizeof(QlPluginServer));
  S->OnServerQuit = OnQuit;
  S->OnServerQuitData = &QuitData;
  S->OnSettingsChanged = OnSettings;
  S->OnSettingsChangedData = &SettingsData;
  S->OnPluginMessage = OnMessage;
  S->OnPluginMessageData = &MessageData;
  S->OnInvoke = OnInvoke;
  S->OnInvokeData = &InvokeData;
  S->Table->RegisterPluginMessage(S, qlPluginEventNumber("quillon.test.run", 16));
}

QL_PLUGIN_EXPORT void qlPluginFinalize(void) { Record("finalize"); }

/* Calls the table's slots in slot order and logs "slotN" after each, so the log shows how far the
   run got and what each call answered. */
static void RunSlots(void) {
  const QlPluginServerTable* T = Server->Table;
  QlLanguageRef Ref = T->GetLanguageRef(Server, "the house", 9, "en", 2, "http://example.org/", 19);
  Record("slot0 ref=%d", Ref != 0);
  Record("slot1 id=%d", T->Lookup(Server, Ref, "houses", 6, 4, "The houses stand", 16, 10, 20, 77));
  T->ReleaseLanguageRef(Server, Ref);
  Record("slot2");
  /* A 12-byte buffer whose Size field claims 10, with every other byte 0xEE. The logged bytes show
     how much the host writes for a caller that declares a short record. */
  unsigned char Bytes[12];
  memset(Bytes, 0xEE, sizeof Bytes);
  Bytes[0] = 10;
  Bytes[1] = 0;
  int32_t Size = T->GetSettings(Server, (QlPluginSettings*)Bytes);
  Record("slot3 answer=%d bytes=%02x%02x %02x%02x%02x%02x %02x %02x %02x%02x %02x%02x", Size,
         Bytes[0], Bytes[1], Bytes[2], Bytes[3], Bytes[4], Bytes[5], Bytes[6], Bytes[7], Bytes[8],
         Bytes[9], Bytes[10], Bytes[11]);
  /* Registers two event numbers and drops the second, so only 0x80000001 should stay registered. */
  T->RegisterPluginMessage(Server, 0x80000001u);
  T->RegisterPluginMessage(Server, 0x80000002u);
  T->UnregisterPluginMessage(Server, 0x80000002u);
  Record("slot4-5");
  T->DebugMsg(Server, "hello", 5, 3);
  Record("slot6");
  int32_t Own = T->CanLookupInWin(Server, 1001, 1, 2);
  int32_t Other = T->CanLookupInWin(Server, 2001, 1, 2);
  Record("slot7 own=%d other=%d", Own, Other);
  /* A four-byte buffer for the five-byte "Hello" shows what GetGUIText writes and returns when the
     text does not fit. */
  char Text[4];
  size_t Length = T->GetGUIText(Server, "Hello", 5, Text, sizeof Text);
  Record("slot8 length=%zu text=%s", Length, Text);
  T->RegisterControlledWin(Server, 99);
  T->RegisterControlledWin(Server, 98);
  T->UnRegisterControlledWin(Server, 98);
  Record("slot9-10");
  T->CancelLookup(Server, 7, 1);
  Record("slot11");
  Record("slot12 answer=%d", T->Reserved12(Server));
  /* The two searches differ only in their last argument. */
  int32_t Count = T->QuickSearch(Server, 0, "house", 5, 0, "", 0, 0);
  int32_t Any = T->QuickSearch(Server, 0, "house", 5, 0, "", 0, 1);
  Record("slot13 count=%d any=%d", Count, Any);
  T->Reserved14(Server);
  Record("slot14");
  /* Unlike the post in OnQuit, this one happens while the server is live. */
  Record("slot15 answer=%d", T->PostToMainThread(Server, OnPosted, &PostedData));
  /* Writing one byte first makes the read end readable at once, so OnReady runs when the host's
     loop checks the watch. If pipe or write fails, slot 16 is never logged. */
  if (pipe(Pipe) == 0 && write(Pipe[1], "x", 1) == 1) {
    WatchId = T->WatchDescriptor(Server, Pipe[0], OnReady, &ReadyData);
    Record("slot16 watch=%d", WatchId > 0);
  }
}
#endif
