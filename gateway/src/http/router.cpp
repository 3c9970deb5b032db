/*
 * Matches a request's path and method against routes in the order they were added and reports the
 * handler and lane to run it on. Patterns are split into segments once, when added; a "{name}"
 * segment captures one non-empty, percent-decoded request segment into Request::params. add,
 * add_long and add_deferred differ only in the lane and in whether a Handler or a Deferred is
 * stored. find tells an unknown path apart from a known path asked with the wrong method.
 */
#include "http/router.h"

namespace korvel::http {

// The leading '/' is dropped and a trailing one leaves an empty last segment: "/api/x/" gives
// {"api","x",""}, and both "/" and "" give {""}, so "/api/x" and "/api/x/" match different
// patterns.
std::vector<std::string> split_path(const std::string& path) {
  std::vector<std::string> out;
  std::size_t start = path.empty() || path[0] != '/' ? 0 : 1;
  while (true) {
    auto slash = path.find('/', start);
    out.push_back(path.substr(start, slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return out;
}

void Router::add(std::string method, std::string pattern, Handler handler, bool slow) {
  routes_.push_back(Route{std::move(method), split_path(pattern), std::move(handler),
                          slow ? Lane::worker : Lane::network, Deferred()});
}

void Router::add_long(std::string method, std::string pattern, Handler handler) {
  routes_.push_back(Route{std::move(method), split_path(pattern), std::move(handler),
                          Lane::long_job, Deferred()});
}

void Router::add_deferred(std::string method, std::string pattern, Deferred handler) {
  routes_.push_back(
      Route{std::move(method), split_path(pattern), Handler(), Lane::deferred, std::move(handler)});
}

Router::Match Router::find(Request& req, const Handler** handler, Lane* lane,
                           const Deferred** deferred) const {
  const auto segments = split_path(req.path);
  // Each request segment is decoded at most once and reused by every later route that captures it.
  std::vector<std::optional<std::string>> decoded(segments.size());
  bool path_matched = false;
  for (const auto& route : routes_) {
    if (route.segments.size() != segments.size()) continue;
    std::map<std::string, std::string> params;
    bool ok = true;
    for (std::size_t i = 0; i < segments.size() && ok; ++i) {
      const auto& want = route.segments[i];
      // A segment must be longer than two characters to capture, so "{}" is compared as a literal.
      if (want.size() > 2 && want.front() == '{' && want.back() == '}') {
        if (segments[i].empty()) {
          ok = false;
          break;
        }
        // '+' stays '+' in paths; only query strings decode it as a blank.
        if (!decoded[i]) decoded[i] = percent_decode(segments[i], false);
        if (!decoded[i]) {
          ok = false;
          break;
        }
        params[want.substr(1, want.size() - 2)] = *decoded[i];
      } else if (want != segments[i]) {
        ok = false;
      }
    }
    if (!ok) continue;
    path_matched = true;
    // A GET route also serves HEAD; the first route that fits wins, so earlier routes shadow later
    // ones with the same shape.
    bool method_ok = route.method == req.method || (req.method == "HEAD" && route.method == "GET");
    if (!method_ok) continue;
    // params are replaced only on a full match, so a path-only match with the wrong method leaves
    // req.params as it was.
    req.params = std::move(params);
    *handler = &route.handler;
    // lane and deferred are optional outputs but handler is not; for a deferred route it points to
    // an empty Handler.
    if (lane) *lane = route.lane;
    if (deferred) *deferred = &route.deferred;
    return Match::found;
  }
  return path_matched ? Match::wrong_method : Match::not_found;
}

}  // namespace korvel::http
