import { describe, expect, it } from "vitest";
import { parseShareLink, testRemoteConnection } from "./remote";
import { fakeFetch, reply } from "../api/fakeFetch";

describe("parseShareLink", () => {
  it.each([
    ["link with path and query token", "  https://mac.ts.net:8443/app/?token=link#x ", undefined, { base: "https://mac.ts.net:8443", token: "link" }],
    ["explicit token wins", "https://mac.ts.net/app?token=link", "  typed ", { base: "https://mac.ts.net", token: "typed" }],
    ["blank explicit token falls back to the link's", "http://10.0.0.2:8766/?token=%20link%20", "   ", { base: "http://10.0.0.2:8766", token: "link" }],
    ["no token anywhere", "http://mac:8766", undefined, { base: "http://mac:8766", token: "" }],
    ["other scheme", "ftp://mac/?token=x", "t", null],
    ["plain text", "hello there", undefined, null],
    ["empty", "   ", "t", null],
  ])("%s", (_name, link, explicit, expected) => {
    expect(parseShareLink(link, explicit)).toEqual(expected);
  });
});

describe("testRemoteConnection", () => {
  it.each([
    [401, "invalid"],
    [403, "unreachable"],
    [500, "unreachable"],
    [204, "ok"],
    [200, "ok"],
  ])("status %i gives %s without reading the body", async (status, expected) => {
    const answer = reply(status, status === 204 ? undefined : { ok: true });
    const { calls } = fakeFetch(answer);
    expect(await testRemoteConnection({ base: "https://o.ts.net", token: "t" })).toBe(expected);
    expect(calls[0].url).toBe("https://o.ts.net/api/threads");
    expect(calls[0].init.cache).toBe("no-store");
    expect(calls[0].headers.get("x-korvel-local-token")).toBe("t");
    expect(answer.bodyUsed).toBe(false);
  });

  it("reports a network failure as unreachable and sends no header for an empty token", async () => {
    const { calls } = fakeFetch(new TypeError("Failed to fetch"));
    expect(await testRemoteConnection({ base: "http://o:8766", token: "" })).toBe("unreachable");
    expect(calls[0].headers.has("x-korvel-local-token")).toBe(false);
  });
});

describe("held remote connection", () => {
  it("saves and clears through storage while the frozen addresses stay", async () => {
    const { remoteConnection, isRemote, saveRemoteConnection, clearRemoteConnection, gatewayBaseUrl, remoteHost } = await import(".");
    const baseBefore = gatewayBaseUrl;
    localStorage.setItem("korvel-remote", JSON.stringify({ base: "http://ignored:1", token: "" }));
    expect(isRemote()).toBe(false); // read once at load, not again

    saveRemoteConnection({ base: "https://mac.ts.net:8443", token: "t" });
    expect(JSON.parse(localStorage.getItem("korvel-remote")!)).toEqual({ base: "https://mac.ts.net:8443", token: "t" });
    expect(remoteConnection()).toEqual({ base: "https://mac.ts.net:8443", token: "t" });
    expect(remoteHost()).toBe("mac.ts.net:8443");

    clearRemoteConnection();
    expect(localStorage.getItem("korvel-remote")).toBeNull();
    expect(isRemote()).toBe(false);
    expect(remoteHost()).toBeNull();
    expect((await import(".")).gatewayBaseUrl).toBe(baseBefore);
  });
});
