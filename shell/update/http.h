// Fetching over HTTPS (libsoup 3): redirects are followed by hand so that
// every hop is checked, bodies have a size cap, and a stalled or slow
// transfer ends with an error instead of waiting for ever.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "result.h"

namespace korvel::update {

struct FetchLimits {
  // No byte for this long (connecting, waiting for the answer, reading) ends the transfer.
  unsigned stall_seconds = 30;
  // The whole transfer, redirects included.
  std::chrono::milliseconds total{std::chrono::minutes(15)};
  std::uint64_t max_bytes = 0;
};

struct UrlPolicy {
  // Plain http:// to 127.0.0.1, ::1 or localhost. Only the tests' programs
  // turn this on; the application never does.
  bool allow_loopback_http = false;
};

// Empty when the address may be fetched under the policy, else why not.
Status check_url(std::string_view url, const UrlPolicy& policy);

// Lets another thread stop a transfer (it then fails with "cancelled").
class CancelToken {
 public:
  CancelToken();
  ~CancelToken();
  CancelToken(const CancelToken&) = delete;
  CancelToken& operator=(const CancelToken&) = delete;
  void cancel();
  void* native() const { return cancellable_; }  // the GCancellable

 private:
  void* cancellable_;
};

using ChunkSink = std::function<Status(std::span<const std::uint8_t>)>;
// Bytes received so far and the announced size, when the server gave one.
using ProgressFn = std::function<void(std::uint64_t, std::optional<std::uint64_t>)>;

// GETs `url` and hands the body to `sink` chunk by chunk; fails on any status
// but 200, on a body over the cap, on a time limit and on a sink error.
Status fetch(std::string_view url, const FetchLimits& limits, const UrlPolicy& policy,
             const ChunkSink& sink, const ProgressFn& progress = {},
             const CancelToken* cancel = nullptr);

// The whole body as text.
Expected<std::string> fetch_text(std::string_view url, const FetchLimits& limits,
                                 const UrlPolicy& policy, const CancelToken* cancel = nullptr);

}  // namespace korvel::update
