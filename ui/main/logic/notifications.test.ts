import { describe, expect, it, vi } from "vitest";
import {
  agentEventAttention,
  cleanNotificationBody,
  createPermissionGate,
  deliverNotification,
  gatewayNotification,
  replyNotification,
  threadMessageNotification,
  type PermissionEnv,
} from "./notifications";

const t = (key: string) => `<${key}>`;

describe("notification body", () => {
  it.each([
    ["line one\n\n\r\nline two", "line one line two"],
    ["  padded \n", "padded"],
    ["x".repeat(200), "x".repeat(200)],
    [`${"x".repeat(199)}\n${"y".repeat(10)}`, `${"x".repeat(199)} …`],
    ["😀".repeat(201), `${"😀".repeat(200)}…`],
  ])("%#", (text, body) => {
    expect(cleanNotificationBody(text)).toBe(body);
  });
});

describe("what notifies how", () => {
  it.each([
    ["reply", replyNotification("done", t), { mode: "ifUnfocused", title: "<notify.reply_title>", body: "done", sound: true }],
    ["thread message", threadMessageNotification("hi"), { mode: "always", title: "Korvel", body: "hi", sound: false }],
    ["gateway notification", gatewayNotification({ title: "T", body: "B" }), { mode: "always", title: "T", body: "B", sound: false }],
    ["gateway notification without title", gatewayNotification({ body: "B" }), { mode: "always", title: "Korvel", body: "B", sound: false }],
  ])("%s", (_n, plan, expected) => {
    expect(plan).toEqual(expected);
  });

  it.each([
    [
      "task ready for review",
      { type: "task_updated", previous_task_status: "running", task: { id: "t", status: "review_required", title: "Fix" } },
      { bounce: true, markUnseen: true, notification: { mode: "always", title: "<notify.review_ready_title>", body: "Fix", sound: true } },
    ],
    [
      "untitled task ready for review",
      { type: "task_updated", previous_task_status: "running", task: { id: "t", status: "review_required" } },
      { bounce: true, markUnseen: true, notification: { mode: "always", title: "<notify.review_ready_title>", body: "Korvel", sound: true } },
    ],
    [
      "task updated otherwise",
      { type: "task_updated", previous_task_status: "queued", task: { id: "t", status: "review_required" } },
      { bounce: false, markUnseen: false, notification: null },
    ],
    [
      "mention",
      { type: "mention_created", mention: { summary: "look" } },
      { bounce: true, markUnseen: false, notification: { mode: "ifUnfocused", title: "Korvel", body: "look", sound: false } },
    ],
    ["mention without record", { type: "mention_created" }, { bounce: true, markUnseen: false, notification: null }],
    ["other event", { type: "job_started" }, { bounce: false, markUnseen: false, notification: null }],
  ])("%s", (_n, event, expected) => {
    expect(agentEventAttention(event, t)).toEqual(expected);
  });
});

describe("permission", () => {
  function env(over: Partial<PermissionEnv>): PermissionEnv {
    return { isDesktop: false, supported: true, current: () => "default", request: vi.fn(async () => "granted"), ...over };
  }

  it.each<[string, Partial<PermissionEnv>, boolean, number]>([
    ["browser granted", { current: () => "granted" }, true, 0],
    ["browser denied", { current: () => "denied" }, false, 0],
    ["browser asks", { request: vi.fn(async () => "granted") }, true, 1],
    ["browser without support", { supported: false, current: () => "granted" }, false, 0],
    ["desktop granted by the page", { isDesktop: true, current: () => "granted" }, true, 0],
    ["desktop granted by the shell", { isDesktop: true, shellGranted: async () => true }, true, 0],
    ["desktop not yet granted asks", { isDesktop: true, shellGranted: async () => false }, true, 1],
    ["desktop denied asks again", { isDesktop: true, current: () => "denied", request: vi.fn(async () => "denied") }, false, 1],
  ])("%s", async (_n, over, granted, requests) => {
    const e = env(over);
    expect(await createPermissionGate(e)()).toBe(granted);
    expect(e.request).toHaveBeenCalledTimes(requests);
  });

  it("asks once per page life, also for concurrent first notifications, and treats failures as refusal", async () => {
    const request = vi.fn(async () => "denied");
    const gate = createPermissionGate(env({ request }));
    expect(await Promise.all([gate(), gate()])).toEqual([false, false]);
    expect(await gate()).toBe(false);
    expect(request).toHaveBeenCalledTimes(1);

    const failing = createPermissionGate(env({ request: async () => Promise.reject(new Error("blocked")) }));
    expect(await failing()).toBe(false);
  });
});

describe("delivering", () => {
  const plan = { mode: "ifUnfocused" as const, title: "T", body: "a\nb", sound: true };

  it.each([
    ["unfocused and permitted", false, true, plan, [["T", "a b", true]]],
    ["focused", true, true, plan, []],
    ["focused but always", true, true, { ...plan, mode: "always" as const }, [["T", "a b", true]]],
    ["not permitted", false, false, plan, []],
  ])("%s", async (_n, focused, permitted, p, shown) => {
    const show = vi.fn();
    await deliverNotification(p, { focused: async () => focused, permitted: async () => permitted, show });
    expect(show.mock.calls).toEqual(shown);
  });

  it("swallows a failing notification", async () => {
    const env = {
      focused: async () => false,
      permitted: async () => true,
      show: () => {
        throw new Error("no");
      },
    };
    await expect(deliverNotification(plan, env)).resolves.toBe(false);
  });
});
