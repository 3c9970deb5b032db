// Small shared functions kept with the request layer.
import { hasBridge } from "../bridge";

export function isDesktop(): boolean {
  return hasBridge();
}

export interface TouchEnv {
  maxTouchPoints: number;
  touchEvents: boolean;
  matches(query: string): boolean;
  userAgent: string;
  innerWidth: number;
}

const MOBILE_AGENT = /Android|iPhone|iPad|iPod|IEMobile|BlackBerry|Opera Mini|Mobile|Silk/i;

export function touchDeviceFrom(env: TouchEnv): boolean {
  if (!(env.maxTouchPoints > 0 || env.touchEvents)) return false;
  const query = (q: string) => {
    try {
      return env.matches(q);
    } catch {
      return false;
    }
  };
  if (query("(pointer: coarse)") && query("(hover: none)")) return true;
  if (MOBILE_AGENT.test(env.userAgent)) return true;
  return env.innerWidth <= 720;
}

/** Touch layout: false on the desktop and outside a window. Re-evaluate on resize. */
export function isTouchDevice(): boolean {
  if (typeof window === "undefined" || hasBridge()) return false;
  return touchDeviceFrom({
    maxTouchPoints: typeof navigator !== "undefined" ? navigator.maxTouchPoints ?? 0 : 0,
    touchEvents: "ontouchstart" in window,
    matches: (q) => typeof window.matchMedia === "function" && window.matchMedia(q).matches,
    userAgent: typeof navigator !== "undefined" ? navigator.userAgent : "",
    innerWidth: window.innerWidth,
  });
}

export function isAndroidWebViewAgent(userAgent: string): boolean {
  if (!/android/i.test(userAgent)) return false;
  return /;\s*wv[);]/.test(userAgent) || /Version\/[\d.]+\s+Chrome\/[\d.]+.*Mobile Safari/.test(userAgent);
}

export function isAndroidWebView(): boolean {
  if (typeof window === "undefined" || hasBridge() || typeof navigator === "undefined") return false;
  return isAndroidWebViewAgent(navigator.userAgent);
}

/** "desktop-" + time in base 36 + "-" + six random base-36 characters. */
export function newConversationId(): string {
  const random = Math.random().toString(36).slice(2, 8).padEnd(6, "0");
  return `desktop-${Date.now().toString(36)}-${random}`;
}

export function readFileAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result ?? ""));
    reader.onerror = () => reject(reader.error ?? new Error("file read failed"));
    reader.readAsDataURL(file);
  });
}

export function formatByteSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

/** The text every screen shows for a failure. */
export function errorText(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  if (typeof failure === "object" && failure !== null && typeof (failure as { message?: unknown }).message === "string") {
    return (failure as { message: string }).message;
  }
  return String(failure);
}
