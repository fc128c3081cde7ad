#include "loopback_server.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tova::ai::testing {

namespace {

constexpr int kSliceMs = 10;

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

bool send_all(int fd, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

int make_listener(int* port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    throw std::runtime_error("bind failed");
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  *port = ntohs(addr.sin_port);
  return fd;
}

}  // namespace

LoopbackServer::LoopbackServer(Responder responder) : responder_(std::move(responder)) {
  listen_fd_ = make_listener(&port_);
  if (::listen(listen_fd_, 16) != 0) {
    ::close(listen_fd_);
    throw std::runtime_error("listen failed");
  }
  acceptor_ = std::thread([this] { accept_loop(); });
}

LoopbackServer::~LoopbackServer() {
  stopping_ = true;
  changed_.notify_all();
  acceptor_.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  for (auto& w : workers)
    w.join();
  ::close(listen_fd_);
}

void LoopbackServer::accept_loop() {
  while (!stopping_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, kSliceMs) <= 0) continue;
    int fd = ::accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) continue;
    int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    std::lock_guard lock(mutex_);
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

void LoopbackServer::serve(int fd) {
  std::string data;
  std::size_t head_end = std::string::npos;
  std::size_t body_length = 0;
  ReceivedRequest req;
  char buffer[8192];
  // Read the head, then as much body as Content-Length says.
  while (!stopping_) {
    if (head_end == std::string::npos) {
      head_end = data.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        std::istringstream lines(data.substr(0, head_end));
        std::string line;
        std::getline(lines, line);
        std::istringstream request_line(line);
        request_line >> req.method >> req.target;
        while (std::getline(lines, line)) {
          if (!line.empty() && line.back() == '\r') line.pop_back();
          const auto colon = line.find(':');
          if (colon == std::string::npos) continue;
          req.headers[lower(line.substr(0, colon))] = trim(line.substr(colon + 1));
        }
        if (auto it = req.headers.find("content-length"); it != req.headers.end()) {
          body_length = std::stoul(it->second);
        }
      }
    }
    if (head_end != std::string::npos && data.size() >= head_end + 4 + body_length) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, kSliceMs) <= 0) continue;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      ::close(fd);
      return;
    }
    data.append(buffer, static_cast<std::size_t>(n));
  }
  if (stopping_) {
    ::close(fd);
    return;
  }
  req.body = data.substr(head_end + 4, body_length);
  const Script script = responder_(req);
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(req);
  }
  changed_.notify_all();

  for (const Step& step : script) {
    if (stopping_) break;
    bool done = false;
    switch (step.kind) {
      case Step::Kind::Send:
        done = !send_all(fd, step.data);
        break;
      case Step::Kind::Sleep:
        for (int waited = 0; waited < step.ms && !stopping_; waited += kSliceMs) {
          std::this_thread::sleep_for(std::chrono::milliseconds(std::min(kSliceMs, step.ms)));
        }
        break;
      case Step::Kind::WaitGate:
      case Step::Kind::Hang:
        if (wait_on(fd, step.data)) {
          ++hangups_;
          changed_.notify_all();
          done = true;
        }
        break;
      case Step::Kind::Reset: {
        linger hard{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        done = true;
        break;
      }
    }
    if (done) break;
  }
  ::close(fd);
}

bool LoopbackServer::wait_on(int fd, const std::string& gate) {
  char buffer[1024];
  while (!stopping_) {
    if (!gate.empty()) {
      std::lock_guard lock(mutex_);
      if (open_gates_.count(gate) != 0) return false;
    }
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, kSliceMs) <= 0) continue;
    if (::recv(fd, buffer, sizeof buffer, 0) <= 0) return true;
  }
  return false;
}

std::vector<ReceivedRequest> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool LoopbackServer::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

bool LoopbackServer::wait_for_hangups(int count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return hangups_.load() >= count; });
}

void LoopbackServer::open_gate(const std::string& name) {
  std::lock_guard lock(mutex_);
  open_gates_.insert(name);
}

Step send(std::string data) {
  return {Step::Kind::Send, std::move(data), 0};
}
Step sleep_ms(int ms) {
  return {Step::Kind::Sleep, {}, ms};
}
Step wait_gate(std::string name) {
  return {Step::Kind::WaitGate, std::move(name), 0};
}
Step hang() {
  return {Step::Kind::Hang, {}, 0};
}
Step reset() {
  return {Step::Kind::Reset, {}, 0};
}

std::string head(int status, bool chunked, const std::string& content_type) {
  // The reason phrase is deliberately not the standard one: the client must not echo it.
  std::string h = "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Whatever") +
                  "\r\nContent-Type: " + content_type + "\r\nConnection: close\r\n";
  if (chunked) h += "Transfer-Encoding: chunked\r\n";
  return h + "\r\n";
}

std::string chunk(const std::string& data) {
  if (data.empty()) return {};  // an empty chunk would end the body
  std::ostringstream out;
  out << std::hex << data.size() << "\r\n" << data << "\r\n";
  return out.str();
}

std::string end_chunks() {
  return "0\r\n\r\n";
}

Script sse_script(const std::vector<std::string>& pieces) {
  Script s{send(head(200))};
  for (const auto& piece : pieces) {
    s.push_back(sleep_ms(15));
    s.push_back(send(chunk(piece)));
  }
  s.push_back(send(end_chunks()));
  return s;
}

Script plain_response(int status, const std::string& body, const std::string& content_type,
                      const std::string& reason) {
  return {send("HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " +
               content_type + "\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body)};
}

int closed_port() {
  int port = 0;
  int fd = make_listener(&port);
  ::close(fd);
  return port;
}

}  // namespace tova::ai::testing
