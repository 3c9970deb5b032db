// Output turned into valid UTF-8 across chunk boundaries, and the bounded
// snapshot buffer.
#include <gtest/gtest.h>

#include "runner/scrollback.h"

namespace korvel::runner {
namespace {

TEST(RunnerOutputTest, ChunksBecomeValidUtf8WithoutChangingValidText) {
  const std::string text = "a→é😀日本\x1b[31mx\n";
  // Cut at every byte: a character split between chunks comes out whole.
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    Utf8Stream s;
    std::string out = s.feed(text.substr(0, cut));
    EXPECT_TRUE(valid_utf8(out)) << cut;
    out += s.feed(text.substr(cut));
    out += s.flush();
    EXPECT_EQ(out, text) << cut;
  }
  struct Case {
    std::string in;
    std::string out;
  };
  const std::string bad = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"a\xFF"
       "b",
       "a" + bad + "b"},
      {"\xC0\xAF", bad + bad},                      // overlong "/"
      {"\xED\xA0\x80", bad + bad + bad},            // a surrogate
      {"\xF4\x90\x80\x80", bad + bad + bad + bad},  // above U+10FFFF
      {"\xE6\x97"
       "x",
       bad + "x"},               // a broken sequence in the middle
      {"x\xE6\x97", "x" + bad},  // cut at the end of the stream
  };
  for (const auto& c : cases) {
    Utf8Stream s;
    std::string out = s.feed(c.in);
    out += s.flush();
    EXPECT_EQ(out, c.out);
    EXPECT_TRUE(valid_utf8(out));
  }
}

TEST(RunnerOutputTest, ScrollbackDropsWholeLinesOrWholeCharacters) {
  Scrollback lines(64);
  std::string all;
  for (int i = 0; i < 40; ++i) {
    const std::string line = "line " + std::to_string(i) + " 日本\n";
    lines.append(line);
    all += line;
    ASSERT_LE(lines.buffer().size(), 64u);
    ASSERT_EQ(lines.end(), all.size());
    ASSERT_EQ(all.substr(lines.offset()), lines.buffer());
    if (lines.offset() > 0) {
      ASSERT_EQ(all[lines.offset() - 1], '\n');
    }
  }

  // One endless line: cut at a character boundary instead.
  Scrollback endless(50);
  std::string text;
  for (int i = 0; i < 30; ++i) {
    endless.append("日本語");
    text += "日本語";
    ASSERT_LE(endless.buffer().size(), 50u);
    ASSERT_TRUE(valid_utf8(endless.buffer()));
    ASSERT_EQ(text.substr(endless.offset()), endless.buffer());
  }
}

}  // namespace
}  // namespace korvel::runner
