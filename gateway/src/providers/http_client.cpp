/*
 * Runs HTTP transfers with libcurl: streamed ones through HttpClient, whose single worker thread
 * drives a curl multi handle, and blocking ones through fetch. start() and cancel() run on the
 * executor thread and hand new transfers and cancellations to the worker through mutex-guarded
 * queues, waking it with curl_multi_wakeup. The worker posts each body chunk and the final
 * HttpResult back to the io_context, and every posted callback checks a shared live flag first, so
 * a cancelled transfer's queued callbacks are dropped. Transfer objects live in running on the
 * worker, while live_flags and next_id are touched only on the executor.
 */
#include "providers/http_client.h"

#include <curl/curl.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace korvel::providers {

namespace asio = boost::asio;

namespace {

// Runs curl's global setup exactly once, whichever of HttpClient or fetch comes first.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Owns a curl header list. Each append returns the new head, which is stored back.
struct SList {
  curl_slist* list = nullptr;
  ~SList() { curl_slist_free_all(list); }
  void add(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
};

// The options every request gets; proxies come from the environment by curl's default.
void common_options(CURL* easy, const HttpRequest& r, SList& headers) {
  curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
  // Keeps curl from using signals, which matters because it runs off the main thread.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(r.connect_timeout.count()));
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_2TLS);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are not followed, so a request goes only to the configured URL.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  // An empty string asks for every encoding curl supports, and curl decodes the body itself.
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  for (const auto& h : r.headers) headers.add(h);
  // An empty Expect header stops curl from sending Expect: 100-continue with larger POST bodies.
  headers.add("Expect:");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.list);
  if (r.method == "POST") {
    // POSTFIELDS does not copy the body, so r.body must outlive the transfer. Transfer keeps the
    // request for that reason.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
  } else {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  }
}

// These codes mean no server was reached at all.
bool connect_error(CURLcode code) {
  return code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST ||
         code == CURLE_COULDNT_RESOLVE_PROXY;
}

}  // namespace

struct HttpClient::Impl {
  struct Transfer {
    std::uint64_t id = 0;
    HttpRequest request;
    HttpHandlers handlers;
    SList headers;
    CURL* easy = nullptr;
    // Body bytes counted so far against request.max_bytes.
    std::size_t received = 0;
    bool too_large = false;
    // Read and written on the executor's thread only.
    std::shared_ptr<bool> live = std::make_shared<bool>(true);
    Impl* owner = nullptr;
  };

  explicit Impl(asio::io_context& executor) : io(executor) {
    global_init();
    multi = curl_multi_init();
    // Lets several transfers to one host share a single HTTP/2 connection.
    curl_multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    worker = std::thread([this] { run(); });
  }
  ~Impl() {
    // stopping ends the loop and the wakeup cuts the poll short, so join does not wait out the
    // one-second timeout.
    stopping = true;
    curl_multi_wakeup(multi);
    worker.join();
    // Transfers still running are dropped without their done handlers being called.
    for (auto& [id, t] : running) {
      curl_multi_remove_handle(multi, t->easy);
      curl_easy_cleanup(t->easy);
    }
    curl_multi_cleanup(multi);
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t bytes = size * n;
    t->received += bytes;
    // The chunk that takes received past max_bytes is not delivered. Returning 0 makes curl fail
    // the transfer, and finish() then reports too_large.
    if (t->received > t->request.max_bytes) {
      t->too_large = true;
      return 0;  // ends the transfer
    }
    long status = 0;
    // The status is read with every chunk so the handler can tell an error body from the stream.
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    // The flag and handler are copied into the task because the Transfer may be freed before the
    // task runs on the executor.
    auto live = t->live;
    auto handler = t->handlers.data;
    asio::post(t->owner->io, [live, handler, status, chunk = std::string(data, bytes)]() mutable {
      if (*live && handler) handler(static_cast<int>(status), std::move(chunk));
    });
    return bytes;
  }

  void add(std::unique_ptr<Transfer> t) {
    t->easy = curl_easy_init();
    t->owner = this;
    common_options(t->easy, t->request, t->headers);
    curl_easy_setopt(t->easy, CURLOPT_WRITEFUNCTION, &Impl::on_body);
    curl_easy_setopt(t->easy, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(t->easy, CURLOPT_PRIVATE, t.get());
    curl_multi_add_handle(multi, t->easy);
    // The worker owns the transfer from here. curl's raw pointers stay valid because moving the
    // unique_ptr does not move the object.
    running[t->id] = std::move(t);
  }

  // Posts done with copies of the result and handler, then frees the easy handle and the Transfer.
  void finish(Transfer* t, CURLcode code) {
    HttpResult result;
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    result.status = static_cast<int>(status);
    result.too_large = t->too_large;
    if (code != CURLE_OK) {
      result.connect_failed = connect_error(code);
      // A size overrun surfaces from curl as a write error and is replaced by a plain message.
      result.error = t->too_large ? "the answer is larger than allowed" : curl_easy_strerror(code);
    }
    auto live = t->live;
    auto handler = t->handlers.done;
    asio::post(io, [live, handler, result] {
      if (*live && handler) handler(result);
    });
    curl_multi_remove_handle(multi, t->easy);
    curl_easy_cleanup(t->easy);
    running.erase(t->id);
  }

  void run() {
    // Each pass takes queued work under the lock, runs curl, reports finished transfers, then
    // waits up to one second or until woken.
    while (!stopping) {
      std::vector<std::unique_ptr<Transfer>> added;
      std::vector<std::uint64_t> cancelled;
      {
        std::lock_guard<std::mutex> lock(mutex);
        added.swap(incoming);
        cancelled.swap(cancels);
      }
      for (auto& t : added) add(std::move(t));
      for (auto id : cancelled) {
        auto it = running.find(id);
        // A cancel for a transfer that has already finished finds nothing.
        if (it == running.end()) continue;
        curl_multi_remove_handle(multi, it->second->easy);
        curl_easy_cleanup(it->second->easy);
        running.erase(it);
      }
      int still = 0;
      curl_multi_perform(multi, &still);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Transfer* t = nullptr;
        // CURLOPT_PRIVATE maps the easy handle back to its Transfer.
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
        if (t) finish(t, msg->data.result);
      }
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
  }

  asio::io_context& io;
  CURLM* multi = nullptr;
  std::thread worker;
  std::atomic<bool> stopping{false};
  std::mutex mutex;
  std::vector<std::unique_ptr<Transfer>> incoming;
  std::vector<std::uint64_t> cancels;
  std::map<std::uint64_t, std::unique_ptr<Transfer>> running;  // worker thread only
  std::map<std::uint64_t, std::shared_ptr<bool>> live_flags;   // executor thread only
  std::uint64_t next_id = 1;                                   // executor thread only
};

HttpClient::HttpClient(asio::io_context& io) : impl_(std::make_unique<Impl>(io)) {}
HttpClient::~HttpClient() = default;

std::uint64_t HttpClient::start(HttpRequest request, HttpHandlers handlers) {
  auto t = std::make_unique<Impl::Transfer>();
  // Ids start at 1, so callers can use 0 to mean no transfer.
  t->id = impl_->next_id++;
  t->request = std::move(request);
  const std::uint64_t id = t->id;
  // Forgets the flag when the transfer ends on its own.
  auto done = std::move(handlers.done);
  Impl* impl = impl_.get();
  t->handlers.data = std::move(handlers.data);
  // The wrapped done runs on the executor, where live_flags lives, and drops the flag so that a
  // later cancel() of this id does nothing.
  t->handlers.done = [impl, id, done](const HttpResult& r) {
    impl->live_flags.erase(id);
    if (done) done(r);
  };
  // Registered before queuing, so cancel() works even before the worker picks the transfer up.
  impl_->live_flags[id] = t->live;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->incoming.push_back(std::move(t));
  }
  curl_multi_wakeup(impl_->multi);
  return id;
}

void HttpClient::cancel(std::uint64_t id) {
  auto it = impl_->live_flags.find(id);
  if (it == impl_->live_flags.end()) return;
  *it->second = false;
  impl_->live_flags.erase(it);
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->cancels.push_back(id);
  }
  curl_multi_wakeup(impl_->multi);
}

namespace {

struct Collected {
  std::string body;
  std::size_t max = 0;
};

// Refuses a chunk that would take the body past max; for example, with max 100, 90 held and 20
// arriving, it returns 0, which fails the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t n, void* user) {
  auto* c = static_cast<Collected*>(user);
  if (c->body.size() + size * n > c->max) return 0;
  c->body.append(data, size * n);
  return size * n;
}

}  // namespace

// Blocks in curl_easy_perform, with TIMEOUT_MS bounding the whole request. Any curl failure,
// including a body over max_bytes, yields nullopt, whereas an HTTP error status still returns its
// body.
std::optional<SimpleAnswer> fetch(const HttpRequest& request, std::chrono::milliseconds timeout) {
  global_init();
  CURL* easy = curl_easy_init();
  if (!easy) return std::nullopt;
  SList headers;
  common_options(easy, request, headers);
  Collected c;
  c.max = request.max_bytes;
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &c);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  const CURLcode code = curl_easy_perform(easy);
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(easy);
  if (code != CURLE_OK) return std::nullopt;
  return SimpleAnswer{static_cast<int>(status), std::move(c.body)};
}

}  // namespace korvel::providers
