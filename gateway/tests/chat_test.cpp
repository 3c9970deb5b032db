// Chat turns of the scripted agent over the live channel.
#include "support/test_gateway.h"

namespace korvel::test {
namespace {

// Adds helpers for building message frames and for picking frames out of what a live connection
// has received.
class ChatTest : public GatewayTest {
 protected:
  // Builds a message frame with empty images and files lists; tests that need attachments
  // overwrite those members.
  static Json message(const std::string& cid, const std::string& text) {
    return {{"type", "message"},
            {"conversation_id", cid},
            {"text", text},
            {"images", Json::array()},
            {"files", Json::array()}};
  }
  // Builds a predicate for until. It matches only the turn_status frame of this conversation that
  // reports running false, so frames of other conversations never end the wait.
  static std::function<bool(const Json&)> turn_end(const std::string& cid) {
    return [cid](const Json& f) {
      return f["type"] == "turn_status" && f["conversation_id"] == cid && f["running"] == false;
    };
  }
  static std::vector<std::string> types(const std::vector<Json>& frames) {
    std::vector<std::string> out;
    for (const auto& f : frames) out.push_back(f["type"]);
    return out;
  }
  // Returns the address of the first frame of the given type, or nullptr if there is none. The
  // pointer stays valid only while frames is alive and unchanged.
  static const Json* find_type(const std::vector<Json>& frames, const std::string& type) {
    for (const auto& f : frames) {
      if (f["type"] == type) return &f;
    }
    return nullptr;
  }
};

TEST_F(ChatTest, TurnSeenBySenderAndAnotherClient) {
  auto sender = connect_live(port_);
  auto other = connect_live(port_);
  ASSERT_TRUE(sender && other);
  // Both connections are counted by health before anything is sent, so both receive the turn.
  EXPECT_EQ(api_get(port_, "/health").json()["clients"], 2);

  const std::string cid = "desktop-abc-123456";
  // The run of spaces is there for the title check below, where it appears as a single space.
  const std::string text = "Please   plan the week ahead for me, including the review meetings";
  sender->send(message(cid, text));
  // Each client collects its own frames until it sees the end of the turn.
  auto mine = sender->until(turn_end(cid));
  auto theirs = other->until(turn_end(cid));
  ASSERT_FALSE(mine.empty());
  ASSERT_FALSE(theirs.empty());

  // The sender sees the whole turn in order.
  auto t = types(mine);
  // Returns the index of the first frame of that type, or t.size() if there is none, so a missing
  // type sorts after every present one.
  auto pos = [&](const std::string& type) {
    return std::find(t.begin(), t.end(), type) - t.begin();
  };
  EXPECT_EQ(t.front(), "turn_status");
  EXPECT_EQ(mine.front()["running"], true);
  EXPECT_LT(pos("thinking"), pos("progress"));
  EXPECT_LT(pos("progress"), pos("reply_delta"));
  EXPECT_LT(pos("reply_delta"), pos("reply"));
  // The sender gets no echo of its own message and no broadcast of its own answer.
  EXPECT_EQ(find_type(mine, "user_message"), nullptr);
  EXPECT_EQ(find_type(mine, "reply_broadcast"), nullptr);
  bool tool_step = false;
  std::string streamed;
  for (const auto& f : mine) {
    if (f["type"] == "progress" && f["text"].get<std::string>().rfind("tool:", 0) == 0)
      tool_step = true;
    if (f["type"] == "reply_delta") streamed += f["delta"].get<std::string>();
    // Every frame that names a conversation must name this one.
    if (f.contains("conversation_id")) {
      EXPECT_EQ(f["conversation_id"], cid);
    }
  }
  EXPECT_TRUE(tool_step);
  const Json* reply = find_type(mine, "reply");
  ASSERT_NE(reply, nullptr);
  // The streamed deltas, joined in order, must equal the final reply exactly.
  EXPECT_EQ(streamed, (*reply)["reply"]);
  EXPECT_EQ((*reply)["intent_mode"], "chat");
  EXPECT_NE((*reply)["reply"].get<std::string>().find("plan the week"), std::string::npos);

  // The other client learns about the message and the answer, not the stream.
  const Json* user_message = find_type(theirs, "user_message");
  ASSERT_NE(user_message, nullptr);
  EXPECT_EQ((*user_message)["text"], text);
  const Json* broadcast = find_type(theirs, "reply_broadcast");
  ASSERT_NE(broadcast, nullptr);
  EXPECT_EQ((*broadcast)["reply"], (*reply)["reply"]);
  // The other client gets neither the deltas nor the reply frame itself.
  EXPECT_EQ(find_type(theirs, "reply_delta"), nullptr);
  EXPECT_EQ(find_type(theirs, "reply"), nullptr);
  const Json* meta = find_type(theirs, "thread_meta");
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ((*meta)["thread"]["id"], cid);

  // Stored: the thread titled from the first message, and both messages.
  auto threads = api_get(port_, "/api/threads").json()["threads"];
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads[0]["id"], cid);
  // The title collapses whitespace and keeps the first 40 characters, which end at inclu, then
  // appends an ellipsis.
  EXPECT_EQ(threads[0]["title"], "Please plan the week ahead for me, inclu…");
  // Two stored messages: the user's message and the assistant's reply.
  EXPECT_EQ(threads[0]["message_count"], 2);
  auto messages = api_get(port_, "/api/threads/" + cid + "/messages").json()["messages"];
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0]["role"], "user");
  EXPECT_EQ(messages[0]["content"], text);
  EXPECT_EQ(messages[1]["role"], "assistant");
  EXPECT_EQ(messages[1]["content"], (*reply)["reply"]);
  EXPECT_NE(messages[0]["id"], messages[1]["id"]);

  // A second message keeps the title and adds to the thread.
  sender->send(message(cid, "And next week?"));
  ASSERT_FALSE(sender->until(turn_end(cid)).empty());
  threads = api_get(port_, "/api/threads").json()["threads"];
  EXPECT_EQ(threads[0]["title"], "Please plan the week ahead for me, inclu…");
  // A later message leaves the title unchanged and adds two messages per turn.
  EXPECT_EQ(threads[0]["message_count"], 4);
}

TEST_F(ChatTest, ScriptedVariants) {
  auto ws = connect_live(port_);
  ASSERT_TRUE(ws);

  // The scripted agent reacts to bracketed markers; with [fail], the turn ends with an error frame
  // instead of a reply.
  ws->send(message("c-fail", "this will [fail] now"));
  auto failed = ws->until(turn_end("c-fail"));
  ASSERT_FALSE(failed.empty());
  const Json* error = find_type(failed, "error");
  ASSERT_NE(error, nullptr);
  EXPECT_EQ((*error)["conversation_id"], "c-fail");
  EXPECT_FALSE((*error)["error"].get<std::string>().empty());
  EXPECT_EQ(find_type(failed, "reply"), nullptr);
  // Only the user's message is stored; a failed turn stores no assistant message.
  EXPECT_EQ(api_get(port_, "/api/threads/c-fail/messages").json()["messages"].size(), 1u);

  ws->send(message("c-demo", "show me a [demo]"));
  auto demo = ws->until(turn_end("c-demo"));
  const Json* reply = find_type(demo, "reply");
  ASSERT_NE(reply, nullptr);
  const std::string answer = (*reply)["reply"];
  // The [demo] reply must contain a heading, a list, bold text, a python block, a link, an
  // artifact block and inline code starting with a slash.
  for (const char* part : {"## ", "- ", "**", "```python", "](https://", "```artifact", "`/"}) {
    EXPECT_NE(answer.find(part), std::string::npos) << part;
  }

  Json with_files = message("c-att", "");
  with_files["text"] = "(attachment)";
  with_files["images"] = Json::array({{{"dataUrl", "data:image/png;base64,AAAA"},
                                       {"mimeType", "image/png"},
                                       {"filename", "a.png"}}});
  // size is the declared byte count of the attached file.
  with_files["files"] = Json::array({{{"dataUrl", "data:text/plain;base64,aGk="},
                                      {"mimeType", "text/plain"},
                                      {"filename", "b.txt"},
                                      {"size", 2}}});
  ws->send(with_files);
  auto att = ws->until(turn_end("c-att"));
  reply = find_type(att, "reply");
  ASSERT_NE(reply, nullptr);
  // One image plus one file gives the count of two.
  EXPECT_NE((*reply)["reply"].get<std::string>().find("Received 2 attachments"), std::string::npos);
}

TEST_F(ChatTest, RefusedMessagesGiveErrorFrames) {
  auto ws = connect_live(port_);
  ASSERT_TRUE(ws);
  // Each case names a frame that must be refused with an error frame of its own.
  const std::vector<std::pair<const char*, Json>> bad = {
      {"no conversation id", {{"type", "message"}, {"text", "hi"}}},
      {"conversation id with a slash",
       {{"type", "message"}, {"conversation_id", "a/b"}, {"text", "hi"}}},
      {"empty message", {{"type", "message"}, {"conversation_id", "c1"}, {"text", "   "}}},
      {"attachment without data URL",
       {{"type", "message"},
        {"conversation_id", "c1"},
        {"text", "x"},
        {"images", Json::array({{{"dataUrl", "http://x"}}})}}},
      // Members of the wrong type are named, not answered with "internal error".
      {"type that is not a text", {{"type", 5}, {"conversation_id", "c1"}, {"text", "x"}}},
      {"intent_mode that is not a text",
       {{"type", "message"}, {"conversation_id", "c1"}, {"text", "x"}, {"intent_mode", 3}}},
      {"attachment name that is not a text",
       {{"type", "message"},
        {"conversation_id", "c1"},
        {"text", "x"},
        {"files", Json::array({{{"dataUrl", "data:text/plain;base64,aGk="}, {"filename", 7}}})}}},
  };
  for (const auto& [name, frame] : bad) {
    SCOPED_TRACE(name);
    ws->send(frame);
    // The refusal must be the very next frame, so no turn starts for a bad message.
    auto f = ws->next();
    ASSERT_TRUE(f);
    EXPECT_EQ((*f)["type"], "error");
    // The error must say what was wrong; the generic text fails the check.
    EXPECT_NE((*f)["error"], "internal error");
  }
  // None of the refused messages creates a thread.
  EXPECT_TRUE(api_get(port_, "/api/threads").json()["threads"].empty());
}

// A message sent the moment the reply is seen is taken, not refused as if
// the agent were still answering.
TEST_F(ChatTest, NextMessageRightAfterTheReplyIsTaken) {
  // A separate gateway with its own data folder, so the fixture's gateway keeps its default
  // settings.
  TempDir dir;
  auto config = test_config(dir.path());
  config.agent_delay = std::chrono::milliseconds(30);  // steps apart, as for a person
  auto gateway = start_gateway(config);
  ASSERT_TRUE(gateway);
  auto ws = connect_live(gateway->port());
  ASSERT_TRUE(ws);
  const std::string cid = "desktop-quick-follow";
  for (const char* text : {"first", "second"}) {
    SCOPED_TRACE(text);
    ws->send(message(cid, text));
    // The wait stops at the reply, before the turn_status that ends the turn, so the second
    // message goes out as early as a client could send it.
    auto frames = ws->until([](const Json& f) { return f["type"] == "reply" || f["type"] == "error"; });
    ASSERT_FALSE(frames.empty());
    // An error here means the second message was refused as if the first turn were still running.
    EXPECT_EQ(frames.back()["type"], "reply") << frames.back().dump();
  }
}

TEST_F(ChatTest, SenderThatLeavesMidTurnDoesNotStopIt) {
  // Stops the fixture's gateway so it can be started again with an agent delay on the same
  // config_.
  TearDown();
  config_.agent_delay = std::chrono::milliseconds(20);
  gateway_ = start_gateway(config_);
  ASSERT_TRUE(gateway_);
  // port_ is read again because the new gateway may listen on a different port.
  port_ = gateway_->port();

  auto watcher = connect_live(port_);
  {
    auto sender = connect_live(port_);
    sender->send(message("c-drop", "a long question"));
    // The first frame received shows that the turn has begun.
    ASSERT_TRUE(sender->next());  // the turn has started
    // A second message while the first is being answered is refused.
    sender->send(message("c-drop", "another"));
    auto frames = sender->until([](const Json& f) { return f["type"] == "error"; });
    ASSERT_FALSE(frames.empty());
    // The sender closes and goes out of scope before its turn has finished.
    sender->close();
  }
  ASSERT_FALSE(
      watcher->until([](const Json& f) { return f["type"] == "reply_broadcast"; }).empty());
  auto messages = api_get(port_, "/api/threads/c-drop/messages").json()["messages"];
  // Exactly two messages: the turn completed, and the refused second message was not stored.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1]["role"], "assistant");
  // The gateway is still healthy after losing the sender mid-turn.
  EXPECT_EQ(api_get(port_, "/health").json()["ok"], true);
}

}  // namespace
}  // namespace korvel::test
