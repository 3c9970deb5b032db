import { describe, expect, it } from "vitest";
import { narrowingPolicy } from "./pagePolicy";

const probes = "http://*:*/api/threads https://*:*/api/threads";

describe("narrowingPolicy", () => {
  it.each([
    [
      "desktop: the fixed local gateway, the artifact document of the application's origin",
      ["http://127.0.0.1:8766", "ws://127.0.0.1:8766/ws", "korvel-app://localhost/#palette"],
      `connect-src 'self' http://127.0.0.1:8766 ws://127.0.0.1:8766 ${probes}; img-src 'self' data: http://127.0.0.1:8766; ` +
        "frame-src korvel-app://localhost/artifact.html",
    ],
    [
      "browser over https: the page's own origin, wss and no token in the policy",
      ["https://mac.tail.ts.net", "wss://mac.tail.ts.net/ws?token=s%20t", "https://mac.tail.ts.net/index.html?x=1"],
      `connect-src 'self' https://mac.tail.ts.net wss://mac.tail.ts.net ${probes}; img-src 'self' data: https://mac.tail.ts.net; ` +
        "frame-src https://mac.tail.ts.net/artifact.html",
    ],
    [
      "remote from a desktop page: only the remote gateway",
      ["http://10.0.0.5:8766", "ws://10.0.0.5:8766/ws?token=t", "korvel-app://localhost/"],
      `connect-src 'self' http://10.0.0.5:8766 ws://10.0.0.5:8766 ${probes}; img-src 'self' data: http://10.0.0.5:8766; ` +
        "frame-src korvel-app://localhost/artifact.html",
    ],
    [
      "a stored base that is no address: nothing but the share-link test",
      ["not a url", "ws://127.0.0.1:8766/ws", "about:blank"],
      `connect-src 'self' ws://127.0.0.1:8766 ${probes}; img-src 'self' data:; frame-src 'none'`,
    ],
  ])("%s", (_name, [base, live, page], expected) => {
    expect(narrowingPolicy(base, live, page)).toBe(expected);
  });
});
