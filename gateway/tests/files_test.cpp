// Interface files and local files: content types, caching, and no way out of
// the served folders.
#include <fstream>

#include "store/store.h"
#include "support/test_gateway.h"

namespace korvel::test {
namespace {

class FilesTest : public GatewayTest {};

// Each file's content type is checked only as a prefix and its cache-control exactly: the root,
// index.html, sw.js and the manifest must be revalidated on every use, while the file under
// /assets is sent for long-lived immutable caching.
TEST_F(FilesTest, InterfaceFilesWithTypesAndCaching) {
  struct Case {
    const char* target;
    const char* type_prefix;
    const char* cache;
  };
  const std::vector<Case> cases = {
      {"/", "text/html", "no-cache"},
      {"/index.html", "text/html", "no-cache"},
      {"/sw.js", "text/javascript", "no-cache"},
      {"/manifest.webmanifest", "application/manifest+json", "no-cache"},
      {"/assets/index-abc123.js", "text/javascript", "public, max-age=31536000, immutable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    auto res = http_call(port_, {"GET", c.target, {}, ""});
    EXPECT_EQ(res.status, 200);
    // rfind(prefix, 0) == 0 is a starts-with test, so a type such as "text/html; charset=utf-8"
    // passes for the prefix "text/html".
    EXPECT_EQ(res.header("content-type").rfind(c.type_prefix, 0), 0u) << res.header("content-type");
    EXPECT_EQ(res.header("cache-control"), c.cache);
  }
  // HEAD on the root answers 200 and still reports the document's content-length.
  auto head = http_call(port_, {"HEAD", "/", {}, ""});
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("content-length"), "36");
}

// The policy comes from ui/csp.txt and is read again on each request, so each case only rewrites
// the file; the gateway is not restarted.
TEST_F(FilesTest, RootDocumentCarriesTheBuiltPolicy) {
  const std::string policy =
      "default-src 'self'; script-src 'self' 'sha256-abc='; object-src 'none'";
  struct Case {
    const char* file_text;  // csp.txt as the build left it; nullptr: none
    const char* expected;   // header on the root document; "" for none
  };
  // No file and an empty file both give no header. A text whose line break is followed by a header
  // line is refused whole, so neither a policy nor a Set-Cookie header appears. A single trailing
  // newline is trimmed off.
  const std::vector<Case> cases = {
      {nullptr, ""},
      {"", ""},
      {"default-src 'self'\r\nSet-Cookie: a=b", ""},
      {"default-src 'self'\n", "default-src 'self'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file_text ? c.file_text : "(no file)");
    // Removed first so the nullptr case really runs without a file; fs::remove on a missing path
    // returns false instead of throwing.
    fs::remove(dir_.path() / "ui/csp.txt");
    if (c.file_text) write_file(dir_.path() / "ui/csp.txt", c.file_text);
    auto res = http_call(port_, {"GET", "/", {}, ""});
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.header("content-security-policy"), c.expected);
    // Checked in every case, so a header line smuggled through the file can never reach the
    // response.
    EXPECT_EQ(res.header("set-cookie"), "");
  }
  // A rebuilt interface is picked up without a restart; only the root
  // document carries the policy.
  write_file(dir_.path() / "ui/csp.txt", policy + "\n");
  // GET and HEAD on both names of the root document must carry the rewritten policy.
  for (const char* target : {"/", "/index.html"}) {
    for (const char* method : {"GET", "HEAD"}) {
      SCOPED_TRACE(std::string(method) + " " + target);
      EXPECT_EQ(http_call(port_, {method, target, {}, ""}).header("content-security-policy"),
                policy);
    }
  }
  // Other files never carry the policy, even while csp.txt exists.
  for (const char* target : {"/sw.js", "/manifest.webmanifest", "/assets/index-abc123.js"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(http_call(port_, {"GET", target, {}, ""}).header("content-security-policy"), "");
  }
}

// Every target must be refused with 403 or 404 and a JSON body whose ok is false. The targets are
// dot-dot segments (raw, percent-encoded, or with an encoded slash), symlinks leading out to
// secret.txt, a dotfile, a file in a subfolder other than assets, an encoded NUL and a missing
// file.
TEST_F(FilesTest, InterfaceFilesStayInsideTheFolder) {
  fs::create_symlink(dir_.path() / "secret.txt", dir_.path() / "ui/assets/escape.txt");
  fs::create_symlink(dir_.path() / "secret.txt", dir_.path() / "ui/leak.txt");
  write_file(dir_.path() / "ui/.env", "hidden");
  write_file(dir_.path() / "ui/deep/nested.js", "x");
  for (const char* target :
       {"/../secret.txt", "/assets/../../secret.txt", "/assets/%2e%2e/%2e%2e/secret.txt",
        "/assets/..%2f..%2fsecret.txt", "/%2e%2e/secret.txt", "/assets/escape.txt", "/leak.txt",
        "/.env", "/deep/nested.js", "/assets/%00x", "/missing.js"}) {
    SCOPED_TRACE(target);
    auto res = http_call(port_, {"GET", target, {}, ""});
    EXPECT_TRUE(res.status == 403 || res.status == 404) << res.status;
    EXPECT_EQ(res.body.find("top secret"), std::string::npos);
    // value("ok", true) makes a body without an ok field count as true, so it fails too.
    EXPECT_EQ(res.json().value("ok", true), false);
  }
}

// /api/file takes an absolute path that must lie under data_dir or workspace_dir and name a
// regular file. The gateway's own files in data_dir are refused, and so is the token when it is
// reached through a hard link, so the check compares the file itself and not just its name.
TEST_F(FilesTest, LocalFilesOnlyFromTheAllowedRoots) {
  write_file(config_.data_dir / "notes/today.md", "# Today");
  write_file(config_.workspace_dir / "project/shot.png", "png");
  fs::create_symlink(dir_.path() / "secret.txt", config_.workspace_dir / "link.txt");
  fs::create_directories(config_.workspace_dir / "dir");
  // "top secret" is the text that the body checks on refused cases look for.
  std::ofstream(config_.data_dir / "token") << "top secret";
  // The same file under another name in a shared folder is still the token.
  fs::create_hard_link(config_.data_dir / "token", config_.workspace_dir / "innocent.txt");
  const std::string data = config_.data_dir.string();
  const std::string ws = config_.workspace_dir.string();
  struct Case {
    std::string path;  // already encoded for the query
    int status;
    const char* type;
  };
  // The encoded "..%2F" path leaves project and enters it again, so it stays inside the workspace
  // and is served. Dot-dot segments are refused only when they end up outside a root.
  const std::vector<Case> cases = {
      {data + "/notes/today.md", 200, "text/markdown; charset=utf-8"},
      {ws + "/project/shot.png", 200, "image/png"},
      {ws + "/project/..%2Fproject%2Fshot.png", 200, "image/png"},
      {dir_.path().string() + "/secret.txt", 403, nullptr},
      {data + "/../secret.txt", 403, nullptr},
      {data + "/%2e%2e/secret.txt", 403, nullptr},
      {ws + "/link.txt", 403, nullptr},
      {ws + "/dir", 403, nullptr},
      {"/etc/passwd", 403, nullptr},
      {data + "/token", 403, nullptr},
      {data + "/gateway.db", 403, nullptr},
      {data + "/gateway.lock", 403, nullptr},
      {ws + "/innocent.txt", 403, nullptr},
      {ws + "/missing.txt", 404, nullptr},
      {"notes/today.md", 400, nullptr},
      {"", 400, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto res = api_get(port_, "/api/file?path=" + c.path);
    EXPECT_EQ(res.status, c.status);
    // Served files carry an exact type and the CSP "sandbox" directive, so a file opened in the
    // browser runs in a sandbox and not with the interface's origin.
    if (c.type) {
      EXPECT_EQ(res.header("content-type"), c.type);
      EXPECT_EQ(res.header("content-security-policy"), "sandbox");
    } else {
      EXPECT_EQ(res.body.find("top secret"), std::string::npos);
    }
  }
}

// A run's folder is shared once a run worked there (its report is read in the
// interface's preview), and only that folder; a record naming the root shares nothing.
TEST_F(FilesTest, FilesOfARunsFolder) {
  // The project folder lies outside both allowed roots, so its report is refused until a run
  // record names the folder.
  const fs::path project = dir_.path() / "project";
  write_file(project / "KORVEL_REPORT.md", "# Report");
  write_file(dir_.path() / "beside/other.md", "# Other");
  const std::string report = "/api/file?path=" + (project / "KORVEL_REPORT.md").string();
  EXPECT_EQ(api_get(port_, report).status, 403);
  {
    // The store is opened on the gateway's own database file, next to the running process. The
    // block closes it before the next request.
    std::string error;
    auto store = store::Store::open((config_.data_dir / "gateway.db").string(), error);
    ASSERT_TRUE(store) << error;
    store->put("runner-jobs", "job-plain", {{"id", "job-plain"}, {"project_path", project.string()}, {"worktree_path", ""}});
    // A record naming "/" must not share the whole tree: the last two checks stay 403.
    store->put("runner-jobs", "job-root", {{"id", "job-root"}, {"project_path", "/"}});
  }
  auto res = api_get(port_, report);
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.body, "# Report");
  // Only the recorded folder is shared, not its siblings.
  EXPECT_EQ(api_get(port_, "/api/file?path=" + (dir_.path() / "beside/other.md").string()).status, 403);
  EXPECT_EQ(api_get(port_, "/api/file?path=" + (dir_.path() / "secret.txt").string()).status, 403);
}

// A large file arrives whole (sent in pieces), and HEAD gives its length alone.
TEST_F(FilesTest, LargeLocalFileArrivesWhole) {
  std::string content;
  // The loop stops at the first size of at least 5 << 20 bytes. The text "0,1,2,…" does not
  // repeat, so a chunk sent twice or out of order would change the body.
  for (int i = 0; content.size() < (5u << 20); ++i) content += std::to_string(i) + ",";
  write_file(config_.workspace_dir / "big.csv", content);
  const std::string target = "/api/file?path=" + (config_.workspace_dir / "big.csv").string();
  auto res = api_get(port_, target);
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.header("content-length"), std::to_string(content.size()));
  // EXPECT_TRUE on == keeps a failure from printing both multi-megabyte strings.
  EXPECT_TRUE(res.body == content);
  auto head = http_call(port_, {"HEAD", target, {{"x-korvel-local-token", kToken}}, ""});
  EXPECT_EQ(head.status, 200);
  // HEAD reports the same length as the GET but sends an empty body.
  EXPECT_EQ(head.header("content-length"), std::to_string(content.size()));
  EXPECT_TRUE(head.body.empty());
}

}  // namespace
}  // namespace korvel::test
