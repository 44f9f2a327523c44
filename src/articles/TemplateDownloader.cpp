/*
 * Downloads text over HTTP or HTTPS through libcurl, loaded at run time.
 * TTemplateDownloader::Download calls Fetch and remembers each failed URL in FFailed under FLock
 * until ForgetFailures clears it. TCurlDownloader::Fetch takes a function table from CurlApi,
 * which caches one table per library name behind a static mutex. Fetch then configures one easy
 * handle with the limits and gathers the body through WriteBody into a TTransfer with a byte cap.
 * Failures, including a library that cannot be loaded, come back as a Status text with Ok false
 * rather than as exceptions.
 */
#include "articles/TemplateDownloader.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>

#include "platform/Exceptions.h"
#include "platform/Text.h"

namespace quillon {

namespace {

struct TTransfer {
  std::string Body;
  std::size_t MaxBytes = 0;
  bool TooLarge = false;
};

// libcurl calls this for each received chunk; returning anything other than Bytes aborts the
// transfer. With MaxBytes 1000, 900 bytes held and a 200-byte chunk, 1100 > 1000 aborts without
// appending.
std::size_t WriteBody(char* Data, std::size_t Size, std::size_t Count, void* User) {
  auto& Transfer = *static_cast<TTransfer*>(User);
  const std::size_t Bytes = Size * Count;
  if (Transfer.Body.size() + Bytes > Transfer.MaxBytes) {
    Transfer.TooLarge = true;
    return 0;  // ends the transfer with CURLE_WRITE_ERROR
  }
  Transfer.Body.append(Data, Bytes);
  return Bytes;
}

// 'text/html; Charset="UTF-8"' is lower-cased, the text after "charset=" is taken, its opening
// quote is dropped and it is cut at the closing quote, giving "utf-8". Without a charset the
// result is empty.
std::string CharsetOf(const char* ContentType) {
  if (ContentType == nullptr) return {};
  const std::string Type = AsciiLower(std::string_view(ContentType));
  const std::size_t At = Type.find("charset=");
  if (At == std::string::npos) return {};
  std::string Charset = Type.substr(At + 8);
  if (!Charset.empty() && Charset.front() == '"') Charset.erase(0, 1);
  const std::size_t End = Charset.find_first_of("\"; ");
  if (End != std::string::npos) Charset.erase(End);
  return Charset;
}

// The libcurl functions a fetch uses, resolved from the library at run time.
struct TCurlApi {
  CURLcode (*GlobalInit)(long);
  CURL* (*EasyInit)();
  void (*EasyCleanup)(CURL*);
  CURLcode (*EasySetopt)(CURL*, CURLoption, ...);
  CURLcode (*EasyPerform)(CURL*);
  CURLcode (*EasyGetinfo)(CURL*, CURLINFO, ...);
  const char* (*EasyStrerror)(CURLcode);
};

// A missing symbol raises PluginInvalid naming the library and the symbol.
template <class F>
void Resolve(void* Handle, const std::string& Library, const char* Name, F& Function) {
  void* Symbol = dlsym(Handle, Name);
  if (Symbol == nullptr)
    Raise<EqlPluginException>(ErrorCode::PluginInvalid, "TCurlDownloader.Fetch",
                              FormatErrorText(ErrorCode::PluginInvalid, Library + ": " + Name),
                              Library);
  Function = reinterpret_cast<F>(Symbol);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
}

// Loaded on the first download, not at start-up: libcurl and the TLS and protocol
// libraries behind it are a good part of a lookup process's start, and a lookup in local
// publications downloads nothing. A library once loaded stays for the process.
const TCurlApi& CurlApi(const std::string& Library) {
  // The map's entries never move, so the returned reference stays valid after other libraries are
  // added.
  static std::mutex Lock;
  static std::map<std::string, TCurlApi> Loaded;
  const std::lock_guard Guard(Lock);
  if (const auto At = Loaded.find(Library); At != Loaded.end()) return At->second;
  // RTLD_NOW resolves all of the library's symbols here, so a missing dependency fails at load
  // time. RTLD_LOCAL keeps its symbols out of the process's global namespace.
  void* Handle = dlopen(Library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (Handle == nullptr) {
    const char* Reason = dlerror();
    Raise<EqlPluginException>(
        ErrorCode::PluginLoad, "TCurlDownloader.Fetch",
        FormatErrorText(ErrorCode::PluginLoad,
                        Library + ": " + (Reason != nullptr ? Reason : "cannot be loaded")),
        Library);
  }
  TCurlApi Api{};
  Resolve(Handle, Library, "curl_global_init", Api.GlobalInit);
  Resolve(Handle, Library, "curl_easy_init", Api.EasyInit);
  Resolve(Handle, Library, "curl_easy_cleanup", Api.EasyCleanup);
  Resolve(Handle, Library, "curl_easy_setopt", Api.EasySetopt);
  Resolve(Handle, Library, "curl_easy_perform", Api.EasyPerform);
  Resolve(Handle, Library, "curl_easy_getinfo", Api.EasyGetinfo);
  Resolve(Handle, Library, "curl_easy_strerror", Api.EasyStrerror);
  // curl_global_init is not thread-safe; it runs once, under the lock.
  if (Api.GlobalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
    Raise<EqlPluginException>(
        ErrorCode::PluginLoad, "TCurlDownloader.Fetch",
        FormatErrorText(ErrorCode::PluginLoad, Library + ": global set-up failed"), Library);
  // A library is cached only when every symbol resolved and the global setup succeeded; after any
  // failure the next call tries again.
  return Loaded.emplace(Library, Api).first->second;
}

}  // namespace

// The lock is not held during Fetch, so two threads can fetch the same URL at once. A URL that
// failed is refused without any network access until ForgetFailures.
TDownloadResult TTemplateDownloader::Download(const std::string& Url) {
  {
    const std::lock_guard Guard(FLock);
    if (FFailed.contains(Url)) return {false, {}, {}, "failed earlier in this lookup"};
  }
  TDownloadResult Result = Fetch(Url);
  if (!Result.Ok) {
    const std::lock_guard Guard(FLock);
    FFailed.insert(Url);
  }
  return Result;
}

void TTemplateDownloader::ForgetFailures() {
  const std::lock_guard Guard(FLock);
  FFailed.clear();
}

TCurlDownloader::TCurlDownloader(TDownloadLimits Limits, std::string Library)
    : FLimits(Limits), FLibrary(std::move(Library)) {}

TDownloadResult TCurlDownloader::Fetch(const std::string& Url) {
  TDownloadResult Result;
  const TCurlApi* Api = nullptr;
  try {
    Api = &CurlApi(FLibrary);
  } catch (const EQuillonException& E) {
    Result.Status = "error " + std::to_string(E.Code()) + ": " + E.Message();
    return Result;
  }
  // The handle is cleaned up on every return path below.
  std::unique_ptr<CURL, void (*)(CURL*)> Curl(Api->EasyInit(), Api->EasyCleanup);
  if (!Curl) {
    Result.Status = "no HTTP client";
    return Result;
  }
  TTransfer Transfer;
  Transfer.MaxBytes = FLimits.MaxBytes;
  // Zeroed so that an empty buffer after a failure means libcurl left no detail, and EasyStrerror
  // is used instead.
  char Error[CURL_ERROR_SIZE] = {};
  CURL* C = Curl.get();
  Api->EasySetopt(C, CURLOPT_URL, Url.c_str());
  // Limiting redirects to HTTP and HTTPS too prevents a redirect from leading to another protocol.
  Api->EasySetopt(C, CURLOPT_PROTOCOLS_STR, "http,https");
  Api->EasySetopt(C, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  Api->EasySetopt(C, CURLOPT_FOLLOWLOCATION, 1L);
  Api->EasySetopt(C, CURLOPT_MAXREDIRS, FLimits.MaxRedirects);
  Api->EasySetopt(C, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(FLimits.ConnectTimeout.count()));
  Api->EasySetopt(C, CURLOPT_TIMEOUT_MS, static_cast<long>(FLimits.TotalTimeout.count()));
  Api->EasySetopt(C, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(FLimits.MaxBytes));
  // Keeps libcurl from using signals, such as for name-lookup timeouts, which a multithreaded
  // process cannot allow.
  Api->EasySetopt(C, CURLOPT_NOSIGNAL, 1L);
  Api->EasySetopt(C, CURLOPT_USERAGENT, "Mozilla/4.0 (compatible; MSIE 5.0; Windows 98)");
  // An empty string accepts every encoding libcurl supports and decodes it, so WriteBody counts
  // decoded bytes against MaxBytes.
  Api->EasySetopt(C, CURLOPT_ACCEPT_ENCODING, "");
  Api->EasySetopt(C, CURLOPT_WRITEFUNCTION, WriteBody);
  Api->EasySetopt(C, CURLOPT_WRITEDATA, &Transfer);
  Api->EasySetopt(C, CURLOPT_ERRORBUFFER, Error);

  const CURLcode Code = Api->EasyPerform(C);
  if (Code != CURLE_OK) {
    // TooLarge is checked first because the abort from WriteBody shows up as CURLE_WRITE_ERROR,
    // not as a size error.
    if (Transfer.TooLarge || Code == CURLE_FILESIZE_EXCEEDED)
      Result.Status = "response larger than " + std::to_string(FLimits.MaxBytes) + " bytes";
    else
      Result.Status = Error[0] != '\0' ? std::string(Error) : Api->EasyStrerror(Code);
    return Result;
  }
  long Status = 0;
  Api->EasyGetinfo(C, CURLINFO_RESPONSE_CODE, &Status);
  char* ContentType = nullptr;
  Api->EasyGetinfo(C, CURLINFO_CONTENT_TYPE, &ContentType);
  Result.Charset = CharsetOf(ContentType);
  // The charset is kept even for a non-2xx response, but the body is dropped.
  if (Status < 200 || Status > 299) {
    Result.Status = "HTTP status " + std::to_string(Status);
    return Result;
  }
  Result.Ok = true;
  Result.Status = "HTTP status " + std::to_string(Status);
  Result.Body = std::move(Transfer.Body);
  return Result;
}

}  // namespace quillon
