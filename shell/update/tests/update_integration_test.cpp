// The updater against a loopback server, with keys and signatures made by the
// minisign program: a newer signed build installs and relaunches; every
// tampered, foreign, older, missing or stalled one leaves the installed
// version exactly as it was.
#include <gtest/gtest.h>
#include <archive_entry.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "layout.h"
#include "loopback_server.h"
#include "signing.h"
#include "updater.h"

namespace korvel::update {
namespace {
namespace fs = std::filesystem;
using testing::ArchiveEntry;
using testing::LoopbackServer;
using testing::make_tar_gz;

// Reads the whole file as raw bytes; if the file cannot be opened, the stream reads nothing and
// the result is an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
// Creates parent folders first, so one call can write a deep path such as
// root_/0.1.37/bin/korvel-desktop. The temporary stream is flushed and closed at the end of its
// statement, before the mode is applied, so 0755 leaves a runnable script.
void write_file(const fs::path& path, const std::string& content, unsigned mode = 0644) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
  fs::permissions(path, static_cast<fs::perms>(mode));
}

// Runs the command with no input and all output discarded. It returns std::system's raw wait
// status, which is 0 only when the shell exited with 0.
int run(const std::string& command) {
  return std::system((command + " </dev/null >/dev/null 2>&1").c_str());
}

// A build of the application as its archive holds it: the program reports its
// version and arguments.
std::string build_archive(const std::string& version) {
  // The archive holds a bin/korvel-desktop script with mode 0755 and a
  // share/korvel-desktop/VERSION file. The script echoes its version and then its arguments, so a
  // relaunch of build 0.2.0 with --from-update prints "korvel-desktop 0.2.0 --from-update".
  return make_tar_gz(
      {{"bin/korvel-desktop", "#!/bin/sh\necho \"korvel-desktop " + version + " $*\"\n", 0755},
       {"share/korvel-desktop/VERSION", version + "\n"}});
}

// Each test gets a fresh install folder with 0.1.37 as current and its own loopback server. The
// two minisign key pairs are made once and shared by the whole suite.
class UpdateIntegration : public ::testing::Test {
 protected:
  // Key generation runs an external program, so both pairs are made once per suite. "release" is
  // the key config() trusts; "other" exists only to sign the wrong-key case. -W makes keys without
  // a password, so signing never prompts.
  static void SetUpTestSuite() {
    std::string pattern = (fs::temp_directory_path() / "korvel-update-it-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place and creates the folder, so it needs the string's
    // mutable buffer.
    keys_ = ::mkdtemp(pattern.data());
    // KORVEL_MINISIGN comes from the build as the path of the minisign program. An empty value
    // stops the suite before any key is made.
    ASSERT_EQ(std::string(KORVEL_MINISIGN).empty(), false) << "minisign is not installed";
    for (const char* name : {"release", "other"}) {
      ASSERT_EQ(run(std::string(KORVEL_MINISIGN) + " -G -W -p " + (keys_ / name).string() +
                    ".pub -s " + (keys_ / name).string() + ".sec"),
                0);
    }
  }
  static void TearDownTestSuite() { fs::remove_all(keys_); }

  // Builds <dir>/lib/korvel-desktop/0.1.37 with a program and a VERSION file. This matches the
  // current_version of "0.1.37" that config() reports.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvel-update-case-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    root_ = dir_ / "lib" / "korvel-desktop";
    write_file(root_ / "0.1.37/bin/korvel-desktop", "#!/bin/sh\necho \"korvel-desktop 0.1.37\"\n",
               0755);
    write_file(root_ / "0.1.37/share/korvel-desktop/VERSION", "0.1.37\n");
    // The link target is relative, so current names a version folder beside it; an absolute target
    // is refused by the layout, as the unit tests show.
    fs::create_directory_symlink("0.1.37", root_ / "current");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // minisign's signature of `bytes` with a key and trusted comment.
  std::string sign(const std::string& bytes, const std::string& comment,
                   const std::string& key = "release", const std::string& flags = "") {
    // The bytes and their signature (to-sign.minisig) live in the per-test folder, and each call
    // overwrites both.
    const auto file = dir_ / "to-sign";
    write_file(file, bytes);
    // -t sets the trusted comment, which minisign signs together with the file. The updater
    // compares its version and platform fields against the manifest and its own platform. The
    // extra flags carry -l for the legacy case.
    EXPECT_EQ(
        run(std::string(KORVEL_MINISIGN) + " -S " + flags + " -s " + (keys_ / key).string() +
            ".sec -m " + file.string() + " -x " + file.string() + ".minisig -t '" + comment + "'"),
        0);
    // Returns the full .minisig text, which goes into the manifest's signature field unchanged.
    return read_file(file.string() + ".minisig");
  }
  static std::string comment(const std::string& version,
                             const std::string& platform = "linux-x86_64") {
    // Tab-separated key:value fields. For example, comment("0.1.30") under a manifest offering
    // 0.2.0 yields "signature is for version 0.1.30".
    return "timestamp:1700000000\tfile:korvel-desktop.tar.gz\tversion:" + version +
           "\tplatform:" + platform;
  }
  // The build setting's form: the base64 of the public-key file.
  static std::string public_key(const std::string& key = "release") {
    // Reads the release key by default, so the wrong-key case fails only because its signature
    // came from "other".
    return testing::to_base64(read_file(keys_ / (key + ".pub")));
  }
  std::string manifest(const std::string& version, const std::string& signature,
                       const std::string& platform = "linux-x86_64") {
    // Has exactly one platform entry. Its url points back at this server's archive route, so both
    // check and install talk to the loopback server.
    nlohmann::json doc = {
        {"version", version},
        {"notes", "Fixes"},
        {"pub_date", "2025-06-01T12:00:00Z"},
        {"platforms",
         {{platform, {{"url", server_.url("/korvel-desktop.tar.gz")}, {"signature", signature}}}}}};
    return doc.dump();
  }
  void serve(const std::string& manifest_text, const std::string& archive) {
    // Clearing first drops any routes an earlier case set, such as a 404 or a hanging archive. In
    // the cases below, the third response field carries a redirect location and a true fourth
    // field makes the route stop answering.
    server_.clear();
    server_.set("/latest.json", {200, manifest_text, "", false});
    server_.set("/korvel-desktop.tar.gz", {200, archive, "", false});
  }
  UpdaterConfig config() {
    UpdaterConfig c;
    // The endpoint is plain http on loopback, which is accepted only because allow_loopback_http
    // is set below.
    c.endpoint = server_.url("/latest.json");
    c.public_key = public_key();
    c.current_version = "0.1.37";
    c.install_root = root_;
    c.url_policy.allow_loopback_http = true;
    // A 1-second stall limit ends the hanging cases quickly. The bad-offer loop requires each
    // attempt to finish in under 8 seconds, well below the 10-second totals.
    c.manifest_limits.stall_seconds = 1;
    c.manifest_limits.total = std::chrono::seconds(10);
    c.archive_limits.stall_seconds = 1;
    c.archive_limits.total = std::chrono::seconds(10);
    return c;
  }
  // Check, then install what it offers: the first error, "no update", or "installed".
  std::string attempt(const UpdaterConfig& c) {
    // check yields an error, an empty optional meaning no newer version, or an offer. The "check:
    // " and "install: " prefixes let each case state which stage refused it.
    const Updater updater(c);
    auto offer = updater.check();
    if (!offer) return "check: " + offer.error();
    if (!offer->has_value()) return "no update";
    auto installed = updater.install(**offer);
    if (!installed) return "install: " + installed.error();
    return "installed";
  }
  // Everything under the install folder but the lock file.
  std::map<std::string, std::string> snapshot() {
    // recursive_directory_iterator does not follow directory links by default, so current is
    // recorded as its target text, not walked. The .lock file is skipped, so a lock left by an
    // attempt does not count as a change.
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      const auto relative = fs::relative(entry.path(), root_).string();
      if (relative == ".lock") continue;
      if (entry.is_symlink()) {
        out[relative] = "-> " + fs::read_symlink(entry.path()).string();
      } else if (entry.is_regular_file()) {
        out[relative] = read_file(entry.path());
      } else {
        out[relative] = "dir";
      }
    }
    return out;
  }

  // Static so the keys made in SetUpTestSuite outlive each test's fixture instance.
  static inline fs::path keys_;
  fs::path dir_;
  fs::path root_;
  LoopbackServer server_;
};

TEST_F(UpdateIntegration, NewerSignedBuildInstallsAndTheRelaunchedProgramReportsIt) {
  const auto archive = build_archive("0.2.0");
  serve(manifest("0.2.0", sign(archive, comment("0.2.0"))), archive);

  // The probe reads the endpoint, key and install folder from these variables. 2>&1 puts its error
  // messages into the captured output, so a failure prints them.
  const std::string command = "KORVEL_UPDATE_ENDPOINT='" + server_.url("/latest.json") +
                              "' KORVEL_UPDATE_PUBLIC_KEY='" + public_key() +
                              "' KORVEL_UPDATE_ROOT='" + root_.string() + "' " +
                              KORVEL_UPDATE_PROBE + " --from-update 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  // pclose returns the wait status. The probe's own failure paths exit with 1 or 3, so 0 here
  // means the relaunched 0.2.0 script ran and ended normally.
  EXPECT_EQ(::pclose(pipe), 0) << output;
  // The relaunched script prints the new version followed by the arguments passed on from the
  // probe.
  EXPECT_NE(output.find("korvel-desktop 0.2.0 --from-update"), std::string::npos) << output;

  EXPECT_EQ(current_version(root_), "0.2.0");
  EXPECT_EQ(fs::read_symlink(root_ / "current"), "0.2.0");
  EXPECT_FALSE(fs::exists(root_ / "0.1.37"));  // not running: cleaned up
  for (const auto& entry : fs::directory_iterator(root_)) {
    // rfind(prefix, 0) == 0 is a starts-with test, so no .staging- folder may be left behind after
    // a successful install.
    EXPECT_NE(entry.path().filename().string().rfind(".staging-", 0), 0u) << entry.path();
  }
  // The old program, started again, hands over to the new one.
  EXPECT_EQ(handoff_target(root_, "0.1.37", "/usr/bin/korvel-desktop"), installed_program(root_));
}

// All cases share one install tree and one server. Each case must leave the tree exactly as it
// began and must not write outside it.
TEST_F(UpdateIntegration, EveryBadOfferLeavesTheInstalledVersionUntouched) {
  const auto archive = build_archive("0.2.0");
  const auto good_signature = sign(archive, comment("0.2.0"));
  // An absolute path, used both as an archive entry name and as the place checked afterwards.
  const std::string outside = (dir_ / "escaped").string();

  // arrange sets up the server, configure adjusts the config, and expected is a required prefix of
  // the outcome.
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::function<void(UpdaterConfig&)> configure;
    const char* expected;
  };
  auto none = [](UpdaterConfig&) {};
  const Case cases[] = {
      {"tampered archive",
       [&] {
         auto tampered = archive;
         // Flipping one bit in the middle of the archive bytes leaves the manifest and its
         // signature intact. The check passes, and only the download, when verified during
         // install, fails to match.
         tampered[tampered.size() / 2] ^= 0x20;
         serve(manifest("0.2.0", good_signature), tampered);
       },
       none, "install: the downloaded update does not match its signature"},
      {"wrong key",
       [&] { serve(manifest("0.2.0", sign(archive, comment("0.2.0"), "other")), archive); }, none,
       "check: the update was signed with key"},
      {"edited trusted comment",
       [&] {
         auto signature = good_signature;
         // The trusted comment sits as plain text in the .minisig file. Replacing the 13
         // characters of "version:0.2.0" changes it without re-signing, so the signature over the
         // comment no longer verifies.
         signature.replace(signature.find("version:0.2.0"), 13, "version:0.3.0");
         serve(manifest("0.3.0", signature), build_archive("0.3.0"));
       },
       none, "check: the update's signature is not valid"},
      {"legacy signature",
       [&] { serve(manifest("0.2.0", sign(archive, comment("0.2.0"), "release", "-l")), archive); },
       none, "check: legacy"},
      {"older version",
       [&] {
         const auto old = build_archive("0.1.30");
         serve(manifest("0.1.30", sign(old, comment("0.1.30"))), old);
       },
       none, "no update"},
      {"same version",
       [&] {
         const auto same = build_archive("0.1.37");
         serve(manifest("0.1.37", sign(same, comment("0.1.37"))), same);
       },
       none, "no update"},
      {"old signed build offered as new",
       [&] {
         const auto old = build_archive("0.1.30");
         // A real, correctly signed 0.1.30 build offered under version 0.2.0. Only the version in
         // its trusted comment reveals the downgrade.
         serve(manifest("0.2.0", sign(old, comment("0.1.30"))), old);
       },
       none, "check: the update offers version 0.2.0 but its signature is for version 0.1.30"},
      {"build signed for another platform",
       [&] {
         serve(manifest("0.2.0", sign(archive, comment("0.2.0", "darwin-aarch64"))), archive);
       },
       none, "check: the update's signature is for darwin-aarch64"},
      {"missing platform",
       [&] { serve(manifest("0.2.0", good_signature, "darwin-aarch64"), archive); }, none,
       "check: the update manifest has no build for linux-x86_64"},
      {"manifest 404", [&] { server_.clear(); }, none,
       "check: the update server answered HTTP 404"},
      {"archive 404",
       [&] {
         serve(manifest("0.2.0", good_signature), archive);
         // Overrides only the archive route, so the check succeeds and the failure comes during
         // install.
         server_.set("/korvel-desktop.tar.gz", {404, "gone", "", false});
       },
       none, "install: the update server answered HTTP 404"},
      {"hanging manifest",
       [&] {
         server_.clear();
         // The manifest route answers nothing, so the 1-second stall limit must end the check.
         server_.set("/latest.json", {200, "", "", true});
       },
       none, "check: the update server stopped answering"},
      {"hanging archive",
       [&] {
         serve(manifest("0.2.0", good_signature), archive);
         server_.set("/korvel-desktop.tar.gz", {200, "", "", true});
       },
       none, "install: the update server stopped answering"},
      {"path-escaping entry",
       [&] {
         // The second entry's name climbs above the archive's top folder through "..".
         const auto evil = make_tar_gz(
             {{"bin/korvel-desktop", "#!/bin/sh\n", 0755}, {"../../../escaped", "gotcha"}});
         serve(manifest("0.2.0", sign(evil, comment("0.2.0"))), evil);
       },
       none, "install: the update archive holds an entry that cannot be unpacked safely"},
      {"absolute entry",
       [&] {
         const auto evil =
             make_tar_gz({{"bin/korvel-desktop", "#!/bin/sh\n", 0755}, {outside, "gotcha"}});
         serve(manifest("0.2.0", sign(evil, comment("0.2.0"))), evil);
       },
       none, "install: the update archive holds an entry that cannot be unpacked safely"},
      {"archive without the program",
       [&] {
         // Carries a VERSION file but no program, so a well-formed, signed archive is still
         // refused.
         const auto empty = make_tar_gz({{"share/korvel-desktop/VERSION", "0.2.0\n"}});
         serve(manifest("0.2.0", sign(empty, comment("0.2.0"))), empty);
       },
       none, "install: the update archive has no bin/korvel-desktop program"},
      {"archive over the size cap", [&] { serve(manifest("0.2.0", good_signature), archive); },
       [](UpdaterConfig& c) { c.archive_limits.max_bytes = 100; },
       "install: the update is larger than the limit"},
      {"redirect to plain http",
       [&] {
         serve(manifest("0.2.0", good_signature), archive);
         // The redirect leads to plain http on a non-loopback host, which the policy refuses even
         // with allow_loopback_http set.
         server_.set("/korvel-desktop.tar.gz",
                     {302, "", "http://updates.example/korvel-desktop.tar.gz"});
       },
       none, "install: updates are only fetched over HTTPS"},
      {"no key built in", [&] { serve(manifest("0.2.0", good_signature), archive); },
       [](UpdaterConfig& c) { c.public_key.clear(); }, "check: this build has no update key"},
  };
  const auto before = snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    auto cfg = config();
    c.configure(cfg);
    const auto started = std::chrono::steady_clock::now();
    const auto outcome = attempt(cfg);
    // rfind(expected, 0) == 0 accepts any message that begins with the expected text, so "check:
    // legacy" matches a longer explanation.
    EXPECT_EQ(outcome.rfind(c.expected, 0), 0u) << outcome;
    // Held under 8 seconds, below the 10-second totals, so each hang must be ended by the stall
    // limit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
    // Compared against the one snapshot taken before the first case, so the effects of every
    // failed case would add up and show here.
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(fs::exists(dir_ / "escaped"));
    EXPECT_FALSE(fs::exists(outside));
  }
  // The same server then offers a good build: it installs.
  serve(manifest("0.2.0", good_signature), archive);
  // After the whole run of refusals, a good offer still installs, so none of them left anything
  // behind that blocks a later update.
  EXPECT_EQ(attempt(config()), "installed");
  EXPECT_EQ(current_version(root_), "0.2.0");
}

// A start-up of the installed program (the probe, version 0.1.37): its
// output and exit code.
std::pair<std::string, int> launch(const fs::path& root) {
  // With --launch, the probe plays a start-up of 0.1.37. It may hand over to the current version's
  // program; otherwise it prints "running <version>, passed over <version or ->".
  const std::string command =
      "KORVEL_UPDATE_ROOT='" + root.string() + "' " + KORVEL_UPDATE_PROBE + " --launch 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {"popen failed", -1};
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  const int status = ::pclose(pipe);
  // Returns the exit code of whatever ended the start-up, such as the 0.2.0 script's 7, or -1 if
  // it did not exit normally.
  return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST_F(UpdateIntegration, AnUpdateThatDiesAtStartTwiceIsPassedOver) {
  // 0.2.0 was installed and is `current`, but its program exits at once,
  // before it could write its started mark.
  write_file(root_ / "0.2.0/bin/korvel-desktop", "#!/bin/sh\necho \"0.2.0 failed\"\nexit 7\n", 0755);
  write_file(root_ / "0.2.0/share/korvel-desktop/VERSION", "0.2.0\n");
  // create_directory_symlink fails when the name already exists, so the old link is removed first.
  fs::remove(root_ / "current");
  fs::create_directory_symlink("0.2.0", root_ / "current");

  // Neither of the first two starts is enough to pass 0.2.0 over, so each hands over and shows the
  // script's output and exit code 7.
  EXPECT_EQ(launch(root_), std::make_pair(std::string("0.2.0 failed\n"), 7));
  EXPECT_EQ(launch(root_), std::make_pair(std::string("0.2.0 failed\n"), 7));
  // Twice is enough: the installed program starts itself and says why.
  EXPECT_EQ(launch(root_), std::make_pair(std::string("running 0.1.37, passed over 0.2.0\n"), 0));
  // Passing over persists: the fourth start behaves like the third.
  EXPECT_EQ(launch(root_), std::make_pair(std::string("running 0.1.37, passed over 0.2.0\n"), 0));
  EXPECT_TRUE(fs::exists(root_ / "0.2.0"));  // kept for "Try again"

  // A version that once started is the one fallen back on.
  write_file(root_ / "0.1.50/bin/korvel-desktop", "#!/bin/sh\necho \"0.1.50 $KORVEL_HANDED_OVER\"\n", 0755);
  // The .started file inside the version folder is the mark of a version that once started.
  // Writing it by hand makes 0.1.50 the fallback instead of 0.1.37.
  write_file(root_ / "0.1.50/.started", "started\n");
  // The script echoes KORVEL_HANDED_OVER, and "1" shows the hand-over to 0.1.50 set it.
  EXPECT_EQ(launch(root_), std::make_pair(std::string("0.1.50 1\n"), 0));
  // The clean-up of the next install keeps it while `current` never started.
  remove_old_versions(root_, "/usr/bin/korvel-desktop");
  // 0.1.50 is the started fallback, so it is kept while current has no mark. 0.1.37, neither
  // current nor the fallback nor the running program's folder, is removed.
  EXPECT_TRUE(fs::exists(root_ / "0.1.50"));
  EXPECT_TRUE(fs::exists(root_ / "0.2.0"));
  EXPECT_FALSE(fs::exists(root_ / "0.1.37"));

  // "Try again" forgets the failures; a start that shows its window marks it.
  forget_failed_launches(root_, "0.2.0");
  // The script derives its mark's place from $0: bin/korvel-desktop plus ../.started gives
  // 0.2.0/.started, which has_started then finds.
  write_file(root_ / "0.2.0/bin/korvel-desktop",
             "#!/bin/sh\ntouch \"$(dirname \"$0\")/../.started\"\necho \"0.2.0 started\"\n", 0755);
  EXPECT_EQ(launch(root_), std::make_pair(std::string("0.2.0 started\n"), 0));
  EXPECT_TRUE(has_started(root_, "0.2.0"));
  // The marked version now fails at every start. The loop below shows it is still the one launched
  // and is never passed over.
  write_file(root_ / "0.2.0/bin/korvel-desktop", "#!/bin/sh\nexit 7\n", 0755);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(launch(root_).second, 7);  // it stays the one started
  // Now that current has started, the fallback 0.1.50 is no longer kept.
  remove_old_versions(root_, "/usr/bin/korvel-desktop");
  EXPECT_FALSE(fs::exists(root_ / "0.1.50"));
}

TEST_F(UpdateIntegration, AnArchiveWithChainedLinksIsRefused) {
  // Each link alone stays inside the tree; the second, through the first,
  // points above it.
  const auto archive = make_tar_gz({{"bin/korvel-desktop", "#!/bin/sh\n", 0755},
                                    {"share/here", ".", 0777, AE_IFLNK},
                                    {"share/up", "here/../..", 0777, AE_IFLNK}});
  // Correctly signed, so the refusal can only come from unpacking.
  serve(manifest("0.2.0", sign(archive, comment("0.2.0"))), archive);
  const auto before = snapshot();
  const std::string result = attempt(config());
  // "pointing outside" is the link-check message, showing the chained link was caught by resolving
  // links in order.
  EXPECT_NE(result.find("pointing outside"), std::string::npos) << result;
  EXPECT_EQ(snapshot(), before);
}

}  // namespace
}  // namespace korvel::update
