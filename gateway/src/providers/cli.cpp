/*
 * Runs a coding-agent program once per chat turn and streams its standard output to a ChatSink.
 * CliProvider builds the command line and one flat prompt. CliChat spawns the program in its own
 * process group with three pipes, writes the prompt to its standard input, and reads standard
 * output and standard error asynchronously on the io_context. The run ends once: with success or
 * an error after both pipes close, with an error when the answer is too large, or without any
 * callback when the CliChat is destroyed, which kills the process group.
 */
#include "providers/cli.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <cstring>
#include <map>

#include "access/child_process.h"
#include "providers/stream_parsers.h"

extern char** environ;

namespace korvel::providers {

namespace asio = boost::asio;

// Only these two ids map to a program, and the empty result marks every other provider as not a
// CLI one.
std::string cli_program(const std::string& provider_id) {
  if (provider_id == "claude-code") return "claude";
  if (provider_id == "codex") return "codex";
  return {};
}

std::vector<std::string> program_environment(
    const Env& env, const std::vector<std::pair<std::string, std::string>>& extra) {
  // A std::map keeps each name once, and later sources overwrite earlier ones: first the gateway
  // environment, then the stored keys that passed_to_programs accepts, then extra.
  std::map<std::string, std::string> vars;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : env.stored()) {
    if (passed_to_programs(name)) vars[name] = value;
  }
  for (const auto& [name, value] : extra) vars[name] = value;
  std::vector<std::string> out;
  for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
  return out;
}

namespace {

// Standard error is appended only while it is below this size, so the kept text can go past it by
// at most one 4096-byte read.
constexpr std::size_t kMaxStderr = 16 * 1024;

// One run of the program.
class CliChat : public ChatStream {
 public:
  CliChat(asio::io_context& io, std::size_t max_answer, std::string label, Env env, ChatSink sink)
      : max_answer_(max_answer),
        out_(io), err_(io), in_(io), label_(std::move(label)), env_(std::move(env)),
        sink_(std::move(sink)) {}
  // Clearing alive_ makes queued handlers return at once. Setting ended_ before stop() means the
  // sink's done is never called when the run is dropped.
  ~CliChat() override {
    *alive_ = false;
    ended_ = true;
    stop();
  }

  std::optional<std::string> start(const std::string& path, const std::vector<std::string>& argv,
                                   const std::filesystem::path& cwd, std::string prompt) {
    int in[2], out[2], err[2];
    // O_CLOEXEC keeps the gateway's pipe ends out of the child, while the dup2 actions give the
    // child its ends as descriptors 0, 1 and 2. Each failure closes the pipes already made.
    if (::pipe2(in, O_CLOEXEC) != 0) return std::string("cannot make a pipe");
    if (::pipe2(out, O_CLOEXEC) != 0) {
      ::close(in[0]), ::close(in[1]);
      return std::string("cannot make a pipe");
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
      ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
      return std::string("cannot make a pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // The child starts with no blocked signals and every handler at its default, so the SIGPIPE
    // the gateway ignores is not passed on. A pgroup of 0 makes the child lead a new process
    // group, which stop() kills as a whole.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto vars = program_environment(env_);
    std::vector<char*> envp;
    for (const auto& v : vars) envp.push_back(const_cast<char*>(v.c_str()));
    envp.push_back(nullptr);
    const int rc = ::posix_spawn(&pid_, path.c_str(), &actions, &attr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(in[0]), ::close(out[1]), ::close(err[1]);
    if (rc != 0) {
      pid_ = -1;
      ::close(in[1]), ::close(out[0]), ::close(err[0]);
      return "cannot start " + path + ": " + std::strerror(rc);
    }
    in_.assign(in[1]);
    out_.assign(out[0]);
    err_.assign(err[0]);
    // The prompt is kept in a member because async_write reads the buffer until it completes.
    // Standard input is closed afterwards, whether or not the write succeeded, so the program sees
    // where the prompt ends.
    prompt_ = std::move(prompt);
    asio::async_write(in_, asio::buffer(prompt_),
                      [this, alive = alive_](const boost::system::error_code&, std::size_t) {
                        if (!*alive) return;
                        boost::system::error_code ignored;
                        in_.close(ignored);
                      });
    read_out();
    read_err();
    return std::nullopt;
  }

 private:
  void read_out() {
    out_.async_read_some(asio::buffer(out_buf_), [this, alive = alive_](
                                                     const boost::system::error_code& ec,
                                                     std::size_t n) {
      if (!*alive || ended_) return;
      if (ec) {
        out_open_ = false;
        return maybe_end();
      }
      received_ += n;
      if (received_ > max_answer_) return end("The answer from " + label_ + " is larger than allowed");
      // utf8_ may hold back part of a chunk, and only the text it returns goes to the sink. The
      // delta call can end the run, and then no further read is queued.
      std::string text = utf8_.feed(std::string_view(out_buf_.data(), n));
      if (!text.empty()) {
        answered_ = true;
        sink_.delta(std::move(text));
        if (ended_) return;
      }
      read_out();
    });
  }
  void read_err() {
    err_.async_read_some(asio::buffer(err_buf_), [this, alive = alive_](
                                                     const boost::system::error_code& ec,
                                                     std::size_t n) {
      if (!*alive || ended_) return;
      if (ec) {
        err_open_ = false;
        return maybe_end();
      }
      if (stderr_.size() < kMaxStderr) stderr_.append(err_buf_.data(), n);
      read_err();
    });
  }
  void maybe_end() {
    // Both pipes must report closed first, so the text still held in utf8_ is flushed before the
    // exit status is awaited.
    if (out_open_ || err_open_) return;
    std::string rest = utf8_.finish();
    if (!rest.empty()) {
      answered_ = true;
      sink_.delta(std::move(rest));
      if (ended_) return;
    }
    int status = 0;
    if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_) pid_ = -1;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return end(std::nullopt);
    // The message keeps the tail of standard error, with trailing blanks and newlines trimmed, and
    // past 400 bytes only the last 400 with an ellipsis in front. For example, exit code 2 with
    // "bad flag\n" gives "Claude Code ended with exit code 2: bad flag".
    std::string why = stderr_;
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    if (why.size() > 400) why = "…" + why.substr(why.size() - 400);
    const std::string code = WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                                               : std::string("a signal");
    end(label_ + " ended with " + code + (why.empty() ? std::string() : ": " + why));
  }
  void end(std::optional<std::string> error) {
    if (ended_) return;
    ended_ = true;
    stop();
    if (error) error = env_.redact(*error);
    // done is copied first, because calling it may destroy this CliChat and its sink_ with it.
    auto done = sink_.done;
    done(std::move(error));
  }
  void stop() {
    boost::system::error_code ignored;
    in_.close(ignored);
    out_.close(ignored);
    err_.close(ignored);
    if (pid_ > 0) {
      ::kill(-pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

  // Handlers still queued when the run is dropped find this false.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::size_t max_answer_;
  asio::posix::stream_descriptor out_, err_, in_;
  std::string label_;
  Env env_;
  ChatSink sink_;
  pid_t pid_ = -1;
  std::string prompt_;
  std::array<char, 16384> out_buf_{};
  std::array<char, 4096> err_buf_{};
  std::string stderr_;
  Utf8Joiner utf8_;
  std::size_t received_ = 0;
  bool out_open_ = true, err_open_ = true, answered_ = false, ended_ = false;
};

// The whole conversation as one prompt: the instructions, the earlier turns,
// then the new message.
std::string flat_prompt(const ChatRequest& req) {
  // With system "Be brief" and the messages user "hi", assistant "hello", user "and?", the prompt
  // holds the system text, the history lines "User: hi" and "Assistant: hello", the request line,
  // then "and?". Any role other than assistant is written as User.
  std::string p;
  if (!req.system.empty()) p += req.system + "\n\n";
  if (req.messages.size() > 1) {
    p += "The conversation so far:\n";
    for (std::size_t i = 0; i + 1 < req.messages.size(); ++i) {
      const auto& m = req.messages[i];
      p += (m.role == "assistant" ? "Assistant: " : "User: ") + m.content + "\n";
    }
    p += "\nAnswer the user's new message:\n";
  }
  if (!req.messages.empty()) p += req.messages.back().content;
  return p;
}

class CliProvider : public Provider {
 public:
  explicit CliProvider(const std::string& id)
      : id_(id), label_(id == "codex" ? "Codex" : "Claude Code"), program_(cli_program(id)) {}
  std::string label() const override { return label_; }
  std::optional<std::string> missing(const Env&) const override {
    if (access::find_program(program_)) return std::nullopt;
    return label_ + " is not installed: the program " + program_ + " is not on the PATH";
  }
  Started chat(Services& services, const ChatRequest& req, const Env& env,
               ChatSink sink) override {
    auto path = access::find_program(program_);
    if (!path) return {nullptr, *missing(env)};
    std::vector<std::string> argv{program_};
    // codex runs as "codex exec --skip-git-repo-check [--model m] -", and claude runs as "claude
    // -p --output-format text [--model m]". In both cases the prompt goes to standard input.
    if (id_ == "codex") {
      argv.insert(argv.end(), {"exec", "--skip-git-repo-check"});
      if (!req.model.empty()) argv.insert(argv.end(), {"--model", req.model});
      argv.push_back("-");
    } else {
      argv.insert(argv.end(), {"-p", "--output-format", "text"});
      if (!req.model.empty()) argv.insert(argv.end(), {"--model", req.model});
    }
    auto chat = std::make_unique<CliChat>(services.io, services.max_answer, label_, env, std::move(sink));
    if (auto error = chat->start(*path, argv, req.workdir, flat_prompt(req)))
      return {nullptr, *error};
    return {std::move(chat), ""};
  }

 private:
  std::string id_;
  std::string label_;
  std::string program_;
};

}  // namespace

std::unique_ptr<Provider> make_cli_provider(const std::string& id) {
  return std::make_unique<CliProvider>(id);
}

}  // namespace korvel::providers
