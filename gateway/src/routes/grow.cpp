// Grow: the themes the agent has learned about its user, the questions it
// asks, conversations that start with one of them, and imports of past
// material from which candidate facts are drawn for the user to approve.
#include <memory>

#include "grow/imports.h"
#include "grow/themes.h"
#include "live/script.h"
#include "routes/routes.h"
#include "util/text.h"

namespace korvel::routes {

namespace {

// Largest file or pasted text taken for an import.
constexpr std::size_t kMaxImportBytes = 8u * 1024 * 1024;
// Cap on the shown name of an upload, in bytes; display_name cuts a longer name at a UTF-8
// character boundary so no multi-byte character is split.
constexpr std::size_t kMaxFilenameBytes = 200;

// Checks only the shape of a theme id: 1 to 64 characters, each a lowercase ASCII letter, digit,
// '-' or '_'. For example "work-life" passes, while "Work" and "a b" fail. It does not look the id
// up with grow::find_theme as the theme routes do.
bool valid_theme(const std::string& t) {
  if (t.empty() || t.size() > 64) return false;
  for (char c : t) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) return false;
  }
  return true;
}

// The name an upload is shown under: its last path segment without control
// characters, shortened. It only labels the material; nothing is written
// under it.
std::string display_name(const std::string& decoded) {
  // Looks for both separators, so Windows and POSIX paths reduce to the file name: "C:\docs/a.txt"
  // becomes "a.txt".
  auto cut = decoded.find_last_of("/\\");
  std::string base = cut == std::string::npos ? decoded : decoded.substr(cut + 1);
  std::string clean;
  for (char c : base) {
    // Drops bytes below 0x20 and DEL. Bytes of 0x80 and above are kept, so UTF-8 names survive
    // whole.
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) clean.push_back(c);
  }
  if (clean.size() > kMaxFilenameBytes) {
    clean.resize(util::utf8_floor(clean, kMaxFilenameBytes));
  }
  // Trimming comes after the cut, so a name of only spaces or control characters ends up empty.
  return util::trim(clean);
}

// GET and POST on a theme both answer in this shape. After a save, the content is read back from
// the store rather than echoed from the request.
Json theme_json(const grow::ThemeInfo& t, const std::string& content, util::Lang lang) {
  return {{"theme", t.id}, {"label", t.label_in(lang)}, {"content", content}};
}

// Sent when start_file or start_text returns no job id; the count in the message comes from
// grow::kMaxActiveImports.
Response too_many_imports() {
  return http::error_response(
      429, std::to_string(grow::kMaxActiveImports) +
               " imports are being analysed already; wait until one of them is ready, then "
               "import again");
}

}  // namespace

void register_grow(http::Router& router, app::Context& ctx) {
  auto themes = std::make_shared<grow::Themes>(ctx.store);
  auto imports = std::make_shared<grow::Imports>(ctx.io, ctx.store, ctx.hub);
  // Runs once at registration, before any import route can start a new job.
  imports->fail_interrupted();

  // Opens a new conversation under a fresh id, with the theme's opening question as the first,
  // assistant-authored message. It then broadcasts thread_meta so connected clients list the
  // thread.
  router.post("/api/grow/start", [&ctx](Request& req) {
    auto body = http::parse_json_object(req, false);
    if (body.failure) return *body.failure;
    const std::string theme = string_member(body.value, "theme").value_or("");
    if (!valid_theme(theme)) return http::error_response(400, "unknown theme");
    const std::string id = util::make_id("grow-");
    const std::string title = live::grow_title(theme, request_lang(req));
    const std::string message = live::grow_opening(theme, request_lang(req));
    bool created = false;
    // The created flag is not read afterwards; the id comes fresh from util::make_id.
    ctx.threads.ensure(id, title, created);
    ctx.threads.add_message(id, "assistant", message);
    // The broadcast happens only when the thread can be found again after the message is added.
    if (auto t = ctx.threads.find(id)) ctx.hub.broadcast({{"type", "thread_meta"}, {"thread", *t}});
    return http::ok_response({{"conversation_id", id}, {"title", title}, {"message", message}});
  });

  router.get("/api/grow/themes", [themes](Request& req) {
    return http::ok_response({{"themes", themes->list(request_lang(req))}});
  });

  router.get("/api/grow/themes/{id}", [themes](Request& req) {
    const auto* theme = grow::find_theme(req.params["id"]);
    if (!theme) return http::error_response(404, "unknown theme");
    return http::ok_response(theme_json(*theme, themes->content(*theme), request_lang(req)));
  });

  router.post("/api/grow/themes/{id}", [themes](Request& req) {
    const auto* theme = grow::find_theme(req.params["id"]);
    if (!theme) return http::error_response(404, "unknown theme");
    auto body = http::parse_json_object(req, false);
    if (body.failure) return *body.failure;
    auto it = body.value.find("content");
    if (it == body.value.end() || !it->is_string()) {
      return http::error_response(400, "content must be a text");
    }
    const auto& content = it->get_ref<const std::string&>();
    // The limit is counted in bytes of the UTF-8 text, not in characters, and an oversized text
    // gets 413 rather than 400.
    if (content.size() > grow::kMaxThemeBytes) {
      return http::error_response(413, "the theme is too long");
    }
    themes->save(*theme, content);
    return http::ok_response(theme_json(*theme, themes->content(*theme), request_lang(req)));
  });

  router.get("/api/grow/questions", [](Request& req) {
    const util::Lang lang = request_lang(req);
    Json sections = Json::array();
    for (const auto& t : grow::theme_table()) {
      sections.push_back(
          {{"theme", t.id}, {"label", t.label_in(lang)}, {"questions", t.questions_in(lang)}});
    }
    return http::ok_response({{"sections", sections}});
  });

  // Two forms share this route. With an x-filename header the raw body is the file. Without it the
  // body is a JSON object whose "text" member is the material.
  router.post("/api/grow/import", [imports](Request& req) {
    const std::string raw_name = req.header("x-filename");
    if (!raw_name.empty()) {
      auto decoded = http::percent_decode(raw_name, false);
      if (!decoded) return http::error_response(400, "x-filename is not a valid encoded name");
      // The header is decoded before the body is checked, so a bad name is reported even for an
      // empty upload.
      if (req.body.empty()) return http::error_response(400, "the file is empty");
      if (req.body.size() > kMaxImportBytes) {
        return http::error_response(413, "the file is larger than 8 MB");
      }
      const std::string name = display_name(*decoded);
      // The format is judged from both the bytes and the cleaned name, and anything not recognised
      // gets 415.
      if (!grow::detect_format(req.body, name)) {
        return http::error_response(415, "only zip, json, txt and md files can be imported");
      }
      // The body is moved into the job, so req.body is not used after this line.
      auto id = imports->start_file(std::move(req.body), name);
      if (!id) return too_many_imports();
      return http::ok_response({{"job_id", *id}});
    }
    auto body = http::parse_json_object(req, false);
    if (body.failure) return *body.failure;
    auto text = string_member(body.value, "text");
    // Whitespace-only text is rejected, but the 8 MB check measures the untrimmed text.
    if (!text || util::trim(*text).empty()) return http::error_response(400, "text is required");
    if (text->size() > kMaxImportBytes) {
      return http::error_response(413, "the text is larger than 8 MB");
    }
    auto id = imports->start_text(std::move(*text));
    if (!id) return too_many_imports();
    return http::ok_response({{"job_id", *id}});
  });

  router.get("/api/grow/import/jobs", [imports](Request&) {
    return http::ok_response({{"jobs", imports->list()}});
  });

  router.get("/api/grow/import/jobs/{id}", [imports](Request& req) {
    auto job = imports->get(req.params["id"]);
    if (!job) return http::error_response(404, "unknown import");
    return http::ok_response({{"job", *job}});
  });

  router.post("/api/grow/import/jobs/{id}/apply", [imports](Request& req) {
    auto body = http::parse_json_object(req, false);
    if (body.failure) return *body.failure;
    auto it = body.value.find("approved_ids");
    if (it == body.value.end() || !it->is_array()) {
      return http::error_response(400, "approved_ids must be a list of candidate ids");
    }
    std::vector<std::string> ids;
    // A single non-string element rejects the whole request before anything is applied. Duplicate
    // ids are passed on as given.
    for (const auto& v : *it) {
      if (!v.is_string()) return http::error_response(400, "approved_ids must hold texts");
      ids.push_back(v.get<std::string>());
    }
    auto result = imports->apply(req.params["id"], ids);
    // apply reports its own status; any status other than 200 becomes the HTTP error with its
    // text.
    if (result.status != 200) return http::error_response(result.status, result.error);
    return http::ok_response({{"applied", result.count}});
  });

  if (ctx.config.test_hooks) {
    // Slows the analysis down so a test can catch a job half way.
    router.post("/api/_test/grow/pace", [imports](Request& req) {
      auto body = http::parse_json_object(req, false);
      if (body.failure) return *body.failure;
      auto it = body.value.find("chunk_ms");
      // Zero is accepted, as is any larger count of milliseconds.
      if (it == body.value.end() || !it->is_number_integer() || it->get<long long>() < 0) {
        return http::error_response(400, "chunk_ms must be a count of milliseconds");
      }
      imports->set_pace(std::chrono::milliseconds(it->get<long long>()));
      return http::ok_response();
    });
  }
}

}  // namespace korvel::routes
