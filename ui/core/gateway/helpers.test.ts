import { describe, expect, it } from "vitest";
import { errorText, formatByteSize, isAndroidWebViewAgent, newConversationId, readFileAsDataUrl, touchDeviceFrom, type TouchEnv } from "./helpers";

describe("formatByteSize", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [1048575, "1024.0 KB"],
    [1048576, "1.0 MB"],
    [5 * 1048576 + 104858, "5.1 MB"],
  ])("%i bytes → %s", (bytes, label) => {
    expect(formatByteSize(bytes)).toBe(label);
  });
});

describe("setting detectors", () => {
  const touch = (overrides: Partial<TouchEnv>): TouchEnv => ({
    maxTouchPoints: 5,
    touchEvents: false,
    matches: () => false,
    userAgent: "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)",
    innerWidth: 1280,
    ...overrides,
  });

  it.each([
    ["no touch at all, even on a phone-sized window", touch({ maxTouchPoints: 0, innerWidth: 400, userAgent: "iPhone" }), false],
    ["touch laptop with a wide window", touch({}), false],
    ["coarse pointer without hover", touch({ matches: (q) => q === "(pointer: coarse)" || q === "(hover: none)" }), true],
    ["coarse pointer alone", touch({ matches: (q) => q === "(pointer: coarse)" }), false],
    ["failing media query counts as no match", touch({ matches: () => { throw new Error("x"); } }), false],
    ["mobile user agent", touch({ userAgent: "Mozilla/5.0 (Linux; Android 14) Mobile Safari" }), true],
    ["touch events and a narrow window", touch({ maxTouchPoints: 0, touchEvents: true, innerWidth: 720 }), true],
  ])("touch: %s", (_name, env, expected) => {
    expect(touchDeviceFrom(env)).toBe(expected);
  });

  it.each([
    ["Mozilla/5.0 (Linux; Android 13; Pixel 7 Build/TQ3A; wv) AppleWebKit/537.36 Chrome/120.0 Mobile Safari/537.36", true],
    ["Mozilla/5.0 (Linux; Android 10; K) AppleWebKit/537.36 Version/4.0 Chrome/119.0.6045.163 Mobile Safari/537.36", true],
    ["Mozilla/5.0 (Linux; Android 10; K) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Mobile Safari/537.36", false],
    ["Mozilla/5.0 (iPhone; CPU iPhone OS 17_0; wv) Version/17.0 Mobile Safari", false],
  ])("Android web view: %s", (agent, expected) => {
    expect(isAndroidWebViewAgent(agent)).toBe(expected);
  });
});

describe("small shared functions", () => {
  it("makes conversation ids from the time and six random characters", () => {
    const id = newConversationId();
    const match = /^desktop-([0-9a-z]+)-([0-9a-z]{6})$/.exec(id);
    expect(match).not.toBeNull();
    expect(Math.abs(parseInt(match![1], 36) - Date.now())).toBeLessThan(60_000);
  });

  it.each([
    [new Error("boom"), "boom"],
    ["plain text", "plain text"],
    [{ message: "from object" }, "from object"],
    [404, "404"],
  ])("errorText(%o) = %s", (failure, expected) => {
    expect(errorText(failure)).toBe(expected);
  });

  it("reads a file into a data URL", async () => {
    expect(await readFileAsDataUrl(new Blob(["hi"], { type: "text/plain" }))).toBe("data:text/plain;base64,aGk=");
  });
});
