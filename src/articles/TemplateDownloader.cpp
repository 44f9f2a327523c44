#include "articles/TemplateDownloader.h"

#include <curl/curl.h>

#include <memory>

#include "platform/Text.h"

namespace quillon {

namespace {

struct TTransfer {
  std::string Body;
  std::size_t MaxBytes = 0;
  bool TooLarge = false;
};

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

void GlobalInit() {
  static const bool Done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  (void)Done;
}

}  // namespace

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

TCurlDownloader::TCurlDownloader(TDownloadLimits Limits) : FLimits(Limits) {}

TDownloadResult TCurlDownloader::Fetch(const std::string& Url) {
  // On the first download, not at start-up: the TLS libraries' set-up is a good part of
  // a lookup process's start, and most pages download nothing.
  GlobalInit();
  TDownloadResult Result;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> Curl(curl_easy_init(), curl_easy_cleanup);
  if (!Curl) {
    Result.Status = "no HTTP client";
    return Result;
  }
  TTransfer Transfer;
  Transfer.MaxBytes = FLimits.MaxBytes;
  char Error[CURL_ERROR_SIZE] = {};
  CURL* C = Curl.get();
  curl_easy_setopt(C, CURLOPT_URL, Url.c_str());
  curl_easy_setopt(C, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(C, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(C, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(C, CURLOPT_MAXREDIRS, FLimits.MaxRedirects);
  curl_easy_setopt(C, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(FLimits.ConnectTimeout.count()));
  curl_easy_setopt(C, CURLOPT_TIMEOUT_MS, static_cast<long>(FLimits.TotalTimeout.count()));
  curl_easy_setopt(C, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(FLimits.MaxBytes));
  curl_easy_setopt(C, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(C, CURLOPT_USERAGENT, "Mozilla/4.0 (compatible; MSIE 5.0; Windows 98)");
  curl_easy_setopt(C, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(C, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(C, CURLOPT_WRITEDATA, &Transfer);
  curl_easy_setopt(C, CURLOPT_ERRORBUFFER, Error);

  const CURLcode Code = curl_easy_perform(C);
  if (Code != CURLE_OK) {
    if (Transfer.TooLarge || Code == CURLE_FILESIZE_EXCEEDED)
      Result.Status = "response larger than " + std::to_string(FLimits.MaxBytes) + " bytes";
    else
      Result.Status = Error[0] != '\0' ? std::string(Error) : curl_easy_strerror(Code);
    return Result;
  }
  long Status = 0;
  curl_easy_getinfo(C, CURLINFO_RESPONSE_CODE, &Status);
  char* ContentType = nullptr;
  curl_easy_getinfo(C, CURLINFO_CONTENT_TYPE, &ContentType);
  Result.Charset = CharsetOf(ContentType);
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
