/*
 * Drives libgsf to write and read compound files, for comparison with the program's own code.
 * WriteWithGsf stacks a stdio sink, an MS-OLE outfile and child streams, with an optional storage
 * named Sub, and closes them from the inside out. ReadWithGsf walks the file's storages
 * recursively, gathering each stream it can read whole into a map keyed by slash-joined path. Both
 * first run a once-only setup that initialises libgsf and installs a GLib log handler that drops
 * every message.
 */
#include "GsfSupport.h"

#include <gsf/gsf.h>

#include <functional>
#include <mutex>

namespace quillon::test {
namespace {

void InitQuietGsf() {
  static std::once_flag Once;
  std::call_once(Once, [] {
    gsf_init();
    // libgsf describes each defect of a damaged file; the callers judge by the bytes.
    g_log_set_default_handler([](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
  });
}

bool PutStreams(GsfOutfile* Parent, const TStreams& Streams) {
  for (const auto& [Name, Bytes] : Streams) {
    GsfOutput* Child = gsf_outfile_new_child(Parent, Name.c_str(), FALSE);
    if (Child == nullptr) return false;
    // Short-circuit: a failed write skips the close, but the child is unreffed either way.
    const bool Written =
        gsf_output_write(Child, Bytes.size(), reinterpret_cast<const guint8*>(Bytes.data())) &&
        gsf_output_close(Child);
    g_object_unref(Child);
    if (!Written) return false;
  }
  return true;
}

}  // namespace

bool WriteWithGsf(const std::string& Path, unsigned SectorSize, const TStreams& Streams,
                  const TStreams& SubStreams) {
  InitQuietGsf();
  GsfOutput* Sink = gsf_output_stdio_new(Path.c_str(), nullptr);
  if (Sink == nullptr) return false;
  // The 64 is libgsf's small-block size; SectorSize sets the big sectors.
  GsfOutfile* Out = gsf_outfile_msole_new_full(Sink, SectorSize, 64);
  bool Written = Out != nullptr && PutStreams(Out, Streams);
  if (Written && !SubStreams.empty()) {
    GsfOutput* Sub = gsf_outfile_new_child(Out, "Sub", TRUE);
    Written = Sub != nullptr && PutStreams(GSF_OUTFILE(Sub), SubStreams) && gsf_output_close(Sub);
    if (Sub != nullptr) g_object_unref(Sub);
  }
  if (Out != nullptr) {
    // The close comes first in the && so it runs even after an earlier failure, and its result
    // still counts.
    Written = gsf_output_close(GSF_OUTPUT(Out)) && Written;
    g_object_unref(Out);
  }
  g_object_unref(Sink);
  return Written;
}

TStreams ReadWithGsf(const std::string& Path) {
  InitQuietGsf();
  TStreams Result;
  GsfInput* Source = gsf_input_stdio_new(Path.c_str(), nullptr);
  if (Source == nullptr) return Result;
  GsfInfile* In = gsf_infile_msole_new(Source, nullptr);
  const std::function<void(GsfInfile*, const std::string&, int)> Walk =
      [&](GsfInfile* Dir, const std::string& At, int Depth) {
        // Depth counts the storages entered: the root is 0, and a storage reached at depth 4 is
        // entered but none of its children are visited.
        for (int I = 0; Depth < 4 && I < gsf_infile_num_children(Dir); ++I) {
          const char* Name = gsf_infile_name_by_index(Dir, I);
          GsfInput* Child = gsf_infile_child_by_index(Dir, I);
          if (Child == nullptr || Name == nullptr) {
            if (Child != nullptr) g_object_unref(Child);
            continue;
          }
          // libgsf gives -1 children for a plain stream, so a count of 0 or more marks a storage.
          if (gsf_infile_num_children(GSF_INFILE(Child)) >= 0) {
            Walk(GSF_INFILE(Child), At + Name + "/", Depth + 1);
          } else {
            // Empty streams are kept without a read; any other stream is kept only when the whole
            // read succeeds.
            std::string Bytes(static_cast<std::size_t>(gsf_input_size(Child)), '\0');
            if (Bytes.empty() || gsf_input_read(Child, Bytes.size(),
                                                reinterpret_cast<guint8*>(Bytes.data())) != nullptr)
              Result[At + Name] = std::move(Bytes);
          }
          g_object_unref(Child);
        }
      };
  if (In != nullptr) {
    Walk(In, "", 0);
    g_object_unref(In);
  }
  g_object_unref(Source);
  return Result;
}

}  // namespace quillon::test
