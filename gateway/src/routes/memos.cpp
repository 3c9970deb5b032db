// Memos: Markdown files in <data dir>/notes, listed with pins, saved
// atomically, finalised (title and tags into front matter), searched by text
// and by likeness (the "memo-vector-search" skill: words, and meaning through
// the user's embedding model), exported as PDF.
#include <algorithm>
#include <memory>

#include "memos/finalize.h"
#include "memos/front_matter.h"
#include "memos/library.h"
#include "memos/meaning.h"
#include "memos/naming.h"
#include "memos/pdf.h"
#include "memos/similarity.h"
#include "routes/routes.h"
#include "util/text.h"

namespace korvel::routes {

namespace {

// Most text-search hits a listing query returns; it is passed to find_text.
constexpr std::size_t kMaxTextHits = 500;
// Ceiling for memo-vector-search's limit: asking for 100 yields at most 50.
constexpr std::size_t kMaxRelated = 50;

// Gives nullopt for an acceptable name and a 400 response otherwise, so callers write `if (auto
// bad = ...) return *bad;`.
std::optional<Response> bad_name(const std::string& name) {
  if (memos::is_memo_name(name)) return std::nullopt;
  return http::error_response(
      400, "invalid memo name: a file name ending in .md, without path separators or \"..\"");
}

// The file name member of a body, checked.
std::optional<Response> body_name(const Json& body, std::string& name) {
  auto n = string_member(body, "filename");
  if (!n) return http::error_response(400, "filename is required");
  // The name is stored before it is validated, so a caller still holds it when no error comes
  // back.
  name = *n;
  return bad_name(name);
}

}  // namespace

void register_memos(http::Router& router, app::Context& ctx) {
  // Vectors are made by the user's embedding model when one serves.
  memos::EmbedPort port{[&ctx] { return ctx.engine.embedder(); },
                        [&ctx](const providers::Embedder& e, const std::vector<std::string>& texts,
                               std::function<void(std::optional<std::vector<memos::Vector>>)> done) {
                          // The first function asks the engine for its embedder on every use, so
                          // the model current at the time of each call is the one used.
                          ctx.engine.embed(e, texts, std::move(done));
                        }};
  auto meaning =
      std::make_shared<memos::MeaningIndex>(ctx.config.data_dir / "memo-vectors.db", port);
  // Every change the library reports is forwarded to the meaning index with the memo name and a
  // pointer to its text. The signature lets that pointer be null.
  auto library = std::make_shared<memos::Library>(
      ctx.config.data_dir / "notes", ctx.store, ctx.clock,
      [meaning](const std::string& name, const std::string* text) { meaning->changed(name, text); });
  const std::filesystem::path exports = ctx.config.data_dir / "exports";

  router.get("/api/memos", [library](Request& req) {
    // refresh runs before each listing. A query narrows the list to the names find_text returns,
    // at most kMaxTextHits of them.
    library->refresh();
    const std::string q = util::trim(req.query_param("q").value_or(""));
    if (q.empty()) return http::ok_response({{"memos", library->list()}});
    auto names = library->find_text(q, kMaxTextHits);
    return http::ok_response({{"memos", library->list(&names)}, {"q", q}});
  });

  router.get("/api/memos/{filename}", [library](Request& req) {
    const std::string name = req.params["filename"];
    if (auto bad = bad_name(name)) return *bad;
    // Content is read straight from the folder. pinned and mtime are added only when the library
    // holds an entry for the name.
    auto text = library->folder().read(name);
    if (!text) return http::error_response(404, "memo not found");
    Json tags = Json::array();
    for (auto& t : memos::memo_tags(*text)) tags.push_back(std::move(t));
    Json out{{"filename", name},
             {"content", *text},
             {"title", memos::front_matter_title(*text).value_or("")},
             {"tags", tags}};
    if (auto e = library->entry(name)) {
      out["pinned"] = (*e)["pinned"];
      out["mtime"] = (*e)["mtime"];
    }
    return http::ok_response(out);
  });

  router.post("/api/memos", [library](Request& req) {
    auto body = http::parse_json_object(req, false);
    if (body.failure) return *body.failure;
    if (!body.value.contains("content") || !body.value["content"].is_string())
      return http::error_response(400, "content must be text");
    if (body.value.contains("filename") && !body.value["filename"].is_string())
      return http::error_response(400, "filename must be text");
    // An absent filename is passed to save as an empty string. The reply carries the name save
    // actually used, taken from saved.value.
    const std::string suggested = string_member(body.value, "filename").value_or("");
    auto saved = library->save(suggested, body.value["content"].get<std::string>());
    if (!saved) return http::error_response(500, "save failed: " + saved.error);
    Json out{{"filename", *saved.value}};
    if (auto e = library->entry(*saved.value)) out["memo"] = *e;
    return http::ok_response(out);
  });

  router.del("/api/memos/{filename}", [library](Request& req) {
    const std::string name = req.params["filename"];
    if (auto bad = bad_name(name)) return *bad;
    std::string error;
    // A false result with an empty error means the memo was not there (404); a false result with
    // an error text means removing it failed (500).
    if (!library->remove(name, error)) {
      if (!error.empty()) return http::error_response(500, error);
      return http::error_response(404, "memo not found");
    }
    return http::ok_response({{"filename", name}});
  });

  router.post("/api/memos/pin", [library](Request& req) {
    auto body = http::parse_json_object(req, false);
    if (body.failure) return *body.failure;
    std::string name;
    if (auto bad = body_name(body.value, name)) return *bad;
    if (!body.value.contains("pinned") || !body.value["pinned"].is_boolean())
      return http::error_response(400, "pinned must be true or false");
    const bool pinned = body.value["pinned"].get<bool>();
    // pin returns false for a memo it does not know, which becomes 404.
    if (!library->pin(name, pinned)) return http::error_response(404, "memo not found");
    return http::ok_response({{"filename", name}, {"pinned", pinned}});
  });

  // With a model in the chat role the title and tags are its reading of the
  // memo; without one (or when it fails) they are derived by rule, and the
  // answer's "by" says which.
  router.add_deferred(
      "POST", "/api/memos/finalize",
      [library, &ctx](Request& req, std::function<void(Response)> answer) {
        auto body = http::parse_json_object(req, false);
        if (body.failure) return answer(*body.failure);
        std::string name;
        if (auto bad = body_name(body.value, name)) return answer(*bad);
        auto text = library->folder().read(name);
        if (!text) return answer(http::error_response(404, "memo not found"));
        auto complete = [library, name, answer](std::optional<memos::Suggested> suggested) {
          settle(answer, [&] {
            // Read again: the memo may have been saved while the model thought.
            auto now = library->folder().read(name);
            if (!now) return answer(http::error_response(404, "memo not found"));
            // body_name has accepted the name as ending in the memo suffix, so cutting the suffix
            // length is in range: for example "plan.md" gives the stem "plan".
            const std::string stem = name.substr(0, name.size() - memos::kMemoSuffix.size());
            memos::Finalised f = memos::finalise(*now, stem, suggested);
            // The file is written only when finalise changed the text, so finalising a memo that
            // is already finalised leaves it untouched.
            if (f.text != *now) {
              auto saved = library->rewrite(name, f.text);
              if (!saved)
                return answer(http::error_response(500, "cannot write the memo: " + saved.error));
            }
            answer(http::ok_response({{"filename", name},
                                      {"title", f.title},
                                      {"tags", f.tags},
                                      {"by", suggested ? "model" : "scripted"}}));
          });
        };
        // With no chat model the answer is produced at once with no suggestion, and its "by" is
        // "scripted".
        if (!ctx.engine.model_for("chat")) return complete(std::nullopt);
        ctx.engine.ask("chat", memos::finalise_instruction(), memos::finalise_question(*text),
                       [complete](std::optional<std::string> reply) {
                         // A missing reply, or one read_suggestion cannot use, both reach complete
                         // as nullopt and fall back to the rule.
                         complete(reply ? memos::read_suggestion(*reply) : std::nullopt);
                       });
      });

  // Rendering takes a while: it runs on a worker thread and touches only the
  // memo folder (for a memo sent without its text) and the export folder.
  router.add(
      "POST", "/api/memos/pdf",
      [library, exports](Request& req) {
        auto body = http::parse_json_object(req, false);
        if (body.failure) return *body.failure;
        std::string name;
        if (auto bad = body_name(body.value, name)) return *bad;
        for (const char* member : {"title", "content"}) {
          if (body.value.contains(member) && !body.value[member].is_string())
            return http::error_response(400, std::string(member) + " must be text");
        }
        std::string content;
        // Content sent in the body wins over the stored file, so a PDF can be made for a memo that
        // was never saved.
        if (auto c = string_member(body.value, "content")) {
          content = *c;
        } else if (auto text = library->folder().read(name)) {
          content = *text;
        } else {
          return http::error_response(404, "memo not found");
        }
        std::string title = string_member(body.value, "title").value_or("");
        // A title that is only whitespace counts as absent; the front matter title of the content
        // is used instead, or the empty string.
        if (util::trim(title).empty()) title = memos::front_matter_title(content).value_or("");
        const std::string pdf = memos::pdf_name(name);
        const auto target = exports / pdf;
        std::string error;
        // Only body_of(content) is rendered, under the chosen title, and the file is written to
        // the exports folder under pdf_name(name).
        if (!memos::export_pdf(target, title, memos::body_of(content), error))
          return http::error_response(500, error);
        return http::ok_response({{"path", target.string()}, {"filename", pdf}});
      },
      true);

  // memo-save {content, filename?}: a new memo, as POST /api/memos saves one.
  ctx.skill_runners.add("memo-save", [library](const Json& args) {
    // Any member other than content and filename fails the run; the unknown name is shortened to
    // 60 characters in the message.
    for (const auto& [name, _] : args.items()) {
      if (name != "content" && name != "filename")
        return skills::RunResult::failure("unknown field \"" + util::shorten(name, 60) + "\"");
    }
    auto content = string_member(args, "content");
    if (!content || util::trim(*content).empty())
      return skills::RunResult::failure("content is required (the memo's Markdown)");
    const std::string suggested = string_member(args, "filename").value_or("");
    // The filename is checked only when one is given. An empty one leaves the choice of name to
    // save.
    if (!suggested.empty() && !memos::is_memo_name(suggested))
      return skills::RunResult::failure(
          "invalid memo name: a file name ending in .md, without path separators or \"..\"");
    auto saved = library->save(suggested, *content);
    if (!saved) return skills::RunResult::failure("save failed: " + saved.error);
    skills::RunResult r;
    r.summary = "Saved the memo " + *saved.value;
    r.data = {{"filename", *saved.value}};
    if (auto e = library->entry(*saved.value)) r.data["memo"] = *e;
    return r;
  });

  // Memos close to a query: the word hits (literal matches and shared
  // character trigrams) first, then the memos the embedding model finds close
  // in meaning. Without an embedding model, or when it fails, the word hits
  // alone answer and "method" says so.
  ctx.skill_runners.add_later("memo-vector-search", [library, meaning, &ctx](
                                                        const Json& args, skills::Answer done) {
    auto query = string_member(args, "query");
    if (!query || util::trim(*query).empty())
      return done(skills::RunResult::failure("query is required"));
    // Default number of matches when the caller gives no limit.
    std::size_t limit = 8;
    if (args.contains("limit")) {
      if (!args["limit"].is_number_integer() || args["limit"].get<long long>() < 1)
        return done(skills::RunResult::failure("limit must be a positive whole number"));
      // The value is read as an unsigned size only after it has been checked to be an integer of
      // at least 1.
      limit = std::min<std::size_t>(args["limit"].get<std::size_t>(), kMaxRelated);
    }
    library->refresh();
    // Word hits are computed before the embedding search and stay first in the answer. Meaning
    // hits are never used to reorder them.
    auto words = library->related(*query, limit);
    meaning->search(*query, limit, [library, words, limit, notes = ctx.config.data_dir / "notes",
                                    done](std::optional<memos::MeaningIndex::Found> found) {
      // A meaning hit for a memo already among the word hits raises that memo's score to the
      // larger of the two. A new memo is appended only while fewer than limit are held. For
      // example, with limit 8, 6 word hits and 4 meaning hits of which 1 is shared, the shared
      // memo keeps the higher score and 2 of the 3 new ones are added, giving 8.
      std::vector<memos::Related> merged = words;
      if (found) {
        for (const auto& hit : found->hits) {
          auto same = std::find_if(merged.begin(), merged.end(),
                                   [&](const memos::Related& r) { return r.filename == hit.name; });
          if (same != merged.end()) {
            same->score = std::max(same->score, hit.score);
          } else if (merged.size() < limit) {
            auto e = library->entry(hit.name);
            // The title comes from the library's entry, or is empty when the memo is not listed.
            merged.push_back({hit.name, e ? e->value("title", "") : "", hit.score});
          }
        }
      }
      Json matches = Json::array();
      for (const auto& m : merged) {
        // "file" is the full path under the notes folder, while "filename" is the bare name.
        matches.push_back({{"file", (notes / m.filename).string()},
                           {"filename", m.filename},
                           {"title", m.title},
                           {"score", m.score}});
      }
      skills::RunResult r;
      r.summary = std::to_string(matches.size()) + " related memos";
      // "method" is "embedding" only when the meaning search answered. "model" is added only then.
      r.data = {{"matches", matches},
                {"method", found ? "embedding" : memos::kSimilarityMethod}};
      if (found) r.data["model"] = found->model;
      done(std::move(r));
    });
  });
}

}  // namespace korvel::routes
