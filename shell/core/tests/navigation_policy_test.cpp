/*
 * Checks decide_navigation and opener_allows against tables of URLs. In the top frame only the
 * app's own origin loads: scheme and host compare case-insensitively, and any port, userinfo or
 * longer host is refused. Web, mail and phone URLs open externally only as link clicks made with a
 * user gesture, and anything else in the top frame is refused. Child frames are allowed whatever
 * they load, and opener_allows accepts the same four schemes as long as something follows the
 * colon.
 */
#include "navigation_policy.h"

#include <gtest/gtest.h>

namespace korvel::shell {
namespace {

using Type = NavigationType;
using Verdict = NavigationVerdict;

TEST(NavigationPolicy, KeepsTheTopFrameOnTheAppOrigin) {
  struct Case {
    const char* url;
    bool top_frame;
    Type type;
    bool gesture;
    Verdict verdict;
  };
  // For the app origin the navigation type and gesture do not matter, and a URL with no path is
  // allowed too.
  const Case cases[] = {
      // The application's own pages, however the navigation came about.
      {"korvel-app://localhost/index.html", true, Type::Other, false, Verdict::Allow},
      {"korvel-app://localhost/index.html#palette", true, Type::Reload, false, Verdict::Allow},
      {"korvel-app://localhost/index.html?x=1", true, Type::LinkClicked, true, Verdict::Allow},
      {"KORVEL-APP://LOCALHOST/", true, Type::BackForward, false, Verdict::Allow},
      {"korvel-app://localhost", true, Type::Other, false, Verdict::Allow},
      // Look-alike origins are other origins.
      {"korvel-app://localhost.evil.com/index.html", true, Type::Other, false, Verdict::Refuse},
      {"korvel-app://localhost:8080/index.html", true, Type::Other, false, Verdict::Refuse},
      {"korvel-app://localhost@evil.com/", true, Type::Other, false, Verdict::Refuse},
      {"korvel-app://other/index.html", true, Type::Other, false, Verdict::Refuse},
      // Links the user follows to the web, mail or phone go to the system opener.
      {"https://example.com/a", true, Type::LinkClicked, true, Verdict::OpenExternally},
      {"HTTP://example.com/", true, Type::LinkClicked, true, Verdict::OpenExternally},
      {"mailto:a@b.c", true, Type::LinkClicked, true, Verdict::OpenExternally},
      {"tel:+8130", true, Type::LinkClicked, true, Verdict::OpenExternally},
      // ...but only links, and only the user's.
      {"https://example.com/a", true, Type::LinkClicked, false, Verdict::Refuse},
      {"http://example.invalid/", true, Type::Other, true, Verdict::Refuse},
      {"https://example.com/form", true, Type::FormSubmitted, true, Verdict::Refuse},
      {"https://example.com/", true, Type::BackForward, true, Verdict::Refuse},
      {"https://example.com/", true, Type::Reload, false, Verdict::Refuse},
      // Other schemes are never loaded or opened: a dropped file, in-app
      // links, scripts, blank pages.
      {"file:///home/u/notes.txt", true, Type::Other, false, Verdict::Refuse},
      {"file:///home/u/notes.txt", true, Type::LinkClicked, true, Verdict::Refuse},
      {"korvel://thread/abc", true, Type::LinkClicked, true, Verdict::Refuse},
      {"javascript:alert(1)", true, Type::LinkClicked, true, Verdict::Refuse},
      {"about:blank", true, Type::Other, false, Verdict::Refuse},
      {"data:text/html,x", true, Type::Other, false, Verdict::Refuse},
      {"https:", true, Type::LinkClicked, true, Verdict::Refuse},
      {"", true, Type::Other, false, Verdict::Refuse},
      // Frames inside the page (artifacts) navigate as they like.
      {"about:srcdoc", false, Type::Other, false, Verdict::Allow},
      {"https://example.com/in-frame", false, Type::LinkClicked, true, Verdict::Allow},
      {"file:///etc/passwd", false, Type::Other, false, Verdict::Allow},
  };
  // The request is built in the order url, top frame, type, gesture, and the failure message
  // prints the type as its integer value.
  for (const Case& c : cases) {
    EXPECT_EQ(decide_navigation({c.url, c.top_frame, c.type, c.gesture}), c.verdict)
        << c.url << " top=" << c.top_frame << " type=" << static_cast<int>(c.type)
        << " gesture=" << c.gesture;
  }
}

TEST(Opener, OpensOnlyWebMailAndPhoneLinks) {
  // "https:" with nothing after it is refused here just as it is in decide_navigation, and ftp is
  // not one of the allowed schemes.
  const std::pair<const char*, bool> cases[] = {
      {"https://example.com", true},
      {"HTTP://example.com", true},
      {"mailto:a@b.c", true},
      {"tel:+81312345678", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https:", false},
      {"ftp://x", false},
      {"", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(opener_allows(url), allowed) << url;
}

}  // namespace
}  // namespace korvel::shell
