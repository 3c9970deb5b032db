import { cleanup, fireEvent, render } from "@solidjs/testing-library";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { confirmRequest } from "../../core/dialogs/dialogState";
import { chooseItem, openMenu } from "../../core/kit/menuTesting";
import { agentStore } from "../../core/stores/agentStore";
import { ChannelsSection, ExternalServicesSection, ProjectsSection } from "./views";

const opened = vi.hoisted(() => [] as string[]);
const restart = vi.hoisted(() => ({ fail: false, calls: 0 }));
vi.mock("../../core/gateway", async (original) => ({
  ...(await original<typeof import("../../core/gateway")>()),
  openExternalUrl: async (url: string) => {
    opened.push(url);
  },
  restartService: async () => {
    restart.calls += 1;
    if (restart.fail) throw new Error("no service");
    return { ok: true };
  },
}));

interface Call {
  method: string;
  path: string;
  body: unknown;
}
type Route = (body: unknown) => unknown;

function gateway(routes: Record<string, Route>) {
  const calls: Call[] = [];
  vi.stubGlobal("fetch", async (url: string, init: RequestInit = {}) => {
    const path = decodeURIComponent(new URL(String(url), "http://gw").pathname);
    const method = init.method ?? "GET";
    const body = init.body ? JSON.parse(String(init.body)) : undefined;
    calls.push({ method, path, body });
    const route = routes[`${method} ${path}`];
    if (!route) return new Response(JSON.stringify({ error: "not here" }), { status: 404 });
    const answer = route(body) as { status?: number };
    return new Response(JSON.stringify(answer), { status: answer?.status ?? 200 });
  });
  return { calls, changes: () => calls.filter((c) => c.method !== "GET") };
}

const $ = <T extends HTMLElement = HTMLElement>(selector: string) => document.querySelector<T>(selector)!;
const $$ = (selector: string) => [...document.querySelectorAll<HTMLElement>(selector)];
const settle = async () => {
  for (let i = 0; i < 12; i++) await new Promise((done) => setTimeout(done, 0));
};
const type = (selector: string, value: string) => fireEvent.input($(selector), { target: { value } });

beforeEach(() => {
  opened.length = 0;
  restart.fail = false;
  restart.calls = 0;
});

afterEach(() => {
  cleanup();
  confirmRequest()?.answer(false);
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const project = (id: string, label: string, status = "connected") => ({ id, provider: "local_project", status, label, has_secret: false, meta: { path: `/w/${id}` } });

describe("local projects", () => {
  it("creates from a name alone, lists every local project, and shows a refusal in the error line", async () => {
    let connections = [project("p1", "Site"), project("p2", "Old", "disconnected")];
    const gw = gateway({
      "GET /api/connections": () => ({ connections, providers: [] }),
      "POST /api/connections/local-project": (body) => {
        const fields = body as { label?: string; path?: string };
        if (fields.path) return { status: 400, error: "folder does not exist" };
        connections = [...connections, project("p3", fields.label ?? "")];
        return { ok: true, connection: connections[2] };
      },
    });
    render(() => <ProjectsSection />);
    await settle();
    expect($$(".conn-project").map((row) => row.querySelector(".conn-row-label")!.textContent)).toEqual(["Site", "Old"]);
    expect($<HTMLButtonElement>(".conn-create").disabled).toBe(true);

    type(".conn-project-name", "  Notes ");
    fireEvent.click($(".conn-create"));
    await settle();
    expect(gw.changes()[0].body).toEqual({ label: "Notes" });
    expect($$(".conn-project")).toHaveLength(3);
    expect($<HTMLInputElement>(".conn-project-name").value).toBe("");

    type(".conn-project-folder", "/nowhere");
    fireEvent.click($(".conn-create"));
    await settle();
    expect(gw.changes()[1].body).toEqual({ path: "/nowhere" });
    expect($(".conn-error").textContent).toBe("folder does not exist");
    expect($<HTMLInputElement>(".conn-project-folder").value).toBe("/nowhere");
  });

  it("deletes only after the user agrees", async () => {
    const gw = gateway({
      "GET /api/connections": () => ({ connections: [project("p1", "Site")], providers: [] }),
      "DELETE /api/connections/p1": () => ({ ok: true }),
    });
    render(() => <ProjectsSection />);
    await settle();
    const choose = async (agree: boolean) => {
      await openMenu(() => $(".conn-menu-btn"));
      chooseItem($(".conn-menu-item.conn-item-delete"));
      await settle();
      expect(confirmRequest()?.message).toContain("Site");
      confirmRequest()!.answer(agree);
      await settle();
    };
    await choose(false);
    expect(gw.changes()).toEqual([]);
    await choose(true);
    expect(gw.changes().map((c) => `${c.method} ${c.path}`)).toEqual(["DELETE /api/connections/p1"]);
  });
});

describe("outside services", () => {
  const providers = [
    { provider: "local_project", label: "Local project", description: "", auth_kind: "none" },
    { provider: "github", label: "GitHub", description: "Repositories and notifications.", help_url: "https://github.com/settings/tokens", auth_kind: "token" },
    { provider: "gmail", label: "Gmail", description: "Mail.", auth_kind: "google_oauth" },
  ];

  it("saves a trimmed token, closes the form and shows only the stored token's masked form", async () => {
    let connections: unknown[] = [];
    const gw = gateway({
      "GET /api/connections": () => ({ connections, providers }),
      "POST /api/connections/external": () => {
        connections = [{ id: "c1", provider: "github", status: "connected", label: "GitHub", has_secret: true, meta: { masked: "••••cdef (40 characters)" } }];
        return { ok: true, connection: connections[0] };
      },
    });
    render(() => <ExternalServicesSection />);
    await settle();
    expect($$(".conn-service").map((row) => row.dataset.provider)).toEqual(["github", "gmail"]);
    const row = () => $(".conn-service[data-provider='github']");
    expect(row().querySelector(".conn-service-status")!.textContent).toBe("Not connected");

    fireEvent.click(row().querySelector(".conn-connect")!);
    expect(row().querySelector(".conn-connect")!.textContent).toBe("Cancel");
    expect($$(".conn-guide li").length).toBeGreaterThan(1);
    expect($<HTMLInputElement>(".conn-token").type).toBe("password");
    type(".conn-token", "  ghp_secret0123456789abcdef  ");
    fireEvent.click($(".conn-save-token"));
    await settle();
    expect(gw.changes()[0].body).toEqual({ provider: "github", token: "ghp_secret0123456789abcdef" });
    expect($(".conn-service-form")).toBeNull();
    expect(row().querySelector(".conn-service-status")!.textContent).toBe("Connected · ••••cdef (40 characters)");
    expect(document.body.textContent).not.toContain("ghp_secret");
    expect(row().querySelector(".conn-menu-btn")).not.toBeNull();
  });

  it("opens the Google page, waits with refreshes until the account is connected, and can stop waiting", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    let connections: unknown[] = [];
    const gw = gateway({
      "GET /api/connections": () => ({ connections, providers }),
      "POST /api/connections/google/start": () => ({ ok: true, url: "https://accounts.example/consent?state=s1" }),
    });
    render(() => <ExternalServicesSection />);
    await vi.advanceTimersByTimeAsync(0);
    const row = () => $(".conn-service[data-provider='gmail']");
    fireEvent.click(row().querySelector(".conn-connect")!);
    type(".conn-client-id", " id.apps ");
    expect($<HTMLButtonElement>(".conn-google-auth").disabled).toBe(true);
    type(".conn-client-secret", " sec ");
    fireEvent.click($(".conn-google-auth"));
    await vi.advanceTimersByTimeAsync(0);
    expect(gw.changes()[0].body).toEqual({ provider: "gmail", client_id: "id.apps", client_secret: "sec" });
    expect(opened).toEqual(["https://accounts.example/consent?state=s1"]);
    expect(row().querySelector(".conn-google-waiting")!.textContent).toContain("Finish authorization in your browser");

    const refreshes = () => gw.calls.filter((c) => c.path === "/api/connections").length;
    const before = refreshes();
    await vi.advanceTimersByTimeAsync(6_000);
    expect(refreshes()).toBe(before + 2);
    connections = [{ id: "g1", provider: "gmail", status: "connected", label: "Gmail", has_secret: true, meta: {} }];
    await vi.advanceTimersByTimeAsync(3_000);
    expect(row().querySelector(".conn-google-waiting")).toBeNull();
    expect(row().querySelector(".conn-service-status")!.textContent).toBe("Connected");
    await vi.advanceTimersByTimeAsync(30_000);
    expect(refreshes()).toBe(before + 3);

    // A second authorisation, never finished in the browser: Cancel ends the wait at once.
    connections = [];
    await agentStore.refreshConnections();
    fireEvent.click(row().querySelector(".conn-connect")!);
    type(".conn-client-id", "id");
    type(".conn-client-secret", "sec");
    fireEvent.click($(".conn-google-auth"));
    await vi.advanceTimersByTimeAsync(0);
    fireEvent.click($(".conn-google-cancel"));
    const afterCancel = refreshes();
    await vi.advanceTimersByTimeAsync(30_000);
    expect(refreshes()).toBe(afterCancel);
    expect($(".conn-google-waiting")).toBeNull();
  });

  it("gives up after forty rounds and stops when the section closes", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const gw = gateway({
      "GET /api/connections": () => ({ connections: [], providers }),
      "POST /api/connections/google/start": () => ({ ok: true, url: "https://accounts.example/consent" }),
    });
    const authorise = async () => {
      fireEvent.click($(".conn-service[data-provider='gmail'] .conn-connect"));
      type(".conn-client-id", "id");
      type(".conn-client-secret", "sec");
      fireEvent.click($(".conn-google-auth"));
      await vi.advanceTimersByTimeAsync(0);
    };
    const refreshes = () => gw.calls.filter((c) => c.path === "/api/connections").length;
    render(() => <ExternalServicesSection />);
    await authorise();
    const start = refreshes();
    await vi.advanceTimersByTimeAsync(200_000);
    expect(refreshes() - start).toBe(40);
    expect($(".conn-google-waiting")).toBeNull();

    await authorise();
    cleanup();
    const left = refreshes();
    await vi.advanceTimersByTimeAsync(30_000);
    expect(refreshes()).toBe(left);
  });
});

describe("chat channels", () => {
  it("saves a card's keys, deletes cleared ids one by one, clears the token and offers the restart", async () => {
    let channels = {
      discord: { tokenSet: true, allowedUserIds: "111", listenChannelIds: "222" },
      telegram: { tokenSet: false, allowedUserIds: "", listenChatIds: "" },
    };
    const gw = gateway({
      "GET /api/channels": () => channels,
      "POST /api/env-keys": () => ({ ok: true, updated: [] }),
      "DELETE /api/env-keys/KORVEL_DISCORD_LISTEN_CHANNEL_IDS": () => ({ ok: true }),
    });
    render(() => <ChannelsSection />);
    await settle();
    const card = (id: string) => $(`.channel-card[data-channel='${id}']`);
    expect(card("discord").querySelector(".channel-dot")!.classList.contains("on")).toBe(true);
    expect(card("discord").querySelector<HTMLInputElement>(".channel-token")!.placeholder).toBe("Already set — enter only to change");
    expect(card("discord").querySelector<HTMLInputElement>(".channel-users")!.value).toBe("111");
    expect(card("telegram").querySelector(".channel-status")!.textContent).toBe("Not set");

    fireEvent.input(card("discord").querySelector(".channel-token")!, { target: { value: " new-token " } });
    fireEvent.input(card("discord").querySelector(".channel-listen")!, { target: { value: "  " } });
    channels = { ...channels, discord: { tokenSet: true, allowedUserIds: "111", listenChannelIds: "" } };
    fireEvent.click(card("discord").querySelector(".channel-save")!);
    await settle();
    expect(gw.changes().map((c) => [c.method, c.path, c.body])).toEqual([
      ["POST", "/api/env-keys", { values: { KORVEL_DISCORD_BOT_TOKEN: "new-token", KORVEL_DISCORD_ALLOWED_USER_IDS: "111" } }],
      ["DELETE", "/api/env-keys/KORVEL_DISCORD_LISTEN_CHANNEL_IDS", undefined],
    ]);
    expect(card("discord").querySelector<HTMLInputElement>(".channel-token")!.value).toBe("");
    expect(card("discord").querySelector(".channel-feedback")!.textContent).toBe("Saved");
    expect($(".channel-restart")).not.toBeNull();

    restart.fail = true;
    fireEvent.click($(".channel-restart-btn"));
    await settle();
    expect($(".channel-restart")).not.toBeNull();
    restart.fail = false;
    fireEvent.click($(".channel-restart-btn"));
    await settle();
    expect(restart.calls).toBe(2);
    expect($(".channel-restart")).toBeNull();
  });

  it("saving an untouched card sends no key request and still offers the restart; a failure stays on its card", async () => {
    const gw = gateway({
      "GET /api/channels": () => ({ telegram: { tokenSet: false, allowedUserIds: "", listenChatIds: "" } }),
      "POST /api/env-keys": () => ({ status: 400, error: "value has a line break" }),
    });
    render(() => <ChannelsSection />);
    await settle();
    const card = (id: string) => $(`.channel-card[data-channel='${id}']`);
    fireEvent.click(card("telegram").querySelector(".channel-save")!);
    await settle();
    expect(gw.changes()).toEqual([]);
    expect($(".channel-restart")).not.toBeNull();

    fireEvent.input(card("telegram").querySelector(".channel-users")!, { target: { value: "5" } });
    fireEvent.click(card("telegram").querySelector(".channel-save")!);
    await settle();
    const feedback = card("telegram").querySelector(".channel-feedback")!;
    // Key saves report the status only; the gateway's reason is not read for them.
    expect([feedback.textContent, feedback.classList.contains("error")]).toEqual(["HTTP 400", true]);
    expect(card("discord").querySelector(".channel-feedback")).toBeNull();
    expect(card("telegram").querySelector<HTMLInputElement>(".channel-users")!.value).toBe("5");
  });
});
