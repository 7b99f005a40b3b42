#pragma once
// The web-service component that posts a SOAP 1.1 envelope to the tax
// authority's services and hands back the response text. Made afresh for each
// request. TLS certificates and host names are always verified; a failure is
// an empty response with the reason in lastError().

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quelvo::net {

struct WsOptions {
  std::string defaultUrl;  // the component's own address
  std::string caFile;      // trusted CA certificates (PEM); empty: the system's store
  long connectTimeoutSeconds = 30;
  long timeoutSeconds = 120;  // the whole exchange
  // "HOST:PORT:CONNECT-HOST:CONNECT-PORT" entries, as curl's --connect-to:
  // the request keeps its address (and the name checked in the server's
  // certificate) but the connection goes elsewhere.
  std::vector<std::string> connectTo;
};

class Dgiws5 {
 public:
  // The component, or nullptr with *error set when it cannot be made (no
  // HTTP library, or a CA file that cannot be read).
  static std::unique_ptr<Dgiws5> make(const WsOptions& options, std::string* error);
  ~Dgiws5();
  Dgiws5(const Dgiws5&) = delete;
  Dgiws5& operator=(const Dgiws5&) = delete;

  std::string wsurl;  // the endpoint; starts as the component's own address

  // Posts envelope to wsurl with that SOAPAction, as UTF-8, the encoding
  // that the envelope declares and the request's Content-Type names. The
  // envelope is the program's text: wireText(envelope) is what goes. The
  // whole response body when the server answers 200; otherwise "" and
  // lastError() says why. The sender's tax number travels nowhere: the
  // services read it from the signed certificate.
  std::string callws(const std::string& soapAction, const std::string& senderRut, const std::string& envelope);

  // The bytes that callws posts for an envelope: a text that is valid UTF-8
  // as it is; any other taken as the Windows code page (Windows-1252, which
  // is Latin-1 from 0xA0 on) and converted to UTF-8, every byte one
  // character. Never fails.
  static std::string wireText(std::string_view envelope);

  const std::string& lastError() const { return error_; }
  long lastStatus() const { return status_; }

 private:
  explicit Dgiws5(const WsOptions& options, void* handle);
  WsOptions options_;
  void* curl_;
  std::string error_;
  long status_ = 0;
};

}  // namespace quelvo::net
