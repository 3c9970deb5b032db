// Maps a method and a path pattern such as "/api/threads/{id}/messages" to a
// handler. Path parameters are percent-decoded, so an encoded "/" stays inside
// one parameter.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "http/message.h"

namespace korvel::http {

using Handler = std::function<Response(Request&)>;
// A handler that answers later, through `answer`, on the network thread
// (after waiting for a model, say) without holding that thread meanwhile.
// The request stays alive until the answer is given.
using Deferred = std::function<void(Request&, std::function<void(Response)> answer)>;

class Router {
 public:
  // Where a handler runs: on the network thread, on a worker for slow
  // reads, or on the worker kept for long jobs (backups, restores), which
  // never holds up the slow reads.
  // Deferred handlers start on the network thread and answer later.
  enum class Lane { network, worker, long_job, deferred };

  void add(std::string method, std::string pattern, Handler handler, bool slow = false);
  void add_long(std::string method, std::string pattern, Handler handler);
  void add_deferred(std::string method, std::string pattern, Deferred handler);
  void get(std::string pattern, Handler h) { add("GET", std::move(pattern), std::move(h)); }
  // A slow read (search and the like): its handler runs on a worker thread,
  // never on the thread that serves the network, and may only read the
  // store through the worker's own connection (app::Workers::reader()).
  void get_slow(std::string pattern, Handler h) {
    add("GET", std::move(pattern), std::move(h), true);
  }
  void post(std::string pattern, Handler h) { add("POST", std::move(pattern), std::move(h)); }
  void put(std::string pattern, Handler h) { add("PUT", std::move(pattern), std::move(h)); }
  void del(std::string pattern, Handler h) { add("DELETE", std::move(pattern), std::move(h)); }

  enum class Match { found, wrong_method, not_found };
  // Looks up the handler and fills req.params. HEAD matches GET routes.
  // `lane` tells where the handler runs.
  // A deferred route's handler comes in `deferred` (and `handler` is empty).
  Match find(Request& req, const Handler** handler, Lane* lane = nullptr,
             const Deferred** deferred = nullptr) const;

 private:
  struct Route {
    std::string method;
    std::vector<std::string> segments;  // "{name}" marks a parameter
    Handler handler;
    Lane lane = Lane::network;
    Deferred deferred;
  };
  std::vector<Route> routes_;
};

// Splits a raw path into its segments ("/a/b/" gives "a", "b", "").
std::vector<std::string> split_path(const std::string& path);

}  // namespace korvel::http
