#pragma once
// The program's one HTTP client for template downloads. A publication decides the
// address, so a download is bounded: only http and https (redirects included, so a
// redirect to file: or any other scheme fails), a connect and a total time-out, a cap
// on the body, and a limited number of redirects. A failed address is remembered
// until ForgetFailures (the host calls it when a new lookup starts), so the pages of
// one lookup do not wait for the same dead server again.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <set>
#include <string>

namespace quillon {

struct TDownloadResult {
  bool Ok = false;
  // The body on success (bytes as the server sent them).
  std::string Body;
  // The charset of the response's content type ("utf-8"), lower case; empty when none.
  std::string Charset;
  // The status line's reason or what went wrong, for messages.
  std::string Status;
};

struct TDownloadLimits {
  std::chrono::milliseconds ConnectTimeout{5000};
  std::chrono::milliseconds TotalTimeout{15000};
  std::size_t MaxBytes = std::size_t{2} * 1024 * 1024;
  long MaxRedirects = 5;
};

class TTemplateDownloader {
 public:
  virtual ~TTemplateDownloader() = default;

  // GETs Url; success is a status from 200 to 299. A Url that failed before (since
  // the last ForgetFailures) fails at once with the status "failed earlier in this
  // lookup". Never raises for a network failure. Thread-safe.
  TDownloadResult Download(const std::string& Url);
  void ForgetFailures();

 protected:
  virtual TDownloadResult Fetch(const std::string& Url) = 0;

 private:
  std::mutex FLock;
  std::set<std::string> FFailed;
};

// Downloads through libcurl with the user agent
// "Mozilla/4.0 (compatible; MSIE 5.0; Windows 98)". Library (libcurl's file name) is
// loaded on the first fetch, so a process that never downloads never loads it. When it
// cannot be loaded, or lacks a function, every fetch fails with the status
// "error 22601: ..." (22602 for a missing function) naming the library and the reason.
class TCurlDownloader final : public TTemplateDownloader {
 public:
  static constexpr const char* DefaultLibrary = "libcurl.so.4";
  explicit TCurlDownloader(TDownloadLimits Limits = {}, std::string Library = DefaultLibrary);
  const TDownloadLimits& Limits() const { return FLimits; }

 protected:
  TDownloadResult Fetch(const std::string& Url) override;

 private:
  TDownloadLimits FLimits;
  std::string FLibrary;
};

}  // namespace quillon
