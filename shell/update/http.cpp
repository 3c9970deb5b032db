/*
 * Downloads over HTTP(S) with libsoup for the updater, synchronously on the calling thread.
 * fetch() parses the address and follows redirects itself, checking every hop against the URL
 * policy. It streams the body in fixed chunks to a sink while enforcing a size cap, a stall
 * timeout set on the session and an overall deadline. One private GCancellable per call is
 * cancelled either by the caller's CancelToken, through a forwarded signal, or by the Deadline
 * watcher thread; describe() then tells those cases apart. fetch_text() collects the chunks into a
 * string.
 */
#include "http.h"

#include <libsoup/soup.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/app_identity.h"

namespace korvel::update {
namespace {

constexpr int kMaxRedirects = 5;
constexpr std::size_t kChunkBytes = 64 * 1024;

// Owns one GObject reference and unrefs it once; copying is disabled so no reference is dropped
// twice.
template <class T>
struct GObjectPtr {
  T* p = nullptr;
  explicit GObjectPtr(T* value) : p(value) {}
  ~GObjectPtr() {
    if (p) g_object_unref(p);
  }
  GObjectPtr(const GObjectPtr&) = delete;
  GObjectPtr& operator=(const GObjectPtr&) = delete;
};

struct UriPtr {
  GUri* p = nullptr;
  explicit UriPtr(GUri* value) : p(value) {}
  ~UriPtr() {
    if (p) g_uri_unref(p);
  }
  UriPtr(const UriPtr&) = delete;
  UriPtr& operator=(const UriPtr&) = delete;
};

struct ErrorPtr {
  GError* p = nullptr;
  ~ErrorPtr() {
    if (p) g_error_free(p);
  }
};

// The IP literals must match exactly; only the name localhost is compared without regard to case.
bool is_loopback_host(std::string_view host) {
  return host == "127.0.0.1" || host == "::1" ||
         g_ascii_strcasecmp(std::string(host).c_str(), "localhost") == 0;
}

Status check_uri(GUri* uri, const UrlPolicy& policy) {
  const std::string scheme = g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "";
  const std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
  // A missing host is refused before the scheme is looked at, whatever the policy.
  if (host.empty()) return std::string("the update address has no host");
  if (g_ascii_strcasecmp(scheme.c_str(), "https") == 0) return std::nullopt;
  if (g_ascii_strcasecmp(scheme.c_str(), "http") == 0 && policy.allow_loopback_http &&
      is_loopback_host(host)) {
    return std::nullopt;
  }
  return "updates are only fetched over HTTPS (refused " + scheme + "://" + host + ")";
}

// Cancels a transfer when its time is up.
class Deadline {
 public:
  Deadline(GCancellable* cancellable, std::chrono::milliseconds limit)
      : watcher_([this, cancellable, limit] {
          std::unique_lock lock(mutex_);
          // wait_for with a predicate returns false only when the limit passes with done_ still
          // unset; the cancel then makes the pending soup call or read fail.
          if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) {
            expired_ = true;
            g_cancellable_cancel(cancellable);
          }
        }) {}
  ~Deadline() {
    {
      std::lock_guard lock(mutex_);
      // done_ is set under the lock so the watcher cannot miss it between testing the predicate
      // and sleeping.
      done_ = true;
    }
    done_cv_.notify_all();
    watcher_.join();
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

  bool expired() {
    std::lock_guard lock(mutex_);
    return expired_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  bool expired_ = false;
  std::thread watcher_;  // last: starts once the members above exist
};

std::string describe(const GError* error, const FetchLimits& limits, Deadline& deadline,
                     bool cancelled_outside) {
  // The deadline is tested first because its expiry also shows up as a cancelled operation, which
  // would otherwise be reported as the caller's cancel or a plain error.
  if (deadline.expired()) {
    // Whole seconds, truncated: a limit of 1500 ms reads as 1 s.
    return "the update server took longer than " + std::to_string(limits.total.count() / 1000) +
           " s";
  }
  if (cancelled_outside) return "cancelled";
  // The session timeout taken from stall_seconds surfaces as TIMED_OUT.
  if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
    return "the update server stopped answering (nothing for " +
           std::to_string(limits.stall_seconds) + " s)";
  }
  return std::string("cannot reach the update server: ") +
         (error ? error->message : "unknown error");
}

}  // namespace

Status check_url(std::string_view url, const UrlPolicy& policy) {
  ErrorPtr error;
  UriPtr uri(g_uri_parse(std::string(url).c_str(), G_URI_FLAGS_NONE, &error.p));
  if (!uri.p) return "the update address is not valid: " + std::string(url);
  return check_uri(uri.p, policy);
}

// Owns one GCancellable reference for its lifetime; cancel() may come from another thread while a
// fetch waits on it.
CancelToken::CancelToken() : cancellable_(g_cancellable_new()) {}
CancelToken::~CancelToken() { g_object_unref(static_cast<GCancellable*>(cancellable_)); }
void CancelToken::cancel() { g_cancellable_cancel(static_cast<GCancellable*>(cancellable_)); }

Status fetch(std::string_view url, const FetchLimits& limits, const UrlPolicy& policy,
             const ChunkSink& sink, const ProgressFn& progress, const CancelToken* cancel) {
  ErrorPtr parse_error;
  UriPtr uri(g_uri_parse(std::string(url).c_str(), G_URI_FLAGS_NONE, &parse_error.p));
  if (!uri.p) return "the update address is not valid: " + std::string(url);

  const std::string agent =
      std::string(shell::kProductName) + "Desktop/" + std::string(shell::kAppVersion);
  GObjectPtr<SoupSession> session(
      soup_session_new_with_options("timeout", limits.stall_seconds, "idle-timeout",
                                    limits.stall_seconds, "user-agent", agent.c_str(), nullptr));
  // The bytes as stored on the server: they are what was signed.
  soup_session_remove_feature_by_type(session.p, SOUP_TYPE_CONTENT_DECODER);

  // A private cancellable lets the deadline stop this transfer without cancelling the caller's
  // token.
  GObjectPtr<GCancellable> cancellable(g_cancellable_new());
  gulong forward = 0;
  if (cancel) {
    // The caller's token is forwarded into the private one; if it is already cancelled GLib runs
    // the handler at once and returns 0, which Disconnect skips.
    forward = g_cancellable_connect(static_cast<GCancellable*>(cancel->native()),
                                    G_CALLBACK(+[](GCancellable*, gpointer target) {
                                      g_cancellable_cancel(static_cast<GCancellable*>(target));
                                    }),
                                    cancellable.p, nullptr);
  }
  struct Disconnect {
    const CancelToken* cancel;
    gulong id;
    ~Disconnect() {
      if (cancel && id) g_cancellable_disconnect(static_cast<GCancellable*>(cancel->native()), id);
    }
  } disconnect{cancel, forward};
  Deadline deadline(cancellable.p, limits.total);
  auto cancelled_outside = [cancel] {
    return cancel && g_cancellable_is_cancelled(static_cast<GCancellable*>(cancel->native()));
  };

  // Each hop's UriPtr takes ownership of current, so the first hop needs its own reference.
  GUri* current = g_uri_ref(uri.p);
  for (int hop = 0;; ++hop) {
    UriPtr here(current);
    // Every hop, each redirect target included, meets the policy, so an HTTPS server cannot
    // redirect to plain HTTP.
    if (auto refused = check_uri(here.p, policy)) return refused;
    GObjectPtr<SoupMessage> message(soup_message_new_from_uri("GET", here.p));
    // libsoup must not follow redirects itself, or the hops would bypass the policy check above.
    soup_message_set_flags(message.p, SOUP_MESSAGE_NO_REDIRECT);
    ErrorPtr error;
    GObjectPtr<GInputStream> body(soup_session_send(session.p, message.p, cancellable.p, &error.p));
    if (!body.p) return describe(error.p, limits, deadline, cancelled_outside());

    const guint status = soup_message_get_status(message.p);
    SoupMessageHeaders* headers = soup_message_get_response_headers(message.p);
    if (SOUP_STATUS_IS_REDIRECTION(status)) {
      const char* location = soup_message_headers_get_one(headers, "Location");
      if (!location) return std::string("the update server redirected without an address");
      // Hops 0 to 3 may redirect; a redirect on hop 4 fails, so at most four redirects are
      // followed across five requests.
      if (hop + 1 >= kMaxRedirects) return std::string("the update server redirected too often");
      ErrorPtr relative_error;
      // A relative Location resolves against the current hop's address.
      current = g_uri_parse_relative(here.p, location, G_URI_FLAGS_NONE, &relative_error.p);
      if (!current)
        return "the update server redirected to an invalid address: " + std::string(location);
      continue;
    }
    if (status != SOUP_STATUS_OK) {
      // The message names the address first asked for, not the hop that answered.
      return "the update server answered HTTP " + std::to_string(status) + " for " +
             std::string(url);
    }
    std::optional<std::uint64_t> total;
    // A declared length is checked before any body is read; a body without one has no total and is
    // caught by the running count below.
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH) {
      total = static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers));
      if (*total > limits.max_bytes) {
        return "the update is larger than the limit of " + std::to_string(limits.max_bytes) +
               " bytes";
      }
    }
    std::vector<std::uint8_t> buffer(kChunkBytes);
    std::uint64_t received = 0;
    while (true) {
      ErrorPtr read_error;
      const gssize got =
          g_input_stream_read(body.p, buffer.data(), buffer.size(), cancellable.p, &read_error.p);
      if (got < 0) return describe(read_error.p, limits, deadline, cancelled_outside());
      if (got == 0) break;
      received += static_cast<std::uint64_t>(got);
      // The running count also stops a body that sends more than it declared.
      if (received > limits.max_bytes) {
        return "the update is larger than the limit of " + std::to_string(limits.max_bytes) +
               " bytes";
      }
      // A sink's error ends the transfer with that text.
      if (auto refused = sink({buffer.data(), static_cast<std::size_t>(got)})) return refused;
      if (progress) progress(received, total);
    }
    // A known length that was not reached means the stream ended early.
    if (total && received != *total) {
      return std::string("the update server closed the connection before the end of the file");
    }
    // Errors on close are ignored: every byte has already gone to the sink.
    g_input_stream_close(body.p, nullptr, nullptr);
    return std::nullopt;
  }
}

Expected<std::string> fetch_text(std::string_view url, const FetchLimits& limits,
                                 const UrlPolicy& policy, const CancelToken* cancel) {
  std::string text;
  auto status = fetch(
      url, limits, policy,
      [&text](std::span<const std::uint8_t> chunk) -> Status {
        // Bytes are appended unchanged; limits.max_bytes bounds the text's length.
        text.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        return std::nullopt;
      },
      {}, cancel);
  if (status) return fail(*status);
  return text;
}

}  // namespace korvel::update
