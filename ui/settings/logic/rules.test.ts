import { describe, expect, it, vi } from "vitest";
import { en } from "../../core/i18n/en";
import { ja } from "../../core/i18n/ja";
import { connectToShareLink, sharingView } from "./access";
import { backupFileName } from "./backup";
import { collectEnvValues, maskedPlaceholder } from "./envKeys";
import { hasUnsavedEdits, guardUnsaved, mayLeave } from "./leaveGuard";
import { openedAway, PLAIN_WORDINGS, platformKey } from "./platformTexts";
import { keyCaps, shortcutGroups } from "./shortcuts";

describe("environment variables", () => {
  it.each([
    ["••••••••  (len=40)", "••••••••"],
    ["sk-…abcd (len=7)", "sk-…abcd"],
    ["ends in (len=x)", "ends in (len=x)"],
    ["(len=3) in front", "(len=3) in front"],
    ["<empty>", null],
    ["", null],
    [undefined, null],
  ])("the masked value %j shows as %j", (masked, shown) => {
    expect(maskedPlaceholder(masked)).toBe(shown);
  });

  it("sends typed values and complete new rows, trimming names but not values", () => {
    const values = collectEnvValues({ API_KEY: " secret ", BLANK: "" }, [
      { id: "1", key: "  NEW_TOKEN ", value: " v " },
      { id: "2", key: "NO_VALUE", value: "   " },
      { id: "3", key: "  ", value: "orphan" },
    ]);
    expect(values).toEqual({ API_KEY: " secret ", NEW_TOKEN: " v " });
  });

  it("with only blank fields there is nothing to send", () => {
    expect(collectEnvValues({ A: "" }, [{ id: "1", key: "", value: "" }])).toEqual({});
  });
});

describe("shortcut key caps", () => {
  it.each([
    [true, { mod: "⌘", shift: "⇧", enter: "↵" }],
    [false, { mod: "Ctrl", shift: "Shift", enter: "Enter" }],
  ])("on a Mac: %s", (mac, caps) => {
    expect(keyCaps(mac)).toEqual(caps);
    const [global, app] = shortcutGroups(mac, 6);
    expect(global.rows[0].keys).toEqual([caps.mod, caps.shift, "Space"]);
    expect(app.rows[0].keys).toEqual([caps.mod, "1 – 6"]);
    expect(app.rows.find((row) => row.description === "settings.shortcut_send")?.keys).toEqual([caps.enter]);
  });

  it("a browser has no system-wide palette key", () => {
    expect(shortcutGroups(false, 6, false).map((group) => group.title)).toEqual(["settings.shortcut_group_app"]);
  });
});

describe("texts that name the Mac", () => {
  it("keep the Mac wording on a Mac and use the plain one elsewhere", () => {
    expect(platformKey("settings.prevent_sleep_title", true)).toBe("settings.prevent_sleep_title");
    expect(t(platformKey("settings.prevent_sleep_title", false))).toBe("Keep this computer awake");
    expect(platformKey("settings.save", false)).toBe("settings.save");
  });

  it("on a page opened away from the gateway's computer speak of that computer, not of this one", () => {
    for (const mac of [true, false]) {
      expect(t(platformKey("settings.prevent_sleep_title", mac, true))).toBe("Keep the computer this gateway runs on awake");
      expect(t(platformKey("settings.remote_share_title", mac, true))).not.toMatch(/this (computer|Mac)/);
    }
    expect(platformKey("settings.mobile_copy", false, true)).toBe("settings.mobile_copy");
  });

  it.each([
    [false, "127.0.0.1", false],
    [false, "127.0.1.1", false],
    [false, "localhost", false],
    [false, "[::1]", false],
    [false, "my-pc.tailnet.ts.net", true],
    [false, "192.168.1.20", true],
    [true, "my-pc.tailnet.ts.net", false],
  ])("in the desktop app %s at %s the page is away: %s", (desktop, host, away) => {
    expect(openedAway(desktop, host)).toBe(away);
  });

  it("every plain wording exists in both languages and names no Mac", () => {
    for (const key of PLAIN_WORDINGS) {
      expect(en).toHaveProperty(key);
      expect(ja).toHaveProperty(key);
      const texts = [(en as Record<string, string>)[key], (ja as Record<string, string>)[key]];
      expect(texts.filter((text) => /Mac|macOS/.test(text))).toEqual([]);
    }
  });
});

function t(key: string): string {
  return (en as Record<string, string>)[key] ?? key;
}

describe("sharing state", () => {
  it.each([
    ["running with a link", { tunnel: { status: "running" }, access_url: "https://x" }, { running: true, failed: false, errorKey: null }],
    ["running without a link counts as stopped", { tunnel: { status: "running" } }, { running: false, failed: false, errorKey: null }],
    ["not installed", { tunnel: { status: "error", error: "tailscale_not_installed" } }, { running: false, failed: true, errorKey: "settings.mobile_err_not_installed" }],
    ["set-up needed", { tunnel: { status: "error", error: "tailscale_setup_required" } }, { running: false, failed: true, errorKey: "settings.mobile_err_setup" }],
    ["an unknown failure", { tunnel: { status: "error", error: "boom" } }, { running: false, failed: true, errorKey: "settings.mobile_err_generic" }],
    ["nothing known", null, { running: false, failed: false, errorKey: null }],
  ])("%s", (_name, info, expected) => {
    expect(sharingView(info)).toMatchObject(expected);
  });

  it.each([
    ["absent: on and available", undefined, { sleepOn: true, sleepSupported: true }],
    ["unsupported", { enabled: false, supported: false }, { sleepOn: false, sleepSupported: false }],
  ])("prevent sleep %s", (_name, prevent_sleep, expected) => {
    expect(sharingView({ prevent_sleep })).toMatchObject(expected);
  });
});

describe("connecting to another computer's agent", () => {
  const deps = (answer: string | Error) => ({
    parse: (link: string) => (link.startsWith("https://") ? { base: link } : null),
    test: vi.fn(async () => {
      if (answer instanceof Error) throw answer;
      return answer;
    }),
    save: vi.fn(),
    reload: vi.fn(),
  });

  it("refuses a link that does not parse without any request", async () => {
    const d = deps("ok");
    expect(await connectToShareLink("ftp://x", d)).toBe("invalid");
    expect(d.test).not.toHaveBeenCalled();
  });

  it.each([
    ["invalid", "invalid"],
    ["unreachable", "unreachable"],
    [new Error("network"), "unreachable"],
  ] as const)("an answer %s keeps the current connection (%s)", async (answer, outcome) => {
    const d = deps(answer);
    expect(await connectToShareLink("https://mac.ts.net", d)).toBe(outcome);
    expect(d.save).not.toHaveBeenCalled();
    expect(d.reload).not.toHaveBeenCalled();
  });

  it("a reachable agent is kept and the page reloads", async () => {
    const d = deps("ok");
    expect(await connectToShareLink("https://mac.ts.net", d)).toBe("saved");
    expect(d.save).toHaveBeenCalledWith({ base: "https://mac.ts.net" });
    expect(d.reload).toHaveBeenCalled();
  });
});

describe("backup file name", () => {
  it("uses the local date and time with two-digit parts", () => {
    expect(backupFileName(new Date(2026, 0, 5, 7, 8, 9))).toBe("korvel-backup-20260105-070809.tar.gz");
  });
});

describe("leaving with unsaved edits", () => {
  it("asks only while a section reports unsaved edits, and drops them once the user agrees", async () => {
    let dirty = true;
    const discard = vi.fn(() => {
      dirty = false;
    });
    const remove = guardUnsaved({ dirty: () => dirty, discard });
    const answers = [false, true];
    const ask = vi.fn(async () => answers.shift()!);
    expect(await mayLeave(ask)).toBe(false);
    expect(discard).not.toHaveBeenCalled();
    expect(await mayLeave(ask)).toBe(true);
    expect(discard).toHaveBeenCalledTimes(1);
    expect(await mayLeave(ask)).toBe(true);
    expect(ask).toHaveBeenCalledTimes(2);
    dirty = true;
    remove();
    expect(hasUnsavedEdits()).toBe(false);
  });
});
