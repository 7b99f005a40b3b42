#include "tests/net/loopback_https.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

namespace quelvo::testnet {

std::string Request::header(const std::string& name) const {
  std::string lowerName;
  for (char c : name) lowerName += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t from = 0;
  while (from < headers.size()) {
    size_t end = headers.find("\r\n", from);
    if (end == std::string::npos) end = headers.size();
    const std::string h = headers.substr(from, end - from);
    const size_t colon = h.find(':');
    if (colon != std::string::npos) {
      std::string n;
      for (char c : h.substr(0, colon)) n += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (n == lowerName) {
        size_t v = h.find_first_not_of(' ', colon + 1);
        return v == std::string::npos ? std::string() : h.substr(v);
      }
    }
    from = end + 2;
  }
  return {};
}

void makeServerCert(const std::filesystem::path& stem, const std::string& dnsName) {
  const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=" + dnsName +
                          "' -addext 'subjectAltName=DNS:" + dnsName + "' -keyout '" + stem.string() +
                          ".key' -out '" + stem.string() + ".pem' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("openssl req failed");
}

LoopbackHttps::LoopbackHttps(const std::filesystem::path& stem) {
  // A client that hangs up must not end the test.
  std::signal(SIGPIPE, SIG_IGN);
  SSL_CTX* c = SSL_CTX_new(TLS_server_method());
  if (!c || SSL_CTX_use_certificate_file(c, (stem.string() + ".pem").c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(c, (stem.string() + ".key").c_str(), SSL_FILETYPE_PEM) != 1)
    throw std::runtime_error("server certificate not usable");
  ctx_ = c;
  listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 16) != 0)
    throw std::runtime_error("cannot listen on 127.0.0.1");
  socklen_t len = sizeof a;
  ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  respond(200, "");
  thread_ = std::thread([this] { serve(); });
}

LoopbackHttps::~LoopbackHttps() {
  stop_ = true;
  thread_.join();
  ::close(listen_);
  SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

void LoopbackHttps::respond(int status, const std::string& body) {
  std::string r = "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Error") +
                  "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
                  "\r\nConnection: close\r\n\r\n" + body;
  respondRaw(r);
}

void LoopbackHttps::respondRaw(const std::string& bytes) {
  std::lock_guard<std::mutex> g(mu_);
  response_ = bytes;
}

std::vector<Request> LoopbackHttps::requests() {
  std::lock_guard<std::mutex> g(mu_);
  return requests_;
}

void LoopbackHttps::serve() {
  while (!stop_) {
    pollfd p{listen_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept(listen_, nullptr, nullptr);
    if (fd < 0) continue;
    handle(fd);
    ::close(fd);
  }
}

void LoopbackHttps::handle(int fd) {
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
  SSL_set_fd(ssl, fd);
  if (SSL_accept(ssl) != 1) {  // a client that refused our certificate
    SSL_free(ssl);
    return;
  }
  std::string in;
  char buf[16384];
  size_t headEnd = std::string::npos, need = 0;
  for (;;) {
    if (headEnd == std::string::npos) {
      headEnd = in.find("\r\n\r\n");
      if (headEnd != std::string::npos) {
        Request probe;
        probe.headers = in.substr(0, headEnd);
        const std::string cl = probe.header("Content-Length");
        need = headEnd + 4 + (cl.empty() ? 0 : std::stoul(cl));
      }
    }
    if (headEnd != std::string::npos && in.size() >= need) break;
    const int n = SSL_read(ssl, buf, sizeof buf);
    if (n <= 0) break;
    in.append(buf, static_cast<size_t>(n));
  }
  if (headEnd != std::string::npos) {
    Request r;
    const size_t lineEnd = in.find("\r\n");
    r.line = in.substr(0, lineEnd);
    r.headers = in.substr(lineEnd + 2, headEnd - lineEnd - 2);
    r.body = in.substr(headEnd + 4, need - headEnd - 4);
    std::string out;
    {
      std::lock_guard<std::mutex> g(mu_);
      requests_.push_back(r);
      out = response_;
    }
    SSL_write(ssl, out.data(), static_cast<int>(out.size()));
  }
  SSL_shutdown(ssl);
  SSL_free(ssl);
}

}  // namespace quelvo::testnet
