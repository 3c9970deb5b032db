/*
 * Runs import jobs along one path. start_file or start_text creates a queued job and hands the
 * read to a single background thread, which posts the resulting Material back to the io_context.
 * There begin splits it into chunks and seeds the duplicate keys from existing theme content.
 * schedule and step then analyse one chunk per timer tick until finish records the job as ready or
 * failed. The worker thread never touches running_; mutex_ guards only the read queue it shares.
 * Every state change is saved under kJobs and broadcast through the hub, and apply later merges
 * the approved candidates into their themes.
 */
#include "grow/imports.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <iostream>

#include "live/hub.h"
#include "store/store.h"
#include "util/text.h"

namespace korvel::grow {

namespace asio = boost::asio;

namespace {
constexpr const char* kJobs = "grow-imports";

// Only these two statuses count as in progress; fail_interrupted uses this to find jobs left
// behind.
bool running_status(const Json& job) {
  auto s = job.value("status", std::string());
  return s == "queued" || s == "extracting";
}

// Fills in defaults so that candidates and error are always present, even in records saved without
// them. The id and created_at come from the store record, not from the job data.
Json api_job(const store::Record& r) {
  Json j = r.data;
  j["id"] = r.id;
  j["created_at"] = r.created_at;
  if (!j.contains("candidates")) j["candidates"] = Json::array();
  if (!j.contains("error")) j["error"] = "";
  return j;
}
}  // namespace

// A job's working state from create to finish. job mirrors the stored record, next is the chunk
// the next step analyses, seen holds keys already offered or already in a theme, and timer paces
// the steps.
struct Imports::Running {
  explicit Running(asio::io_context& io) : timer(io) {}
  Json job;
  std::vector<Chunk> chunks;
  std::size_t next = 0;
  std::set<std::string> seen;
  asio::steady_timer timer;
};

Imports::Imports(asio::io_context& io, store::Store& store, live::Hub& hub, Limits limits)
    : io_(io), store_(store), hub_(hub), themes_(store), limits_(limits) {
  // The worker starts here, so reads can be queued as soon as the object exists.
  worker_ = std::thread([this] { worker_loop(); });
}

Imports::~Imports() {
  {
    // The flag is set under the mutex so the worker cannot miss it between checking its predicate
    // and waiting. A read already running sees it only through the atomic, which read_material
    // also receives so a zip read can stop early.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void Imports::worker_loop() {
  for (;;) {
    std::function<void()> read;
    {
      std::unique_lock lock(mutex_);
      // Stopping wins over queued work, so reads still in the queue are dropped.
      wake_.wait(lock, [this] { return stopping_.load() || !reads_.empty(); });
      if (stopping_) return;
      read = std::move(reads_.front());
      reads_.pop_front();
    }
    // The read runs outside the lock, so new reads can be queued meanwhile.
    read();
  }
}

void Imports::fail_interrupted() {
  // Only the stored records are rewritten; nothing is broadcast.
  for (const auto& r : store_.list(kJobs)) {
    if (!running_status(r.data)) continue;
    Json job = r.data;
    job["status"] = "failed";
    job["error"] = "The gateway stopped before the analysis finished. Import the material again.";
    store_.put(kJobs, r.id, job);
  }
}

std::optional<std::string> Imports::create(const std::string& filename) {
  // running_ holds a job from create until finish, so jobs whose read is still queued count toward
  // the cap.
  if (running_.size() >= kMaxActiveImports) return std::nullopt;
  const std::string id = util::make_id("import-");
  Json job = {{"status", "queued"}, {"total_chunks", 0},           {"done_chunks", 0},
              {"error", ""},        {"candidates", Json::array()}, {"filename", filename}};
  auto running = std::make_shared<Running>(io_);
  running->job = job;
  // The job enters running_ before forget_old_jobs runs, so its new record is never removed.
  running_[id] = running;
  save_and_announce(id, job);
  forget_old_jobs();
  return id;
}

std::optional<std::string> Imports::start_file(std::string bytes, std::string filename) {
  const auto created = create(filename);
  if (!created) return std::nullopt;
  const std::string id = *created;
  // The bytes move into a shared_ptr because the queued std::function must be copyable; copies of
  // the lambda then share one buffer.
  auto data = std::make_shared<std::string>(std::move(bytes));
  read_in_background(
      id, [this, data, filename] { return read_material(*data, filename, limits_, &stopping_); });
  return id;
}

std::optional<std::string> Imports::start_text(std::string text) {
  const auto created = create("");
  if (!created) return std::nullopt;
  const std::string id = *created;
  auto data = std::make_shared<std::string>(std::move(text));
  read_in_background(id, [data] { return read_text(*data); });
  return id;
}

void Imports::read_in_background(const std::string& id, std::function<Material()> read) {
  // The posted continuation holds only a weak pointer, so begin is skipped once Imports is gone.
  // If the object is not owned by a shared_ptr, the weak pointer is empty and begin never runs.
  std::weak_ptr<Imports> weak = weak_from_this();
  {
    std::lock_guard lock(mutex_);
    reads_.push_back([this, weak, id, read = std::move(read)] {
      Material material;
      try {
        // An exception from the reader becomes the job's error instead of ending the worker
        // thread.
        material = read();
      } catch (const std::exception& e) {
        material.error = std::string("The material could not be read: ") + e.what();
      }
      // Once stopping has begun, the result is discarded rather than posted.
      if (stopping_) return;
      asio::post(io_, [weak, id, material = std::move(material)]() mutable {
        if (auto self = weak.lock()) self->begin(id, std::move(material));
      });
    });
  }
  wake_.notify_one();
}

void Imports::begin(const std::string& id, Material material) {
  auto it = running_.find(id);
  // A job missing from running_ has already finished, so material that arrives late is ignored.
  if (it == running_.end()) return;
  try {
    if (!material.error.empty()) return finish(id, "failed", material.error);
    auto& run = *it->second;
    run.chunks = make_chunks(material.documents);
    if (run.chunks.empty()) return finish(id, "failed", "The material holds no text.");
    // Facts the themes hold already are not offered again.
    for (const auto& theme : theme_table()) {
      const std::string content = themes_.content(theme);
      std::size_t start = 0;
      while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        auto key = fact_key(std::string_view(content).substr(start, end - start));
        if (!key.empty()) run.seen.insert(std::move(key));
        start = end + 1;
      }
    }
    run.job["status"] = "extracting";
    run.job["total_chunks"] = run.chunks.size();
    save_and_announce(id, run.job);
    schedule(id);
  } catch (const std::exception& e) {
    finish(id, "failed", std::string("The analysis failed: ") + e.what());
  }
}

void Imports::schedule(const std::string& id) {
  auto it = running_.find(id);
  if (it == running_.end()) return;
  std::weak_ptr<Imports> weak = weak_from_this();
  // Each step waits pace_ on the job's own timer. A wait that ends with an error code ends the
  // chain without a step.
  it->second->timer.expires_after(pace_);
  it->second->timer.async_wait([weak, id](const boost::system::error_code& ec) {
    if (ec) return;
    if (auto self = weak.lock()) self->step(id);
  });
}

void Imports::step(const std::string& id) {
  auto it = running_.find(id);
  if (it == running_.end()) return;
  auto& run = *it->second;
  try {
    // Exactly one chunk per call. begin ensures at least one chunk exists, and the job leaves
    // running_ once next reaches the chunk count, so the index stays in range.
    auto found = extract(run.chunks[run.next], run.seen);
    auto& candidates = run.job["candidates"];
    for (auto& c : found) {
      // Past kMaxCandidates, found candidates are dropped, but their keys are already in seen and
      // later chunks are still analysed. Ids follow position (c1, c2, and so on), so they are
      // unique within a job.
      if (candidates.size() >= kMaxCandidates) break;
      Json item = {{"id", "c" + std::to_string(candidates.size() + 1)},
                   {"theme", c.theme},
                   {"text", c.text},
                   {"default_selected", c.default_selected}};
      if (!c.source_hint.empty()) item["source_hint"] = c.source_hint;
      candidates.push_back(std::move(item));
    }
    ++run.next;
    run.job["done_chunks"] = run.next;
    // The last step's progress is saved by finish rather than here.
    if (run.next >= run.chunks.size()) return finish(id, "ready", "");
    save_and_announce(id, run.job);
    schedule(id);
  } catch (const std::exception& e) {
    finish(id, "failed", std::string("The analysis failed: ") + e.what());
  }
}

void Imports::finish(const std::string& id, const std::string& status, const std::string& error) {
  auto it = running_.find(id);
  if (it == running_.end()) return;
  // Copied before the erase so the Running and its job outlive the map entry.
  auto running = it->second;
  // Erasing first frees the slot for create and turns any later begin or step for this id into a
  // no-op.
  running_.erase(it);
  running->job["status"] = status;
  running->job["error"] = error;
  // A job that does not end ready loses its partial candidates.
  if (status != "ready") running->job["candidates"] = Json::array();
  try {
    save_and_announce(id, running->job);
  } catch (const std::exception& e) {
    // A store failure is only logged, because the job has already left running_.
    std::cerr << "korvel-devgateway: import " << id << " could not be recorded: " << e.what()
              << std::endl;
  }
}

void Imports::save_and_announce(const std::string& id, const Json& job) {
  store_.put(kJobs, id, job);
  // The whole job is saved, but only progress fields are broadcast; candidates come through get or
  // list.
  hub_.broadcast({{"type", "agent_event"},
                  {"event",
                   {{"type", "grow_import_update"},
                    {"grow_import",
                     {{"job_id", id},
                      {"status", job.value("status", std::string())},
                      {"total_chunks", job.value("total_chunks", 0)},
                      {"done_chunks", job.value("done_chunks", 0)},
                      {"error", job.value("error", std::string())}}}}}});
}

void Imports::forget_old_jobs() {
  // The store's order is read as oldest first, the reverse of what list() returns, so the oldest
  // finished jobs go first. With 22 records and one of the two oldest still running, excess is 2
  // and the oldest two finished jobs are removed. Running jobs are never removed, so the count can
  // stay above kMaxJobs.
  auto records = store_.list(kJobs);
  std::size_t excess = records.size() > kMaxJobs ? records.size() - kMaxJobs : 0;
  for (const auto& r : records) {
    if (excess == 0) break;
    if (running_.count(r.id)) continue;
    store_.remove(kJobs, r.id);
    --excess;
  }
}

Json Imports::list() const {
  auto records = store_.list(kJobs);
  Json out = Json::array();
  for (auto it = records.rbegin(); it != records.rend(); ++it) out.push_back(api_job(*it));
  return out;
}

std::optional<Json> Imports::get(const std::string& id) const {
  auto r = store_.get(kJobs, id);
  if (!r) return std::nullopt;
  return api_job(*r);
}

Imports::Applied Imports::apply(const std::string& id,
                                const std::vector<std::string>& approved_ids) {
  Applied result;
  auto r = store_.get(kJobs, id);
  if (!r) return {404, "unknown import", 0};
  Json job = r->data;
  const auto status = job.value("status", std::string());
  if (status == "failed") return {409, "this import failed", 0};
  // A job already applied can be applied again. Ids gather in applied_ids without repeats, and
  // append_unique keeps each fact once per theme.
  if (status != "ready" && status != "applied")
    return {409, "the import is still being analysed", 0};
  const std::set<std::string> approved(approved_ids.begin(), approved_ids.end());
  // Facts are grouped by theme so each theme is read and saved once; candidates with an unknown
  // theme were skipped above.
  std::map<std::string, std::vector<std::string>> lines;  // theme -> facts, in candidate order
  Json applied_ids = job.value("applied_ids", Json::array());
  for (const auto& c : job.value("candidates", Json::array())) {
    const auto cid = c.value("id", std::string());
    if (!approved.count(cid) || !find_theme(c.value("theme", std::string()))) continue;
    lines[c["theme"].get<std::string>()].push_back(c.value("text", std::string()));
    if (std::find(applied_ids.begin(), applied_ids.end(), cid) == applied_ids.end()) {
      applied_ids.push_back(cid);
    }
  }
  // The theme saves and the job record are written in one store transaction, and the broadcast
  // follows it.
  store_.transaction([&] {
    for (const auto& [theme_id, facts] : lines) {
      const ThemeInfo& theme = *find_theme(theme_id);
      std::string content = themes_.content(theme);
      std::size_t added = append_unique(content, facts);
      if (added > 0) themes_.save(theme, content);
      // Counts only what append_unique reports as added, so approving the same ids again can
      // report 0.
      result.count += added;
    }
    job["status"] = "applied";
    job["applied_ids"] = applied_ids;
    store_.put(kJobs, id, job);
  });
  save_and_announce(id, job);
  return result;
}

}  // namespace korvel::grow
