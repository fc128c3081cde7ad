#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tova::ai::testing {

// One request as the server received it. Header names are lower case.
struct ReceivedRequest {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;
  std::string body;
};

// One step of a scripted response.
struct Step {
  enum class Kind {
    Send,      // write `data` as is
    Sleep,     // pause `ms`
    WaitGate,  // wait until the gate `data` is opened (or the client hangs up)
    Hang,      // send nothing more until the client hangs up
    Reset,     // abort the connection (RST) instead of closing it
  };
  Kind kind;
  std::string data;
  int ms = 0;
};
using Script = std::vector<Step>;
using Responder = std::function<Script(const ReceivedRequest&)>;

// An HTTP/1.1 server on 127.0.0.1 with a free port, for the tests' own use. Each connection
// gets one request and the responder's script; the connection is closed after it. Stops and
// joins its threads on destruction, whatever the connections are doing.
class LoopbackServer {
 public:
  explicit LoopbackServer(Responder responder);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  std::vector<ReceivedRequest> requests() const;
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const;
  // Waits for the client to close `count` connections while a script still waited on them.
  bool wait_for_hangups(int count, std::chrono::milliseconds timeout) const;

  void open_gate(const std::string& name);

 private:
  void accept_loop();
  void serve(int fd);
  // Waits until the stop flag, an opened gate `gate` (when not empty) or the peer's close;
  // true when the peer closed.
  bool wait_on(int fd, const std::string& gate);

  Responder responder_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> hangups_{0};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<ReceivedRequest> requests_;
  std::set<std::string> open_gates_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

// Script pieces.
Step send(std::string data);
Step sleep_ms(int ms);
Step wait_gate(std::string name);
Step hang();
Step reset();

// A response head. With `chunked` the body must follow as chunk() pieces and end_chunks().
std::string head(int status, bool chunked = true,
                 const std::string& content_type = "text/event-stream");
std::string chunk(const std::string& data);
std::string end_chunks();

// A whole 200 event stream: the head, each piece as its own chunk with a short pause before
// it so that the pieces reach the client separately, then the end.
Script sse_script(const std::vector<std::string>& pieces);
// A complete response with a Content-Length body.
Script plain_response(int status, const std::string& body,
                      const std::string& content_type = "application/json",
                      const std::string& reason = "Whatever");

// A local port with nothing listening on it.
int closed_port();

}  // namespace tova::ai::testing
