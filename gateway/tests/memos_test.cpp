// Memos: file names, atomic saves, refused names, pins and order, front
// matter, finalising, text and trigram search, PDF export.
#include <array>
#include <cstdio>
#include <set>

#include "memos/finalize.h"
#include "memos/front_matter.h"
#include "memos/markdown_blocks.h"
#include "memos/naming.h"
#include "memos/similarity.h"
#include "support/test_gateway.h"

// Cairo 1.16 keeps a few hundred bytes per PDF that shows text, and
// fontconfig its configuration, past the end of the process: the leak
// checker of sanitizer builds is told these are the libraries' own.
extern "C" const char* __lsan_default_suppressions() {
  // Each line names a library whose leaks the leak checker ignores: "leak:" followed by a pattern
  // matched against the modules on the leak's stack.
  return "leak:libcairo.so\nleak:libfontconfig.so\n";
}

namespace korvel::test {
namespace {

using memos::base_from_text;
using memos::clean_base;
using memos::find_front_matter;
using memos::front_matter_tags;
using memos::front_matter_title;

// Reads the whole file in binary mode, so CRLF and UTF-8 bytes are compared exactly. A file that
// cannot be opened yields an empty string rather than an error.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Hidden files (the temporary files of atomic writes) left in a folder.
std::vector<std::string> hidden_files(const fs::path& dir) {
  std::vector<std::string> out;
  // The directory iterator never yields "." or "..", so any name starting with a dot is a real
  // file left in the folder.
  for (const auto& e : fs::directory_iterator(dir)) {
    const auto name = e.path().filename().string();
    if (name[0] == '.') out.push_back(name);
  }
  return out;
}

// Keeps the list's order, so the tests comparing these vectors check the sort order as well as the
// names.
std::vector<std::string> names_of(const Json& memos) {
  std::vector<std::string> out;
  for (const auto& m : memos) out.push_back(m["filename"]);
  return out;
}

// Each case pairs raw text with the base name it should give, without an extension. Only the first
// non-blank line is used, heading marks are removed, and slashes, ASCII colons, control characters
// and leading or trailing dots are removed. A full-width colon is kept. Text made only of
// forbidden characters or spaces gives an empty base.
TEST(MemoNamingTest, SuggestedNamesAreCleaned) {
  struct Case {
    const char* in;
    const char* base;
  };
  const std::vector<Case> cases = {
      {"# Plan: Q3/Q4 ... review", "Plan Q3Q4 . review"},
      {"\n\n  ## Plan: Q3 / Q4?\nsecond line", "Plan Q3 Q4"},
      {"../../etc/passwd", "etcpasswd"},
      {"..hidden", "hidden"},
      {"trailing dots...", "trailing dots"},
      {"a\tb\x01\x7f c", "ab c"},
      {"会議メモ：来週の予定", "会議メモ：来週の予定"},
      {"<>:\"|?*", ""},
      {"   ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(base_from_text(c.in), c.base);
  }
  EXPECT_EQ(clean_base("notes.MD"), "notes");
  // Cut to 60 characters (not bytes: a Japanese text stays whole characters).
  std::string jp;
  for (int i = 0; i < 70; ++i) jp += "あ";
  // Seventy three-byte characters cut to 60 characters leave 180 bytes; a cut by bytes would have
  // left 60.
  EXPECT_EQ(clean_base(jp).size(), 60u * 3);
  EXPECT_EQ(clean_base(std::string(100, 'x')), std::string(60, 'x'));
  // Every cleaned name is one the gateway accepts back.
  for (const auto& c : cases) {
    // Empty bases are skipped, since they would give the bare name ".md".
    if (*c.base) {
      EXPECT_TRUE(memos::is_memo_name(std::string(c.base) + ".md")) << c.base;
    }
  }

  // free_name asks the callback for each candidate in turn. "a.md" and "a 2.md" are taken, so
  // numbering starts at 2 after a space and the first free name is "a 3.md".
  std::set<std::string> taken = {"a.md", "a 2.md"};
  EXPECT_EQ(memos::free_name("a", [&](const std::string& n) { return taken.count(n) > 0; }),
            "a 3.md");
  // The extension is replaced whatever its case.
  EXPECT_EQ(memos::pdf_name("Notes.MD"), "Notes.pdf");
}

TEST(MemoFrontMatterTest, TitlesReadBackExactlyAfterRepeatedWrites) {
  const std::vector<std::string> titles = {"Plain",
                                           "Quote \" and backslash \\ and \\\"",
                                           "日本語: タイトル",
                                           "'single'",
                                           "tab\there",
                                           "# not a heading"};
  for (const auto& title : titles) {
    SCOPED_TRACE(title);
    std::string text = "Body line\n\n#work\n";
    // With no tags given, only the title field is written into a new block above the text.
    std::string once = memos::with_fields(text, title, std::nullopt);
    EXPECT_EQ(front_matter_title(once), title);
    // Writing the title it read back changes nothing: no escapes pile up.
    std::string twice = memos::with_fields(once, *front_matter_title(once), std::nullopt);
    std::string thrice = memos::with_fields(twice, *front_matter_title(twice), std::nullopt);
    EXPECT_EQ(twice, once);
    EXPECT_EQ(thrice, once);
    // The body begins right after the closing line, so the blank line that with_fields puts
    // between block and text stays part of the body.
    EXPECT_EQ(memos::body_of(once), "\nBody line\n\n#work\n");
  }
  // Titles written by hand in other quoting styles.
  EXPECT_EQ(front_matter_title("---\ntitle: 'It''s'\n---\n"), "It's");
  // A bare value is trimmed at both ends.
  EXPECT_EQ(front_matter_title("---\ntitle:   bare words  \n---\n"), "bare words");
  EXPECT_EQ(front_matter_title("---\ntitle: \"\\u65e5\\n\"\n---\n"), "日\n");
}

TEST(MemoFrontMatterTest, AMarkdownRuleIsNotFrontMatter) {
  struct Case {
    const char* name;
    const char* text;
    bool present;
  };
  // A block counts only when the first line is exactly "---", a closing "---" line follows, and
  // the lines between read as fields, comments or list items. A leading byte-order mark and CRLF
  // line ends are still accepted.
  const std::vector<Case> cases = {
      {"rule, paragraph, rule", "---\nJust a paragraph here\n---\nMore text\n", false},
      {"rule then prose with a colon", "---\nTo do today: call Ann\n---\n", false},
      {"rule with text on its line", "--- notes\ntitle: x\n---\n", false},
      {"two rules", "---\n---\nbody\n", false},
      {"no closing line", "---\ntitle: x\nbody\n", false},
      {"heading inside rules", "---\n# Heading\n---\n", false},
      {"a field", "---\ntitle: x\n---\nbody\n", true},
      {"fields, comment, block list", "---\n# made by hand\ntags:\n  - a\n  - \"b c\"\n---\n",
       true},
      {"byte-order mark and CRLF", "\xEF\xBB\xBF---\r\ntitle: \"x\"\r\n---\r\nbody", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(find_front_matter(c.text).present, c.present);
  }
  // Tags can be a block list or a flow list; quotes are removed, and a comma inside quotes stays
  // part of the tag.
  EXPECT_EQ(front_matter_tags("---\n# made by hand\ntags:\n  - a\n  - \"b c\"\n---\n"),
            (std::vector<std::string>{"a", "b c"}));
  EXPECT_EQ(front_matter_tags("---\ntags: [ a, 'b', \"c, d\" ]\n---\n"),
            (std::vector<std::string>{"a", "b", "c, d"}));

  // Giving a rule-first memo a title puts a new block on top and keeps the text.
  const std::string prose = "---\nJust a paragraph here\n---\nMore text\n";
  // Text with no real block gets a new one on top, with the title quoted, the tags as a flow list,
  // and a blank line before the unchanged original.
  const std::string titled = memos::with_fields(prose, "T", std::vector<std::string>{"x"});
  EXPECT_EQ(titled, "---\ntitle: \"T\"\ntags: [x]\n---\n\n" + prose);
  EXPECT_EQ(front_matter_title(titled), "T");
  EXPECT_EQ(memos::body_of(titled), "\n" + prose);
  // Replacing fields of an existing block keeps its other lines and the body.
  const std::string kept =
      memos::with_fields("---\nauthor: me\ntitle: old\ntags:\n  - z\n---\nbody #b\n", "new",
                         std::vector<std::string>{"b"});
  // In an existing block, unrelated keys keep their place, the title is rewritten in quoted form,
  // and a block-list tags field becomes a flow list. The body is untouched.
  EXPECT_EQ(kept, "---\nauthor: me\ntitle: \"new\"\ntags: [b]\n---\nbody #b\n");
}

TEST(MemoFrontMatterTest, Hashtags) {
  // A tag needs '#' at the start of a word followed by a letter, digit or underscore, so "#
  // heading", "##h" and "a#b" are skipped. A repeated "#work" is kept once, in first-seen order.
  EXPECT_EQ(memos::hashtags("#work text #日本語タグ and #ideas_2\n# heading ##h a#b #work"),
            (std::vector<std::string>{"work", "日本語タグ", "ideas_2"}));
  // Front-matter tags come first, then body hashtags not already present.
  EXPECT_EQ(memos::memo_tags("---\ntags: [x, work]\n---\nbody #work #y\n"),
            (std::vector<std::string>{"x", "work", "y"}));
}

TEST(MemoFinaliseTest, TitleAndTagsFollowFixedRules) {
  // The first heading wins even when a bold line comes before it. Tags are the hashtags in their
  // order, written into the front matter.
  auto f = memos::finalise("\n**Status** line first\n\n## Launch plan\n\nText #launch #q3\n", "x");
  EXPECT_EQ(f.title, "Launch plan");
  EXPECT_EQ(f.tags, (std::vector<std::string>{"launch", "q3"}));
  EXPECT_EQ(front_matter_title(f.text), "Launch plan");
  EXPECT_EQ(front_matter_tags(f.text), f.tags);
  // Finalising again keeps everything as it is.
  EXPECT_EQ(memos::finalise(f.text, "x").text, f.text);

  // Without hashtags: words that recur, most frequent first; a title set
  // by hand is kept.
  auto words = memos::finalise(
      "---\ntitle: Mine\n---\nThe budget review. Budget numbers, 予算 and 予算 again; review.\n",
      "x");
  EXPECT_EQ(words.title, "Mine");
  EXPECT_EQ(words.tags, (std::vector<std::string>{"budget", "review", "予算"}));
  // Nothing to go by: the file name.
  EXPECT_EQ(memos::finalise("   \n", "fallback").title, "fallback");
}

TEST(MemoSimilarityTest, RelatedByTrigrams) {
  const auto doc = memos::make_profile("Planning the project kickoff with the design team");
  const auto other = memos::make_profile("Grocery list: apples, bread, milk");
  const auto q = memos::make_profile("project plans", false);
  // Relatedness is measured against kRelatedThreshold. "project plans" shares trigrams with
  // "Planning the project", but none worth the threshold with the grocery list.
  EXPECT_GE(memos::relatedness(q, doc), memos::kRelatedThreshold);
  EXPECT_LT(memos::relatedness(q, other), memos::kRelatedThreshold);
  const auto jp = memos::make_profile("来週の会議の議事録をまとめる");
  EXPECT_GE(memos::relatedness(memos::make_profile("会議の議事", false), jp),
            memos::kRelatedThreshold);
  // A word piece in the middle of Japanese text counts fully.
  EXPECT_GE(memos::relatedness(memos::make_profile("議事録", false), jp), 0.9);
  // Short queries count only when contained.
  EXPECT_EQ(memos::relatedness(memos::make_profile("PL", false), doc), 1.0);
  EXPECT_EQ(memos::relatedness(memos::make_profile("zq", false), doc), 0.0);
}

TEST(MemoMarkdownTest, BlocksForPrinting) {
  // Each block carries a kind, a list marker, escaped inline markup and an indent. Here &, < and >
  // are escaped; *em* and `c` become <i> and <tt>; a soft line break becomes a space; bullets
  // become •; numbers are kept; a checked task becomes ☑; "---" is a rule; and "\pagebreak" is a
  // page break.
  auto blocks = memos::markdown_blocks(
      "# Title & <x>\n\nPara *em* `c`\nsoft\n\n- one\n- two\n  1. nested\n\n```\ncode <b>\n```\n"
      "\n---\n\n\\pagebreak\n\n- [x] done\n");
  std::vector<std::pair<memos::BlockKind, std::string>> got;
  for (const auto& b : blocks) got.emplace_back(b.kind, b.marker + "|" + b.markup);
  using K = memos::BlockKind;
  const std::vector<std::pair<memos::BlockKind, std::string>> want = {
      {K::heading, "|Title &amp; &lt;x&gt;"},
      {K::paragraph, "|Para <i>em</i> <tt>c</tt> soft"},
      {K::item, "•|one"},
      {K::item, "•|two"},
      {K::item, "1.|nested"},
      {K::code, "|code &lt;b&gt;"},
      {K::rule, "|"},
      {K::page_break, "|"},
      {K::item, "☑|done"},
  };
  EXPECT_EQ(got, want);
  // Block 4 is "1. nested", written two spaces in under "- two".
  EXPECT_EQ(blocks[4].indent, 2);
}

// Helpers over the HTTP API. save and list also check for status 200; notes is the memo folder
// inside the data folder.
class MemoApiTest : public GatewayTest {
 protected:
  fs::path notes() const { return config_.data_dir / "notes"; }
  Json save(const std::string& filename, const std::string& content) {
    auto res = api_post(port_, "/api/memos", {{"filename", filename}, {"content", content}});
    EXPECT_EQ(res.status, 200) << res.body;
    return res.json();
  }
  Json list(const std::string& query = "") {
    auto res = api_get(port_, "/api/memos" + query);
    EXPECT_EQ(res.status, 200) << res.body;
    return res.json()["memos"];
  }
  void set_clock(std::int64_t epoch_ms) {
    ASSERT_EQ(api_post(port_, "/api/_test/clock", {{"epoch_ms", epoch_ms}}).status, 200);
  }
  // The old gateway is destroyed first, then a new one starts with the same configuration and so
  // the same data folder. It may listen on another port, so port_ is refreshed.
  void restart() {
    gateway_.reset();
    gateway_ = start_gateway(config_);
    ASSERT_TRUE(gateway_);
    port_ = gateway_->port();
  }
};

TEST_F(MemoApiTest, SavingNamesMemosSafelyAndUniquely) {
  // A suggestion is cleaned and made unique; the stored name is answered.
  EXPECT_EQ(save("Plan Q3Q4 . review", "one")["filename"], "Plan Q3Q4 . review.md");
  // A second save under the same suggestion gets the " 2" suffix instead of replacing the first
  // memo.
  EXPECT_EQ(save("Plan Q3Q4 . review", "two")["filename"], "Plan Q3Q4 . review 2.md");
  EXPECT_EQ(save("../../evil", "x")["filename"], "evil.md");
  EXPECT_TRUE(fs::exists(notes() / "evil.md"));
  // Without a name, the first line names it.
  EXPECT_EQ(save("", "## Weekly: sync\nbody")["filename"], "Weekly sync.md");
  // An unsafe name that ends in .md is cleaned too, and never replaces
  // another memo.
  EXPECT_EQ(save("../evil.md", "y")["filename"], "evil 2.md");
  EXPECT_EQ(read_text(notes() / "evil.md"), "x");
  // A memo's own name replaces it in place.
  auto again = save("Plan Q3Q4 . review.md", "one, edited");
  EXPECT_EQ(again["filename"], "Plan Q3Q4 . review.md");
  EXPECT_EQ(read_text(notes() / "Plan Q3Q4 . review.md"), "one, edited");
  // A long name written outside the gateway is still saved under its name.
  const std::string long_name = std::string(80, 'L') + ".md";
  write_file(notes() / long_name, "outside");
  EXPECT_EQ(save(long_name, "inside")["filename"], long_name);
  EXPECT_EQ(read_text(notes() / long_name), "inside");
  // Names of many bytes a character: 60 four-byte characters as suggested,
  // and an existing memo whose name takes all 255 bytes a file name may have.
  std::string emoji;
  for (int i = 0; i < 60; ++i) emoji += "\U0001F600";
  // Sixty four-byte characters make 240 bytes, plus ".md" gives 243; with " 2" the second name is
  // 245, still within 255.
  EXPECT_EQ(save(emoji, "smiles")["filename"], emoji + ".md");
  EXPECT_EQ(save(emoji, "more smiles")["filename"], emoji + " 2.md");
  const std::string longest = std::string(252, 'M') + ".md";
  write_file(notes() / longest, "outside");
  EXPECT_EQ(save(longest, "full length")["filename"], longest);
  EXPECT_EQ(read_text(notes() / longest), "full length");

  // A missing content field and a non-string filename are both refused.
  EXPECT_EQ(api_post(port_, "/api/memos", {{"filename", "a.md"}}).status, 400);
  EXPECT_EQ(api_post(port_, "/api/memos", {{"filename", 3}, {"content", "x"}}).status, 400);
  EXPECT_TRUE(hidden_files(notes()).empty());
  // The "../../evil" and "../evil.md" saves never wrote outside the memo folder.
  EXPECT_FALSE(fs::exists(config_.data_dir / "evil.md"));
}

TEST_F(MemoApiTest, SavesAreWholeAndLeaveNoTemporaryFiles) {
  std::string big;
  // Forty thousand lines of mixed ASCII and Japanese, so a partial write would show as a shorter
  // or mixed file on read-back.
  for (int i = 0; i < 40000; ++i) big += "line " + std::to_string(i) + " 日本語\n";
  for (int round = 0; round < 3; ++round) {
    const std::string content = big + "round " + std::to_string(round);
    ASSERT_EQ(save("big.md", content)["filename"], "big.md");
    EXPECT_EQ(read_text(notes() / "big.md"), content);
    auto got = api_get(port_, "/api/memos/big.md");
    EXPECT_EQ(got.json()["content"], content);
  }
  EXPECT_TRUE(hidden_files(notes()).empty());

  // A write that cannot replace the name fails as a failure, and leaves the
  // folder as it was.
  fs::create_directories(notes() / "blocked.md");
  auto res = api_post(port_, "/api/memos", {{"filename", "blocked.md"}, {"content", "x"}});
  EXPECT_EQ(res.status, 500);
  EXPECT_EQ(res.json()["ok"], false);
  EXPECT_TRUE(fs::is_directory(notes() / "blocked.md"));
  EXPECT_TRUE(hidden_files(notes()).empty());
}

TEST_F(MemoApiTest, NamesThatCouldLeaveTheFolderAreRefused) {
  write_file(config_.data_dir / "secret.md", "outside the memo folder");
  write_file(notes() / "ok.md", "inside");
  // Every name is refused once decoded. The reasons include encoded slashes or backslashes, NUL or
  // newline bytes, a wrong or upper-case extension, a leading dot, a double dot, and names that
  // are only dots or only ".md".
  const std::vector<std::string> encoded = {
      "..%2Fsecret.md", "%2e%2e%2fsecret.md", "..%5Csecret.md", "a%00.md",    "%2Fetc%2Fx.md",
      "x..md",          "ok.md%00.txt",       "notes.txt",      ".hidden.md", "..",
      "ok.MD",          "a%0Ab.md",           "%2e%2e",         ".md"};
  for (const auto& name : encoded) {
    SCOPED_TRACE(name);
    auto got = api_get(port_, "/api/memos/" + name);
    EXPECT_EQ(got.status, 400);
    EXPECT_EQ(got.json()["ok"], false);
    EXPECT_EQ(api_delete(port_, "/api/memos/" + name).status, 400);
  }
  // The same name check applies to the filename in POST bodies.
  for (const char* path : {"/api/memos/pin", "/api/memos/finalize", "/api/memos/pdf"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(
        api_post(port_, path, {{"filename", "../secret.md"}, {"pinned", true}, {"content", "x"}})
            .status,
        400);
  }
  EXPECT_EQ(read_text(config_.data_dir / "secret.md"), "outside the memo folder");
  EXPECT_EQ(api_get(port_, "/api/memos/ok.md").json()["content"], "inside");
  // A well-formed name that does not exist gives 404, not 400.
  EXPECT_EQ(api_get(port_, "/api/memos/missing.md").status, 404);
  EXPECT_EQ(api_delete(port_, "/api/memos/missing.md").status, 404);
  // An encoded name that is safe once decoded is served.
  write_file(notes() / "a b#c?.md", "odd");
  // Space, '#' and '?' must be percent-encoded in the path, or '#' and '?' would end it.
  EXPECT_EQ(api_get(port_, "/api/memos/a%20b%23c%3F.md").json()["content"], "odd");
}

TEST_F(MemoApiTest, PinnedFirstThenNewestAndPinsSurviveARestart) {
  set_clock(1767225600000);  // 2026-01-01
  save("old", "oldest memo");
  // Each clock step is 86,400,000 ms, one day later than the one before.
  set_clock(1767312000000);
  save("mid", "middle memo");
  set_clock(1767398400000);
  save("new", "newest memo #tag");
  // Unpinned memos are listed newest save first.
  EXPECT_EQ(names_of(list()), (std::vector<std::string>{"new.md", "mid.md", "old.md"}));
  auto first = list()[0];
  // The gateway clock's time at the save (it runs on from the time set).
  EXPECT_EQ(first["mtime"].get<std::string>().substr(0, 17), "2026-01-03T00:00:");
  EXPECT_EQ(first["preview"], "newest memo #tag");
  EXPECT_EQ(first["tags"], Json::array({"tag"}));
  EXPECT_EQ(first["pinned"], false);

  ASSERT_EQ(api_post(port_, "/api/memos/pin", {{"filename", "old.md"}, {"pinned", true}}).status,
            200);
  // A pin moves old.md to the top; the rest stay newest first.
  EXPECT_EQ(names_of(list()), (std::vector<std::string>{"old.md", "new.md", "mid.md"}));
  // An unknown memo gives 404; a non-boolean pinned value gives 400.
  EXPECT_EQ(api_post(port_, "/api/memos/pin", {{"filename", "nope.md"}, {"pinned", true}}).status,
            404);
  EXPECT_EQ(api_post(port_, "/api/memos/pin", {{"filename", "old.md"}, {"pinned", "yes"}}).status,
            400);
  // Saving a pinned memo keeps its pin.
  set_clock(1767484800000);
  save("old.md", "oldest memo, edited");
  EXPECT_EQ(list()[0]["pinned"], true);

  // Pins and the order survive the restart.
  restart();
  EXPECT_EQ(names_of(list()), (std::vector<std::string>{"old.md", "new.md", "mid.md"}));
  // The folder is the truth: files added or removed outside are picked up.
  write_file(notes() / "dropped in.md", "---\ntitle: \"From outside\"\n---\nhello");
  fs::remove(notes() / "mid.md");
  auto now = list();
  // The list reads the folder again on each call, taking the title from the front matter and the
  // preview from the body after it.
  EXPECT_EQ(names_of(now), (std::vector<std::string>{"old.md", "dropped in.md", "new.md"}));
  EXPECT_EQ(now[1]["title"], "From outside");
  EXPECT_EQ(now[1]["preview"], "hello");
  ASSERT_EQ(api_delete(port_, "/api/memos/new.md").status, 200);
  EXPECT_FALSE(fs::exists(notes() / "new.md"));
  EXPECT_EQ(names_of(list()), (std::vector<std::string>{"old.md", "dropped in.md"}));
}

TEST_F(MemoApiTest, FinaliseWritesTitleAndTagsIntoFrontMatter) {
  const std::string body = "# Trip: Kyoto\n\nTrain at 9. #travel #京都\n";
  save("Trip Kyoto", body);
  auto res = api_post(port_, "/api/memos/finalize", {{"filename", "Trip Kyoto.md"}});
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(res.json()["title"], "Trip: Kyoto");
  EXPECT_EQ(res.json()["tags"], Json::array({"travel", "京都"}));
  const std::string text = api_get(port_, "/api/memos/Trip%20Kyoto.md").json()["content"];
  // The heading's colon is kept in the title, unlike in the file name. The block is followed by a
  // blank line and then the untouched body.
  EXPECT_EQ(text, "---\ntitle: \"Trip: Kyoto\"\ntags: [travel, 京都]\n---\n\n" + body);
  EXPECT_EQ(list()[0]["title"], "Trip: Kyoto");
  // Again: the same answer and the same file.
  auto again = api_post(port_, "/api/memos/finalize", {{"filename", "Trip Kyoto.md"}});
  EXPECT_EQ(again.json()["title"], "Trip: Kyoto");
  EXPECT_EQ(api_get(port_, "/api/memos/Trip%20Kyoto.md").json()["content"], text);
  // An unknown memo gives 404; a request without filename gives 400.
  EXPECT_EQ(api_post(port_, "/api/memos/finalize", {{"filename", "gone.md"}}).status, 404);
  EXPECT_EQ(api_post(port_, "/api/memos/finalize", Json::object()).status, 400);
}

TEST_F(MemoApiTest, TextSearchAndRelatedMemos) {
  save("kickoff", "Planning the project kickoff with the design team.");
  save("minutes", "来週の会議の議事録をまとめる");
  save("groceries", "Apples, bread and milk. 100% \"organic\"");
  save("quotes", "---\ntitle: \"Design review\"\n---\nNothing else.");

  auto names = [&](const std::string& q) {
    auto l = names_of(list("?q=" + q));
    std::sort(l.begin(), l.end());
    return l;
  };
  // Search ignores case.
  EXPECT_EQ(names("PROJECT"), (std::vector<std::string>{"kickoff.md"}));
  EXPECT_EQ(names("%E8%AD%B0%E4%BA%8B"), (std::vector<std::string>{"minutes.md"}));  // 議事
  // The front-matter title is searched too: "Design review" matches "design".
  EXPECT_EQ(names("design"), (std::vector<std::string>{"kickoff.md", "quotes.md"}));
  // Query syntax in the text is matched literally, never run.
  EXPECT_EQ(names("%22organic%22"), (std::vector<std::string>{"groceries.md"}));
  EXPECT_TRUE(names("milk%20OR%20design").empty());
  // '%' is literal: "0%" is found in "100%", while "x%" matches nothing, so it does not act as a
  // wildcard.
  EXPECT_EQ(names("0%25"), (std::vector<std::string>{"groceries.md"}));
  EXPECT_TRUE(names("x%25").empty());

  // The related-memo search is called as a skill with its args wrapped in "args".
  auto related = [&](const Json& args) {
    auto res = api_post(port_, "/api/skill/memo-vector-search", {{"args", args}});
    EXPECT_EQ(res.status, 200);
    return res.json();
  };
  auto r = related({{"query", "project plans"}, {"limit", 8}});
  EXPECT_EQ(r["ok"], true);
  EXPECT_EQ(r["data"]["method"], "lexical-ngram");
  ASSERT_EQ(r["data"]["matches"].size(), 1u) << r.dump();
  const std::string file = r["data"]["matches"][0]["file"];
  // "file" is the full path inside the memo folder; "filename" is the bare name.
  EXPECT_EQ(fs::path(file), notes() / "kickoff.md");
  auto jp = related({{"query", "会議の議事"}, {"limit", 8}});
  ASSERT_FALSE(jp["data"]["matches"].empty());
  EXPECT_EQ(jp["data"]["matches"][0]["filename"], "minutes.md");
  // "de" is in both "design" and "Design review"; limit 1 caps the answer at one match.
  EXPECT_EQ(related({{"query", "de"}, {"limit", 1}})["data"]["matches"].size(), 1u);
  // A blank query or a negative limit still answers 200, but with ok false.
  EXPECT_EQ(related({{"query", "  "}})["ok"], false);
  EXPECT_EQ(related({{"query", "x"}, {"limit", -1}})["ok"], false);
}

TEST_F(MemoApiTest, PdfExportHoldsJapaneseAndEnglishText) {
  // The test needs the pdftotext tool to read the PDF back, and is skipped without it.
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "no pdftotext";
  std::string content =
      "# 会議メモ\n\nEnglish line for the record.\n\n- first item\n- 二つ目の項目\n\n"
      "```\nint main() { return 0; }\n```\n\n";
  // Eighty paragraphs push the text past one page.
  for (int i = 0; i < 80; ++i)
    content += "Paragraph " + std::to_string(i) + " fills the pages.\n\n";
  content += "Last line 最後の行\n";
  save("report", content);
  auto res =
      api_post(port_, "/api/memos/pdf",
               {{"filename", "report.md"}, {"title", "Quarterly report"}, {"content", content}});
  ASSERT_EQ(res.status, 200) << res.body;
  auto body = res.json();
  EXPECT_EQ(body["filename"], "report.pdf");
  const fs::path pdf = body["path"].get<std::string>();
  // Exports go to an "exports" folder in the data folder, named with .pdf.
  EXPECT_EQ(pdf, config_.data_dir / "exports" / "report.pdf");
  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_TRUE(hidden_files(pdf.parent_path()).empty());

  const fs::path txt = dir_.path() / "report.txt";
  ASSERT_EQ(
      std::system(("pdftotext -enc UTF-8 '" + pdf.string() + "' '" + txt.string() + "'").c_str()),
      0);
  const std::string text = read_text(txt);
  for (const char* expected : {"Quarterly report", "会議メモ", "English line for the record.",
                               "二つ目の項目", "int main() { return 0; }", "Last line 最後の行"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  }
  // The text runs over more than one page.
  EXPECT_GE(std::count(text.begin(), text.end(), '\f'), 2);

  // Served to the interface by /api/file.
  auto served = api_get(port_, "/api/file?path=" + pdf.string());
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.body.substr(0, 5), "%PDF-");

  // Without text in the request the saved memo is printed.
  auto saved = api_post(port_, "/api/memos/pdf", {{"filename", "report.md"}});
  EXPECT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(api_post(port_, "/api/memos/pdf", {{"filename", "gone.md"}}).status, 404);
  // A non-string title is refused.
  EXPECT_EQ(api_post(port_, "/api/memos/pdf", {{"filename", "report.md"}, {"title", 1}}).status,
            400);
}

}  // namespace
}  // namespace korvel::test
