// Helpers shared by the backup tests: a data folder with some of everything,
// and calls that ride out the restart that follows a restore.
#pragma once

#include <sys/stat.h>

#include <thread>

#include "support/test_gateway.h"

namespace korvel::test {

// A GET that retries while the gateway restarts its listener.
inline HttpResult get_when_back(std::uint16_t port, const std::string& target) {
  for (int i = 0;; ++i) {
    try {
      return api_get(port, target);
    } catch (const std::exception&) {
      if (i >= 100) throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
}

inline void chat(std::uint16_t port, const std::string& cid, const std::string& text) {
  auto ws = connect_live(port);
  ASSERT_TRUE(ws);
  ws->send({{"type", "message"}, {"conversation_id", cid}, {"text", text}});
  ASSERT_FALSE(ws->until([](const Json& f) {
                   return f["type"] == "turn_status" && f["running"] == false;
                 }).empty());
}

// A conversation, a memo, a key, settings, a profile and a skill's output.
inline void populate(std::uint16_t port, const fs::path& data_dir) {
  chat(port, "desktop-kept-1", "remember the lighthouse");
  ASSERT_EQ(api_post(port, "/api/memos",
                     {{"filename", "Harbour.md"}, {"content", "# Harbour\nboats and gulls\n"}})
                .status,
            200);
  ASSERT_EQ(api_post(port, "/api/env-keys", {{"values", {{"OPENAI_API_KEY", "sk-kept"}}}}).status,
            200);
  ASSERT_EQ(api_post(port, "/api/agent-settings", {{"theme_preference", "dark"}}).status, 200);
  ASSERT_EQ(api_post(port, "/api/profile", {{"target", "soul"}, {"content", "calm"}}).status, 200);
  write_file(data_dir / "skill-outputs/news/2026-01-31.md", "headlines");
}

inline mode_t file_mode(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

}  // namespace korvel::test
