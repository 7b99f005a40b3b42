#pragma once
// A web server on 127.0.0.1 run by a test: it records each request and
// answers with what the test gave it, over plain HTTP or TLS.

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quelvo::loopback {

struct Reply {
  int status = 200;
  std::string body;
  std::string raw;     // when set, sent as it stands instead of an HTTP answer
};

struct Received {
  std::string method, target, version;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

class LoopbackServer {
 public:
  // TLS with the certificate and key files when both are given.
  explicit LoopbackServer(Reply reply, const std::string& certFile = "", const std::string& keyFile = "");
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  std::string hostPort() const { return "127.0.0.1:" + std::to_string(port_); }
  std::vector<Received> received() const;

  // A port on which nothing listens (it was free a moment ago).
  static int closedPort();

 private:
  void serve();
  void handle(int fd);

  Reply reply_;
  void* tls_ = nullptr;  // SSL_CTX
  int listen_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  mutable std::mutex mu_;
  std::vector<Received> received_;
  std::thread thread_;
};

}  // namespace quelvo::loopback
