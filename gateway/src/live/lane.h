// Work of the live channel that may wait a moment (a chat turn's start, the
// end of a model's answer), run one item per turn of the event loop. Between
// two items the loop serves whatever became ready meanwhile, so a burst of
// turns started at once keeps a /health probe or a page's request waiting
// for one item at most, not for the whole burst. Items run in the order
// they were posted; those still waiting when the lane is destroyed are let go.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <deque>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>

namespace korvel::live {

class Lane {
 public:
  explicit Lane(boost::asio::io_context& io) : state_(std::make_shared<State>(io)) {}
  Lane(const Lane&) = delete;
  Lane& operator=(const Lane&) = delete;

  void post(std::function<void()> work) {
    state_->items.push_back(std::move(work));
    if (!state_->scheduled) schedule(state_);
  }
  std::size_t waiting() const { return state_->items.size(); }

 private:
  struct State {
    explicit State(boost::asio::io_context& io_) : io(io_) {}
    boost::asio::io_context& io;
    std::deque<std::function<void()>> items;
    bool scheduled = false;
  };

  static void schedule(const std::shared_ptr<State>& state) {
    state->scheduled = true;
    boost::asio::post(state->io, [weak = std::weak_ptr<State>(state)] {
      auto s = weak.lock();
      if (!s) return;
      s->scheduled = false;
      if (s->items.empty()) return;
      auto work = std::move(s->items.front());
      s->items.pop_front();
      try {
        work();
      } catch (const std::exception& e) {
        std::cerr << "korvel-devgateway: live work failed: " << e.what() << "\n";
      } catch (...) {
        std::cerr << "korvel-devgateway: live work failed\n";
      }
      // The next item goes behind what is ready now and what this one posted.
      if (!s->items.empty() && !s->scheduled) schedule(s);
    });
  }

  std::shared_ptr<State> state_;
};

}  // namespace korvel::live
