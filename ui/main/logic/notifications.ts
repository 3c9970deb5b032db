// Desktop notifications: which event notifies how, body cleaning and the permission decision.

export const PRODUCT_NAME = "Korvel";
const BODY_MAX_CHARS = 200;

export type NotifyMode = "ifUnfocused" | "always";

export interface NotificationPlan {
  mode: NotifyMode;
  title: string;
  body: string;
  sound: boolean;
}

/** Line breaks become one blank per run, trimmed, at most 200 characters followed by "…". */
export function cleanNotificationBody(text: string): string {
  const flat = text.replace(/[\r\n]+/g, " ").trim();
  const chars = Array.from(flat);
  return chars.length > BODY_MAX_CHARS ? `${chars.slice(0, BODY_MAX_CHARS).join("")}…` : flat;
}

function orProduct(value: unknown): string {
  return typeof value === "string" && value !== "" ? value : PRODUCT_NAME;
}

function textOf(value: unknown): string {
  return typeof value === "string" ? value : "";
}

type Translate = (key: string) => string;

/** The notification of a reply while the window is not focused. */
export function replyNotification(replyText: string, t: Translate): NotificationPlan {
  return { mode: "ifUnfocused", title: t("notify.reply_title"), body: replyText, sound: true };
}

/** A message added to a thread outside this client's turns: notifies even while focused. */
export function threadMessageNotification(text: unknown): NotificationPlan {
  return { mode: "always", title: PRODUCT_NAME, body: textOf(text), sound: false };
}

/** A "notification" frame from the gateway. */
export function gatewayNotification(frame: { title?: unknown; body?: unknown }): NotificationPlan {
  return { mode: "always", title: orProduct(frame.title), body: textOf(frame.body), sound: false };
}

export interface AgentEventLike {
  type?: unknown;
  previous_task_status?: unknown;
  task?: { id?: unknown; status?: unknown; title?: unknown } | null;
  mention?: { title?: unknown; summary?: unknown } | null;
}

export interface AgentEventAttention {
  bounce: boolean;
  /** The task made unseen again (moved from running to review). */
  markUnseen: boolean;
  notification: NotificationPlan | null;
}

/** Bounce and notification of an agent event; most events need neither. */
export function agentEventAttention(event: AgentEventLike, t: Translate): AgentEventAttention {
  if (event.type === "task_updated" && event.previous_task_status === "running" && event.task?.status === "review_required") {
    return {
      bounce: true,
      markUnseen: true,
      notification: { mode: "always", title: t("notify.review_ready_title"), body: orProduct(event.task.title), sound: true },
    };
  }
  if (event.type === "mention_created") {
    const m = event.mention;
    return {
      bounce: true,
      markUnseen: false,
      notification: m ? { mode: "ifUnfocused", title: orProduct(m.title), body: textOf(m.summary), sound: false } : null,
    };
  }
  return { bounce: false, markUnseen: false, notification: null };
}

export type PermissionState = "granted" | "denied" | "default";

export interface PermissionEnv {
  isDesktop: boolean;
  /** The page supports notifications at all (always true on the desktop). */
  supported: boolean;
  /** The page's current notification permission. */
  current(): PermissionState | string;
  /** Desktop only: the shell's notification facility says permission is granted. */
  shellGranted?(): Promise<boolean>;
  /** Asks the user; resolves with the resulting permission. */
  request(): Promise<PermissionState | string>;
}

async function decidePermission(env: PermissionEnv): Promise<boolean> {
  if (env.isDesktop) {
    let current = env.current();
    if (current !== "granted" && current !== "denied") {
      current = env.shellGranted && (await env.shellGranted()) ? "granted" : "default";
    }
    if (current === "granted") return true;
    return (await env.request()) === "granted";
  }
  if (!env.supported) return false;
  const current = env.current();
  if (current === "granted") return true;
  if (current === "denied") return false;
  return (await env.request()) === "granted";
}

/**
 * The permission decision, made at the first notification and then kept for the life of the
 * page, so that a refusal is not asked again. Concurrent first calls share one request; any
 * failure counts as a refusal.
 */
export function createPermissionGate(env: PermissionEnv): () => Promise<boolean> {
  let decision: Promise<boolean> | null = null;
  return () => {
    decision ??= decidePermission(env).catch(() => false);
    return decision;
  };
}

export interface NotifyEnv {
  focused(): Promise<boolean>;
  permitted(): Promise<boolean>;
  show(title: string, body: string, sound: boolean): void | Promise<void>;
}

/** Runs one notification plan; never reports a failure. */
export async function deliverNotification(plan: NotificationPlan, env: NotifyEnv): Promise<boolean> {
  try {
    if (plan.mode === "ifUnfocused" && (await env.focused())) return false;
    if (!(await env.permitted())) return false;
    await env.show(plan.title, cleanNotificationBody(plan.body), plan.sound);
    return true;
  } catch {
    return false;
  }
}
