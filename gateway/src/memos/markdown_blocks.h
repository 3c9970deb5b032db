// Markdown (CommonMark with tables, strike-through and task lists, read by
// md4c) turned into a flat list of printable blocks whose text is Pango
// markup: what the PDF export lays out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvel::memos {

enum class BlockKind { heading, paragraph, item, code, rule, table_row, page_break };

struct Block {
  BlockKind kind = BlockKind::paragraph;
  int level = 0;       // heading level 1-6
  int indent = 0;      // list nesting depth
  int quote = 0;       // block-quote nesting depth
  std::string marker;  // list marker of an item ("•", "3.", "☐")
  std::string markup;  // Pango markup
};

// A Markdown line "\pagebreak" or "\newpage", or an HTML block mentioning
// "page-break", starts a new page.
std::vector<Block> markdown_blocks(std::string_view markdown);

// Text escaped for Pango markup.
std::string markup_escape(std::string_view text);

}  // namespace korvel::memos
