#pragma once
// An HTTPS server on 127.0.0.1 run by the test: it records each request and
// answers with what the test gave it.

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quelvo::testnet {

struct Request {
  std::string line;     // "POST /path HTTP/1.1"
  std::string headers;  // the header lines as sent
  std::string body;
  std::string header(const std::string& name) const;  // value of a header, "" when absent
};

// A key and self-signed certificate for a DNS name, made with openssl.
void makeServerCert(const std::filesystem::path& stem, const std::string& dnsName);

class LoopbackHttps {
 public:
  // Serves with <stem>.pem and <stem>.key on a free port.
  explicit LoopbackHttps(const std::filesystem::path& stem);
  ~LoopbackHttps();

  int port() const { return port_; }
  // The answer to every later request: a status and a body, or raw bytes
  // written as they are instead of an HTTP response.
  void respond(int status, const std::string& body);
  void respondRaw(const std::string& bytes);
  std::vector<Request> requests();

 private:
  void serve();
  void handle(int fd);

  void* ctx_ = nullptr;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::vector<Request> requests_;
  std::string response_;
  std::thread thread_;
};

}  // namespace quelvo::testnet
