#include "platform/net/dgiws.h"

#include <curl/curl.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/base/codepage.h"

namespace quelvo::net {
namespace {

// Responses larger than this are not service answers.
constexpr size_t kMaxResponse = 64u << 20;

struct Sink {
  std::string data;
  bool tooLarge = false;
};

size_t collect(char* p, size_t size, size_t n, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t len = size * n;
  if (sink->data.size() + len > kMaxResponse) {
    sink->tooLarge = true;
    return 0;
  }
  sink->data.append(p, len);
  return len;
}

bool globalInit() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ok;
}

}  // namespace

std::unique_ptr<Dgiws5> Dgiws5::make(const WsOptions& options, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return std::unique_ptr<Dgiws5>();
  };
  if (!globalInit()) return fail("libcurl could not be initialised");
  if (!options.caFile.empty()) {
    std::ifstream in(options.caFile);
    if (!in) return fail("CA file cannot be read: " + options.caFile);
  }
  CURL* h = curl_easy_init();
  if (!h) return fail("libcurl could not make a handle");
  return std::unique_ptr<Dgiws5>(new Dgiws5(options, h));
}

Dgiws5::Dgiws5(const WsOptions& options, void* handle) : wsurl(options.defaultUrl), options_(options), curl_(handle) {}

Dgiws5::~Dgiws5() { curl_easy_cleanup(static_cast<CURL*>(curl_)); }

std::string Dgiws5::wireText(std::string_view envelope) {
  return text::isUtf8(envelope) ? std::string(envelope) : text::decodeCp1252(envelope);
}

std::string Dgiws5::callws(const std::string& soapAction, const std::string& /*senderRut*/,
                           const std::string& envelope) {
  CURL* h = static_cast<CURL*>(curl_);
  curl_easy_reset(h);
  error_.clear();
  status_ = 0;
  if (wsurl.empty()) {
    error_ = "no endpoint address";
    return {};
  }

  // The program's text may come in its code page; the envelope says UTF-8.
  const std::string body = wireText(envelope);
  char errbuf[CURL_ERROR_SIZE] = {0};
  Sink sink;
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Content-Type: text/xml; charset=utf-8");
  headers = curl_slist_append(headers, ("SOAPAction: \"" + soapAction + "\"").c_str());
  headers = curl_slist_append(headers, "Expect:");
  curl_slist* connectTo = nullptr;
  for (const auto& c : options_.connectTo) connectTo = curl_slist_append(connectTo, c.c_str());

  curl_easy_setopt(h, CURLOPT_URL, wsurl.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https,http");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options_.caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, options_.caFile.c_str());
  if (connectTo) curl_easy_setopt(h, CURLOPT_CONNECT_TO, connectTo);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, options_.connectTimeoutSeconds);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, options_.timeoutSeconds);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);

  const CURLcode rc = curl_easy_perform(h);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status_);
  curl_slist_free_all(headers);
  curl_slist_free_all(connectTo);
  // The handle outlives the call; it must not keep pointers into this frame.
  curl_easy_reset(h);

  if (rc != CURLE_OK) {
    error_ =
        wsurl + ": " +
        (sink.tooLarge ? std::string("response too large") : std::string(errbuf[0] ? errbuf : curl_easy_strerror(rc)));
    return {};
  }
  if (status_ != 200) {
    error_ = wsurl + ": HTTP " + std::to_string(status_);
    return {};
  }
  return std::move(sink.data);
}

}  // namespace quelvo::net
