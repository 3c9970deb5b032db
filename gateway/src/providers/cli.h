// Coding-agent programs (claude, codex) answering a chat turn: run once,
// non-interactively, in the workspace, the prompt on standard input and the
// answer read from standard output as it comes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "providers/provider.h"

namespace korvel::providers {

// The program name of a CLI provider ("claude", "codex"); empty for others.
std::string cli_program(const std::string& provider_id);

// The environment a coding-agent program gets: the gateway's own, with the
// stored keys added except those that change how programs run.
std::vector<std::string> program_environment(const Env& env,
                                             const std::vector<std::pair<std::string, std::string>>& extra = {});

std::unique_ptr<Provider> make_cli_provider(const std::string& id);

}  // namespace korvel::providers
