// Candidate facts drawn from imported material: statements that sound like
// something about the user, each assigned to the theme it fits best. The
// rules are plain and deterministic, so the same material always gives the
// same candidates.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "grow/material.h"

namespace korvel::grow {

struct Candidate {
  std::string id;
  std::string theme;
  std::string text;
  std::string source_hint;
  bool default_selected = false;  // said in the first person: recommended
};

// One step of an analysis: a run of lines from one document.
struct Chunk {
  std::string source;
  std::vector<std::string> lines;
};

inline constexpr std::size_t kChunkLines = 200;
// An analysis stops collecting past this many candidates.
inline constexpr std::size_t kMaxCandidates = 300;

std::vector<Chunk> make_chunks(const std::vector<Document>& documents);

// The statements of a line: split after sentence ends (". ", "! ", "? ", "。", "！", "？").
std::vector<std::string> sentences(std::string_view line);

// The theme a statement belongs to (empty when none) and whether the user
// speaks of themself in it.
struct Reading {
  std::string theme;
  bool first_person = false;
};
Reading read_statement(std::string_view statement);

// Candidates of one chunk, in order; a fact whose key is in `seen` is left out
// and every new key is added. Ids are left for the caller.
std::vector<Candidate> extract(const Chunk& chunk, std::set<std::string>& seen);

}  // namespace korvel::grow
