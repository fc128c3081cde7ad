#include "http_stream.h"

#include <array>
#include <memory>
#include <mutex>

#include "curl_library.h"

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
  static Client& instance(const CurlLibrary& curl) {
    static Client* client = new Client(curl);
    return *client;
  }

  CURLSH* share() const { return share_; }

 private:
  explicit Client(const CurlLibrary& curl) {
    curl.global_init(CURL_GLOBAL_DEFAULT);
    share_ = curl.share_init();
    if (share_ == nullptr) return;  // plain handles still work, without sharing
    curl.share_setopt(share_, CURLSHOPT_LOCKFUNC, &Client::lock);
    curl.share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Client::unlock);
    curl.share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl.share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl.share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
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

// Frees a libcurl handle through the loaded library's function `Release`.
template <auto Release>
struct CurlFree {
  const CurlLibrary* curl;
  template <class Handle>
  void operator()(Handle* h) const {
    (curl->*Release)(h);
  }
};
using UrlFree = CurlFree<&CurlLibrary::url_cleanup>;
using EasyFree = CurlFree<&CurlLibrary::easy_cleanup>;
using MultiFree = CurlFree<&CurlLibrary::multi_cleanup>;
using ListFree = CurlFree<&CurlLibrary::slist_free_all>;

struct Transfer {
  const CurlLibrary& curl;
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
    t->curl.easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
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
  const Result<CurlLibrary>& library = curl_library();
  if (!library) {
    result.transport = fail(library.error);
    return result;
  }
  const CurlLibrary& curl = *library;
  Client& client = Client::instance(curl);

  std::array<char, CURL_ERROR_SIZE> error_buffer{};
  std::unique_ptr<CURLU, UrlFree> url(curl.url(), UrlFree{&curl});
  std::unique_ptr<CURL, EasyFree> easy(curl.easy_init(), EasyFree{&curl});
  std::unique_ptr<CURLM, MultiFree> multi(curl.multi_init(), MultiFree{&curl});
  if (!url || !easy || !multi) {
    result.transport = fail("libcurl could not be initialised");
    return result;
  }
  // No scheme guessing: an endpoint must say http:// or https://.
  if (CURLUcode rc = curl.url_set(url.get(), CURLUPART_URL, plan.url.c_str(), 0); rc != CURLUE_OK) {
    result.transport = fail(std::string("无效的端点 URL: ") + curl.url_strerror(rc));
    return result;
  }

  curl_slist* raw_headers = nullptr;
  for (const auto& [name, value] : plan.headers) {
    raw_headers = curl.slist_append(raw_headers, (name + ": " + value).c_str());
  }
  // libcurl would otherwise ask large bodies to wait for "100 Continue".
  raw_headers = curl.slist_append(raw_headers, "Expect:");
  std::unique_ptr<curl_slist, ListFree> headers(raw_headers, ListFree{&curl});

  Transfer transfer{curl, easy.get(), receiver, result};
  CURL* e = easy.get();
  curl.easy_setopt(e, CURLOPT_CURLU, url.get());
  curl.easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl.easy_setopt(e, CURLOPT_POST, 1L);
  curl.easy_setopt(e, CURLOPT_POSTFIELDS, plan.body.data());
  curl.easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(plan.body.size()));
  curl.easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  curl.easy_setopt(e, CURLOPT_USERAGENT, settings.user_agent.c_str());
  curl.easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl.easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(settings.connect_timeout.count()));
  curl.easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.total_timeout.count()));
  curl.easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl.easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
#ifdef _WIN32
  curl.easy_setopt(e, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
  // A redirect would carry the key elsewhere; the status is reported instead.
  curl.easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl.easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
#if LIBCURL_VERSION_NUM >= 0x075700
  // A transfer stopped at exit while its host name is still being resolved leaves the
  // resolver thread behind instead of waiting for the name server.
  curl.easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
#endif
  curl.easy_setopt(e, CURLOPT_ERRORBUFFER, error_buffer.data());
  curl.easy_setopt(e, CURLOPT_HEADERFUNCTION, &on_header);
  curl.easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
  curl.easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_body);
  curl.easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
  if (client.share() != nullptr) curl.easy_setopt(e, CURLOPT_SHARE, client.share());

  if (CURLMcode mc = curl.multi_add_handle(multi.get(), e); mc != CURLM_OK) {
    result.transport = fail(curl.multi_strerror(mc));
    return result;
  }

  // The signal's waker interrupts curl_multi_poll from the cancelling thread.
  CURLM* m = multi.get();
  wake.set_waker([&curl, m] { curl.multi_wakeup(m); });
  Status polled = success();
  for (;;) {
    int running = 0;
    if (CURLMcode mc = curl.multi_perform(m, &running); mc != CURLM_OK) {
      polled = fail(curl.multi_strerror(mc));
      break;
    }
    if (result.stopped || running == 0) break;
    if (receiver.stop()) {
      result.stopped = true;
      break;
    }
    if (CURLMcode mc = curl.multi_poll(m, nullptr, 0, kPollMs, nullptr); mc != CURLM_OK) {
      polled = fail(curl.multi_strerror(mc));
      break;
    }
  }
  wake.clear_waker();

  CURLcode code = CURLE_OK;
  int queued = 0;
  while (CURLMsg* msg = curl.multi_info_read(m, &queued)) {
    if (msg->msg == CURLMSG_DONE) code = msg->data.result;
  }
  // Removing an unfinished transfer drops the response and closes its connection.
  curl.multi_remove_handle(m, e);

  if (result.stopped) return result;
  if (!polled) {
    result.transport = std::move(polled);
  } else if (!transfer.callback) {
    result.transport = std::move(transfer.callback);
  } else if (code != CURLE_OK) {
    result.transport = fail(error_buffer[0] != '\0' ? std::string(error_buffer.data())
                                                    : std::string(curl.easy_strerror(code)));
  }
  return result;
}

}  // namespace tova::ai
