import { describe, expect, it } from "vitest";
import type { Connection } from "../../core/api";
import { CHANNELS, channelSavePlan, guideSteps, googleAuthorised, localProjectFields, offersMenu, serviceStatus, storedChannel } from "./rules";

const conn = (status: string, has_secret: boolean): Connection => ({ id: "c", provider: "github", status, label: "GitHub", has_secret, meta: {} });

describe("service rows", () => {
  it.each([
    ["no connection", undefined, "conn.not_connected", false],
    ["connected with a secret", conn("connected", true), "conn.connected", true],
    // The menu depends on the status alone, so a connection without a secret offers it while reading "Not connected".
    ["connected without a secret", conn("connected", false), "conn.not_connected", true],
    ["disconnected", conn("disconnected", true), "conn.not_connected", false],
    ["error with a secret", conn("error", true), "conn.status_error", false],
    ["error without a secret", conn("error", false), "conn.status_error", false],
    ["an unknown status", conn("pending", true), "conn.not_connected", false],
  ])("%s reads %s; menu: %s", (_name, connection, status, menu) => {
    expect(serviceStatus(connection)).toBe(status);
    expect(offersMenu(connection)).toBe(menu);
  });

  it("a Google wait ends only on a connected record with its secret", () => {
    expect([googleAuthorised(undefined), googleAuthorised(conn("connected", false)), googleAuthorised(conn("connected", true))]).toEqual([
      false,
      false,
      true,
    ]);
  });
});

describe("new local project", () => {
  it.each([
    ["name only", "  Site ", "", { label: "Site" }],
    ["folder only", "", " /home/me/site ", { path: "/home/me/site" }],
    ["both", "Site", "/home/me/site", { label: "Site", path: "/home/me/site" }],
    ["blanks", "  ", "\t", {}],
  ])("%s", (_name, name, folder, fields) => {
    expect(localProjectFields(name, folder)).toEqual(fields);
  });
});

describe("setup guides", () => {
  it("numbers one step per non-empty line and has none without an entry", () => {
    const dictionary: Record<string, string> = { "conn.guide.notion": "Open the page.\n\n  Paste the secret.  \n" };
    const lookup = (key: string) => dictionary[key] ?? key;
    expect(guideSteps("notion", lookup)).toEqual(["Open the page.", "Paste the secret."]);
    expect(guideSteps("dropbox", lookup)).toEqual([]);
  });
});

describe("channel cards", () => {
  const [discord, telegram] = CHANNELS;

  it("reads what is stored and tolerates a missing or odd answer", () => {
    expect(storedChannel({ telegram: { tokenSet: true, allowedUserIds: "1,2", listenChatIds: "-100" } }, telegram)).toEqual({
      tokenSet: true,
      users: "1,2",
      listen: "-100",
    });
    expect(storedChannel(null, discord)).toEqual({ tokenSet: false, users: "", listen: "" });
    expect(storedChannel({ discord: { tokenSet: "yes", allowedUserIds: 5 } } as never, discord)).toEqual({ tokenSet: false, users: "", listen: "" });
  });

  it.each([
    [
      "a new token and ids are set, trimmed",
      { tokenSet: false, users: "", listen: "" },
      { token: " tok ", users: " 1, 2 ", listen: "9" },
      { set: { KORVEL_DISCORD_BOT_TOKEN: "tok", KORVEL_DISCORD_ALLOWED_USER_IDS: "1, 2", KORVEL_DISCORD_LISTEN_CHANNEL_IDS: "9" }, remove: [] },
    ],
    [
      "clearing stored ids deletes their keys; an empty token keeps the stored one",
      { tokenSet: true, users: "1", listen: "9" },
      { token: "", users: " ", listen: "" },
      { set: {}, remove: ["KORVEL_DISCORD_ALLOWED_USER_IDS", "KORVEL_DISCORD_LISTEN_CHANNEL_IDS"] },
    ],
    [
      "nothing changed and no token: no key is touched",
      { tokenSet: true, users: "", listen: "" },
      { token: "  ", users: "", listen: "" },
      { set: {}, remove: [] },
    ],
  ])("discord: %s", (_name, stored, draft, plan) => {
    expect(channelSavePlan(discord, stored, draft)).toEqual(plan);
  });

  it("telegram uses its own key names", () => {
    expect(channelSavePlan(telegram, { tokenSet: false, users: "1", listen: "" }, { token: "t", users: "", listen: "-5" })).toEqual({
      set: { KORVEL_TELEGRAM_BOT_TOKEN: "t", KORVEL_TELEGRAM_LISTEN_CHAT_IDS: "-5" },
      remove: ["KORVEL_TELEGRAM_ALLOWED_USER_IDS"],
    });
  });
});
