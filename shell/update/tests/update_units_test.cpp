// Versions, manifest, throttle, address policy, unpacking and the install
// folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "http.h"
#include "layout.h"
#include "manifest.h"
#include "semver.h"
#include "signing.h"
#include "throttle.h"
#include "unpack.h"

namespace korvel::update {
namespace {
namespace fs = std::filesystem;
using testing::ArchiveEntry;
using testing::make_tar_gz;

// Creates a unique folder on construction and removes it on destruction. The error_code overload
// keeps the destructor from throwing.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "korvel-update-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void write_file(const fs::path& path, const std::string& content, unsigned mode = 0644) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
  fs::permissions(path, static_cast<fs::perms>(mode));
}
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Rejected inputs include an empty string, a missing part, a "v" prefix, leading zeros, an empty
// or leading-zero pre-release, an empty build, an empty identifier, a fourth part, path-like text,
// and a number above 18446744073709551615.
TEST(Semver, ParsesOnlyValidVersions) {
  for (const char* good : {"0.1.37", "1.0.0-alpha.1", "1.0.0+build.5", "10.20.30-rc.1+x-y"}) {
    EXPECT_TRUE(parse_version(good)) << good;
  }
  for (const char* bad :
       {"", "1", "1.2", "v1.2.3", "01.2.3", "1.2.3-", "1.2.3-01", "1.2.3+", "1.2.3-a..b", "1.2.3.4",
        "1.2.x", "../1.2.3", "1.2.3/..", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parse_version(bad)) << bad;
  }
}

TEST(Semver, Precedence) {
  // Each is lower than the next (semver.org's own list, plus numeric order).
  const char* ordered[] = {"0.1.9",         "0.1.10",           "0.1.37",     "1.0.0-alpha",
                           "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                           "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",      "2.0.0"};
  // Checks each adjacent pair in both directions: 11 pairs for 12 versions. beta.2 < beta.11 shows
  // numeric, not textual, order, and alpha.1 < alpha.beta shows numbers ranking below words.
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    EXPECT_LT(compare_versions(*parse_version(ordered[i]), *parse_version(ordered[i + 1])), 0)
        << ordered[i] << " < " << ordered[i + 1];
    EXPECT_GT(compare_versions(*parse_version(ordered[i + 1]), *parse_version(ordered[i])), 0);
  }
  // Build metadata after "+" does not affect precedence.
  EXPECT_EQ(compare_versions(*parse_version("1.0.0+a"), *parse_version("1.0.0+b")), 0);
}

// kPlatformKey is linux-x86_64, so the second platform's url and signature (b, s2) are chosen.
TEST(Manifest, PicksThisPlatform) {
  const auto entry =
      parse_manifest(R"({"version":"0.2.0","notes":"Fixes","pub_date":"2025-01-02T03:04:05Z",
    "platforms":{"darwin-aarch64":{"url":"https://x/a","signature":"s1"},
                 "linux-x86_64":{"url":"https://x/b","signature":"s2"}}})",
                     kPlatformKey);
  ASSERT_TRUE(entry) << entry.error();
  EXPECT_EQ(entry->version, "0.2.0");
  EXPECT_EQ(entry->notes, "Fixes");
  EXPECT_EQ(entry->pub_date, "2025-01-02T03:04:05Z");
  EXPECT_EQ(entry->url, "https://x/b");
  EXPECT_EQ(entry->signature, "s2");

  struct Bad {
    const char* json;
    const char* error;
  } bad[] = {
      {"not json", "not JSON"},
      {"[]", "not JSON"},
      {R"({"platforms":{}})", "no version"},
      {R"({"version":2,"platforms":{}})", "no version"},
      {R"({"version":"0.2.0"})", "no platforms"},
      {R"({"version":"0.2.0","platforms":{"darwin-aarch64":{"url":"u","signature":"s"}}})",
       "no build for linux-x86_64"},
      {R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"u"}}})", "needs a url"},
      {R"({"version":"0.2.0","notes":5,"platforms":{}})", "not text"},
  };
  // Messages are matched by substring. "[]" is valid JSON but not an object and still counts as
  // "not JSON". The case with notes 5 and empty platforms expects "not text", so the type of notes
  // is judged before the platform lookup.
  for (const auto& b : bad) {
    const auto parsed = parse_manifest(b.json, kPlatformKey);
    ASSERT_FALSE(parsed) << b.json;
    EXPECT_NE(parsed.error().find(b.error), std::string::npos) << parsed.error();
  }
}

// Traced: t0 starts a check. t0+299.999 s is 1 ms short of the 300,000 ms gap, so it is refused.
// The forced check at t0+100 s resets the last start. t0+399.999 s is again 1 ms short, while
// t0+400 s is exactly 300,000 ms after the reset and passes, because the comparison is strict.
TEST(CheckThrottle, UnforcedChecksWaitFiveMinutesFromTheLastStart) {
  CheckThrottle throttle;
  const auto t0 = CheckThrottle::Clock::time_point{} + std::chrono::hours(1);
  using std::chrono::milliseconds;
  EXPECT_TRUE(throttle.begin(t0, false));                           // first check
  EXPECT_FALSE(throttle.begin(t0 + milliseconds(299'999), false));  // focus twice: one check
  EXPECT_TRUE(throttle.begin(t0 + milliseconds(100'000), true));    // forced runs regardless...
  EXPECT_FALSE(throttle.begin(t0 + milliseconds(399'999), false));  // ...and counts as a start
  EXPECT_TRUE(throttle.begin(t0 + milliseconds(400'000), false));
}

TEST(UrlPolicy, HttpsOnlyExceptLoopbackInTests) {
  const UrlPolicy app;
  const UrlPolicy tests{.allow_loopback_http = true};
  EXPECT_FALSE(check_url("https://updates.example/latest.json", app));
  EXPECT_TRUE(check_url("http://updates.example/latest.json", app));
  EXPECT_TRUE(check_url("http://127.0.0.1:8000/latest.json", app));
  EXPECT_FALSE(check_url("http://127.0.0.1:8000/latest.json", tests));
  EXPECT_FALSE(check_url("http://[::1]:8000/latest.json", tests));
  EXPECT_TRUE(check_url("http://updates.example/latest.json", tests));
  EXPECT_TRUE(check_url("http://127.0.0.1.example/x", tests));
  EXPECT_TRUE(check_url("file:///etc/passwd", tests));
  EXPECT_TRUE(check_url("not a url", tests));
}

// extract_archive returns an error message, which is empty on success. Mode 04755 arrives without
// its set-uid bit, and the symlink, read through, yields the content of VERSION.
TEST(Archive, UnpacksFilesWithTheirModes) {
  TempDir dir;
  write_file(dir.path() / "a.tar.gz",
             make_tar_gz({{"bin/korvel-desktop", "#!/bin/sh\n", 04755},
                          {"share/korvel-desktop/VERSION", "0.2.0\n"},
                          {"share/korvel-desktop/link", "VERSION", 0777, AE_IFLNK}}));
  fs::create_directory(dir.path() / "out");
  const auto cwd = fs::current_path();
  ASSERT_FALSE(extract_archive(dir.path() / "a.tar.gz", dir.path() / "out"));
  EXPECT_EQ(fs::current_path(), cwd);  // the process's own directory is untouched
  const auto program = dir.path() / "out/bin/korvel-desktop";
  EXPECT_EQ(read_file(program), "#!/bin/sh\n");
  struct stat info {};
  ASSERT_EQ(::stat(program.c_str(), &info), 0);
  EXPECT_TRUE(info.st_mode & S_IXUSR);
  EXPECT_FALSE(info.st_mode & S_ISUID);  // no set-id bits from an archive
  EXPECT_EQ(read_file(dir.path() / "out/share/korvel-desktop/link"), "0.2.0\n");
}

// Each case unpacks into a fresh out folder. afterwards, symlink_status checks that nothing at
// all, not even a dangling link, was created at the outside path.
TEST(Archive, RefusesEntriesThatLeaveTheFolder) {
  TempDir dir;
  const std::string outside = (dir.path() / "outside").string();
  // The fifth ArchiveEntry field is a hard-link target. In "through a link inside", the refusal
  // comes from the disk writer, not the link table, as its message shows.
  struct Case {
    const char* name;
    std::vector<ArchiveEntry> entries;
    const char* error;
  } cases[] = {
      {"dot-dot", {{"bin/../../outside", "x"}}, "cannot be unpacked safely"},
      {"absolute", {{outside, "x"}}, "cannot be unpacked safely"},
      {"through a link", {{"bin", "..", 0777, AE_IFLNK}, {"bin/outside", "x"}}, "pointing outside"},
      {"through a link inside",
       {{"share", "x", 0777, AE_IFLNK}, {"share/file", "x"}},
       "cannot be unpacked safely"},
      {"link out of the tree",
       {{"share/escape", "../../outside", 0777, AE_IFLNK}},
       "pointing outside"},
      {"absolute link", {{"share/escape", outside, 0777, AE_IFLNK}}, "pointing outside"},
      // Each link alone stays inside; followed, the second leaves the tree.
      {"link chain at the top",
       {{"here", ".", 0777, AE_IFLNK}, {"up", "here/..", 0777, AE_IFLNK}},
       "pointing outside"},
      {"link chain below",
       {{"share/top", "..", 0777, AE_IFLNK}, {"share/up", "top/../outside", 0777, AE_IFLNK}},
       "pointing outside"},
      {"link through a link to a link",
       {{"a", "share", 0777, AE_IFLNK}, {"share/b", "..", 0777, AE_IFLNK},
        {"c", "a/b/..", 0777, AE_IFLNK}},
       "pointing outside"},
      {"hard link", {{"bin/x", "", 0644, AE_IFREG, outside}}, "hard link"},
      {"fifo", {{"bin/pipe", "", 0644, AE_IFIFO}}, "special file"},
  };
  const auto cwd = fs::current_path();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = make_tar_gz(c.entries);
    write_file(dir.path() / "a.tar", bytes);
    fs::remove_all(dir.path() / "out");
    fs::create_directory(dir.path() / "out");
    const auto status = extract_archive(dir.path() / "a.tar", dir.path() / "out");
    ASSERT_TRUE(status);
    EXPECT_NE(status->find(c.error), std::string::npos) << *status;
    EXPECT_FALSE(fs::exists(fs::symlink_status(outside)));
  }
  EXPECT_EQ(fs::current_path(), cwd);
}

// The out folder is reused on purpose, since each of these archives must be refused. Here
// EXPECT_TRUE means an error came back. The last archive holds 5000 bytes of content against a
// limit of 4096.
TEST(Archive, RefusesDamagedAndOversizedArchives) {
  TempDir dir;
  fs::create_directory(dir.path() / "out");
  write_file(dir.path() / "junk", "this is not an archive");
  EXPECT_TRUE(extract_archive(dir.path() / "junk", dir.path() / "out"));
  auto good = make_tar_gz({{"bin/korvel-desktop", std::string(5000, 'x'), 0755}});
  write_file(dir.path() / "cut", good.substr(0, good.size() / 2));
  EXPECT_TRUE(extract_archive(dir.path() / "cut", dir.path() / "out"));
  write_file(dir.path() / "big", good);
  EXPECT_TRUE(extract_archive(dir.path() / "big", dir.path() / "out", {.max_total_bytes = 4096}));
}

// An install folder with `current` at 0.1.37.
fs::path installed_root(const fs::path& base) {
  const auto root = base / "root";
  write_file(root / "0.1.37/bin/korvel-desktop", "#!/bin/sh\necho 0.1.37\n", 0755);
  write_file(root / "0.1.37/share/korvel-desktop/VERSION", "0.1.37\n");
  fs::create_directory_symlink("0.1.37", root / "current");
  return root;
}

TEST(Layout, ActivatesANewVersionAndFindsIt) {
  TempDir dir;
  const auto root = installed_root(dir.path());
  EXPECT_EQ(current_version(root), "0.1.37");
  // With the running version already current, there is no hand-over. An older running version
  // hands over to the installed program, unless the running executable already is that program.
  EXPECT_FALSE(handoff_target(root, "0.1.37", {}));
  EXPECT_EQ(handoff_target(root, "0.1.36", {}), installed_program(root));
  EXPECT_FALSE(handoff_target(root, "0.1.36", root / "0.1.37/bin/korvel-desktop"));

  // A leftover 0.2.0 folder that `current` does not name is replaced.
  write_file(root / "0.2.0/stale", "old");
  write_file(root / ".staging-x/tree/bin/korvel-desktop", "#!/bin/sh\necho 0.2.0\n", 0755);
  // Returns an error message, which is empty on success. The stale 0.2.0 folder that current did
  // not name is replaced wholesale.
  ASSERT_FALSE(activate_version(root, root / ".staging-x/tree", "0.2.0"));
  EXPECT_EQ(current_version(root), "0.2.0");
  EXPECT_FALSE(fs::exists(root / "0.2.0/stale"));
  EXPECT_EQ(read_file(installed_program(root)), "#!/bin/sh\necho 0.2.0\n");
  EXPECT_EQ(handoff_target(root, "0.1.37", {}), installed_program(root));

  // The running program's folder survives clean-up; other old ones go.
  write_file(root / "0.1.0/bin/korvel-desktop", "", 0755);
  // The second argument is the running program: its version folder survives, while the other
  // non-current versions and the staging folders go.
  remove_old_versions(root, root / "0.1.37/bin/korvel-desktop");
  EXPECT_TRUE(fs::exists(root / "0.1.37"));
  EXPECT_FALSE(fs::exists(root / "0.1.0"));
  EXPECT_FALSE(fs::exists(root / ".staging-x"));
  remove_old_versions(root, "/usr/bin/korvel-desktop");
  EXPECT_FALSE(fs::exists(root / "0.1.37"));
  EXPECT_TRUE(fs::exists(root / "0.2.0/bin/korvel-desktop"));
}

TEST(Layout, CurrentMustNameAVersionFolder) {
  TempDir dir;
  const auto root = dir.path() / "root";
  fs::create_directories(root / "x");
  // Three invalid trees: no current link, a link to an absolute path, and a link to a folder whose
  // name is not a version. None yields a version or a hand-over.
  EXPECT_FALSE(current_version(root));
  fs::create_directory_symlink("/usr", root / "current");
  EXPECT_FALSE(current_version(root));
  fs::remove(root / "current");
  fs::create_directory_symlink("x", root / "current");
  EXPECT_FALSE(current_version(root));
  EXPECT_FALSE(handoff_target(root, "0.0.1", {}));
}

TEST(Layout, OnlyAnInstalledProgramCountsAsInstalled) {
  TempDir dir;
  write_file(dir.path() / "prefix/bin/korvel-desktop", "", 0755);
  write_file(dir.path() / "build/shell/korvel-desktop", "", 0755);
  write_file(dir.path() / "build/share/korvel-desktop/VERSION", "0.1.37\n");
  // A VERSION file alone is not enough. The build/shell program has one at ../share, but its
  // folder is not bin, and the prefix program has no VERSION until the next line writes it.
  EXPECT_FALSE(is_installed_program(dir.path() / "prefix/bin/korvel-desktop"));
  EXPECT_FALSE(is_installed_program(dir.path() / "build/shell/korvel-desktop"));
  write_file(dir.path() / "prefix/share/korvel-desktop/VERSION", "0.1.37\n");
  EXPECT_TRUE(is_installed_program(dir.path() / "prefix/bin/korvel-desktop"));
}

}  // namespace
}  // namespace korvel::update
