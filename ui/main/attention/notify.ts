// Desktop notifications and the dock bounce of the main window.
import { bounceDock as bounceDockCommand, hasBridge, invokeCommand, isWindowFocused } from "../../core/bridge";
import { focusQuery } from "../logic/attention";
import {
  createPermissionGate,
  deliverNotification,
  type NotificationPlan,
  type PermissionState,
} from "../logic/notifications";

/** What the notifier needs from the platform; the page's own is the default. */
export interface NotifierEnv {
  isDesktop(): boolean;
  /** The shell window's focus state (desktop). */
  shellFocused(): Promise<boolean>;
  document(): { visibilityState: string; hasFocus(): boolean } | null;
  /** The page's notification interface, or null when the browser has none. */
  Notification(): NotificationLike | null;
  /** A shell command (desktop). */
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
}

export interface NotificationLike {
  readonly permission: string;
  requestPermission(): Promise<string>;
  new (title: string, options?: { body?: string }): unknown;
}

function pageEnv(): NotifierEnv {
  return {
    isDesktop: hasBridge,
    shellFocused: () => isWindowFocused(),
    document: () => (typeof document === "undefined" ? null : document),
    Notification: () =>
      typeof window !== "undefined" && "Notification" in window ? (window.Notification as unknown as NotificationLike) : null,
    invoke: (name, args) => invokeCommand(name, args),
  };
}

export interface Notifier {
  /** The focus query, asked now. */
  isFocusedNow(): Promise<boolean>;
  /** Shown only while the window lacks focus. Never fails. */
  notifyIfUnfocused(title: string, body: string, sound?: boolean): Promise<boolean>;
  /** Shown whatever the focus. Never fails. */
  notifyAlways(title: string, body: string, sound?: boolean): Promise<boolean>;
  /** Desktop only: asks the shell to bounce the dock icon; failures are ignored. */
  bounceDock(): Promise<void>;
}

export function createNotifier(env: NotifierEnv = pageEnv()): Notifier {
  const isFocusedNow = () =>
    focusQuery({ isDesktop: env.isDesktop(), shellFocused: env.shellFocused, document: env.document() });

  const permitted = createPermissionGate({
    isDesktop: env.isDesktop(),
    supported: env.isDesktop() || env.Notification() !== null,
    current: () => env.Notification()?.permission ?? "default",
    shellGranted: async () => (await env.invoke("notification:permission")) === "granted",
    request: async (): Promise<PermissionState | string> => {
      const N = env.Notification();
      if (N) return N.requestPermission();
      return String(await env.invoke("notification:request_permission"));
    },
  });

  async function show(title: string, body: string, sound: boolean): Promise<void> {
    if (env.isDesktop()) {
      await env.invoke("notification:send", sound ? { title, body, sound: "default" } : { title, body });
      return;
    }
    const N = env.Notification();
    if (!N) return;
    try {
      new N(title, { body });
    } catch {
      // some browsers only allow notifications from a service worker
    }
  }

  const notify = (plan: NotificationPlan) =>
    deliverNotification(plan, { focused: isFocusedNow, permitted, show });

  return {
    isFocusedNow,
    notifyIfUnfocused: (title, body, sound = false) => notify({ mode: "ifUnfocused", title, body, sound }),
    notifyAlways: (title, body, sound = false) => notify({ mode: "always", title, body, sound }),
    bounceDock: async () => {
      if (!env.isDesktop()) return;
      try {
        await bounceDockCommand();
      } catch {
        // the signal is simply not given
      }
    },
  };
}
