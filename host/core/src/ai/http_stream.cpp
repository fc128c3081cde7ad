#include "http_stream.h"

#include <array>
#include <memory>
#include <mutex>

#include <curl/curl.h>

namespace tova::ai {

namespace {

// The longest wait for network activity. libcurl shortens it for its own timers, and a
// cancellation wakes it, so it is only a safety net.
constexpr int kPollMs = 10'000;

// The process's one HTTP client: libcurl initialised once, and a share object so that every
// job reuses DNS answers and TLS sessions. Built on first use and never torn down, because
// jobs may still run on other threads while the process exits.
class Client {
 public:
  static Client& instance() {
    static Client* client = new Client();
    return *client;
  }

  CURLSH* share() const { return share_; }

 private:
  Client() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    share_ = curl_share_init();
    if (share_ == nullptr) return;  // plain handles still work, without sharing
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Client::lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Client::unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<Client*>(self)->locks_[static_cast<std::size_t>(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<Client*>(self)->locks_[static_cast<std::size_t>(data)].unlock();
  }

  CURLSH* share_ = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
};

struct UrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct EasyFree {
  void operator()(CURL* e) const { curl_easy_cleanup(e); }
};
struct MultiFree {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct ListFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

struct Transfer {
  CURL* easy;
  StreamReceiver& receiver;
  StreamResult& result;
  Status callback = success();
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t length = size * count;
  const std::string_view line(data, length);
  // A blank line closes a header block; 1xx blocks are followed by the real one.
  if (!t->result.head_received && (line == "\r\n" || line == "\n")) {
    long code = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 200) {
      t->result.head_received = true;
      t->result.status = code;
      t->receiver.on_head(code);
    }
  }
  return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t length = size * count;
  try {
    if (t->receiver.stop()) {
      t->result.stopped = true;
      return CURL_WRITEFUNC_ERROR;
    }
    t->receiver.on_body(std::string_view(data, length));
    return length;
  } catch (const std::exception& e) {
    t->callback = fail(e.what());
    return CURL_WRITEFUNC_ERROR;
  }
}

}  // namespace

StreamResult stream_post(const HttpRequestPlan& plan, const ClientSettings& settings,
                         CancelToken& wake, StreamReceiver& receiver) {
  StreamResult result;
  Client& client = Client::instance();

  std::array<char, CURL_ERROR_SIZE> error_buffer{};
  std::unique_ptr<CURLU, UrlFree> url(curl_url());
  std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
  std::unique_ptr<CURLM, MultiFree> multi(curl_multi_init());
  if (!url || !easy || !multi) {
    result.transport = fail("libcurl could not be initialised");
    return result;
  }
  // No scheme guessing: an endpoint must say http:// or https://.
  if (CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, plan.url.c_str(), 0); rc != CURLUE_OK) {
    result.transport = fail(std::string("无效的端点 URL: ") + curl_url_strerror(rc));
    return result;
  }

  curl_slist* raw_headers = nullptr;
  for (const auto& [name, value] : plan.headers) {
    raw_headers = curl_slist_append(raw_headers, (name + ": " + value).c_str());
  }
  // libcurl would otherwise ask large bodies to wait for "100 Continue".
  raw_headers = curl_slist_append(raw_headers, "Expect:");
  std::unique_ptr<curl_slist, ListFree> headers(raw_headers);

  Transfer transfer{easy.get(), receiver, result};
  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_CURLU, url.get());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_POST, 1L);
  curl_easy_setopt(e, CURLOPT_POSTFIELDS, plan.body.data());
  curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(plan.body.size()));
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(e, CURLOPT_USERAGENT, settings.user_agent.c_str());
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(settings.connect_timeout.count()));
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.total_timeout.count()));
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
#ifdef _WIN32
  curl_easy_setopt(e, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
  // A redirect would carry the key elsewhere; the status is reported instead.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
#if LIBCURL_VERSION_NUM >= 0x075700
  // A transfer stopped at exit while its host name is still being resolved leaves the
  // resolver thread behind instead of waiting for the name server.
  curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
#endif
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error_buffer.data());
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
  if (client.share() != nullptr) curl_easy_setopt(e, CURLOPT_SHARE, client.share());

  if (CURLMcode mc = curl_multi_add_handle(multi.get(), e); mc != CURLM_OK) {
    result.transport = fail(curl_multi_strerror(mc));
    return result;
  }

  // The signal's waker interrupts curl_multi_poll from the cancelling thread.
  CURLM* m = multi.get();
  wake.set_waker([m] { curl_multi_wakeup(m); });
  Status polled = success();
  for (;;) {
    int running = 0;
    if (CURLMcode mc = curl_multi_perform(m, &running); mc != CURLM_OK) {
      polled = fail(curl_multi_strerror(mc));
      break;
    }
    if (result.stopped || running == 0) break;
    if (receiver.stop()) {
      result.stopped = true;
      break;
    }
    if (CURLMcode mc = curl_multi_poll(m, nullptr, 0, kPollMs, nullptr); mc != CURLM_OK) {
      polled = fail(curl_multi_strerror(mc));
      break;
    }
  }
  wake.clear_waker();

  CURLcode code = CURLE_OK;
  int queued = 0;
  while (CURLMsg* msg = curl_multi_info_read(m, &queued)) {
    if (msg->msg == CURLMSG_DONE) code = msg->data.result;
  }
  // Removing an unfinished transfer drops the response and closes its connection.
  curl_multi_remove_handle(m, e);

  if (result.stopped) return result;
  if (!polled) {
    result.transport = std::move(polled);
  } else if (!transfer.callback) {
    result.transport = std::move(transfer.callback);
  } else if (code != CURLE_OK) {
    result.transport = fail(error_buffer[0] != '\0' ? std::string(error_buffer.data())
                                                    : std::string(curl_easy_strerror(code)));
  }
  return result;
}

}  // namespace tova::ai
