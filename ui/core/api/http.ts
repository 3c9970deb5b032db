// The request helpers every REST operation is built from. Each failure class
// is implemented once here; operations only name paths, bodies and members.
import { ensureOk, gatewayBaseUrl, gatewayRequest, statusError } from "../gateway";
import { currentLanguage } from "../i18n";

export type Json = Record<string, unknown>;

/** Builds a path whose parameters are percent-encoded: api`/api/memos/${name}`. */
export function api(strings: TemplateStringsArray, ...params: Array<string | number>): string {
  return strings.reduce((path, part, i) => path + (i > 0 ? encodeURIComponent(String(params[i - 1])) : "") + part, "");
}

/** Appends the query parameters that are set (undefined, null and "" are left out). */
export function withQuery(path: string, params: Record<string, string | number | undefined | null>): string {
  const query = Object.entries(params)
    .filter(([, value]) => value !== undefined && value !== null && value !== "")
    .map(([name, value]) => `${encodeURIComponent(name)}=${encodeURIComponent(String(value))}`)
    .join("&");
  return query ? `${path}${path.includes("?") ? "&" : "?"}${query}` : path;
}

/** Copies the members that are set: undefined, null, "" and empty lists are left out. */
export function whenSet(members: Json): Json {
  return Object.fromEntries(
    Object.entries(members).filter(
      ([, value]) => value !== undefined && value !== null && value !== "" && !(Array.isArray(value) && value.length === 0),
    ),
  );
}

export const GET: RequestInit = {};
export const POST_EMPTY: RequestInit = { method: "POST" };
export const DELETE: RequestInit = { method: "DELETE" };

export function jsonBody(body: unknown, method = "POST"): RequestInit {
  return { method, headers: { "content-type": "application/json" }, body: JSON.stringify(body) };
}

/** Every request names the interface's language, so the texts the gateway supplies for display come in it. */
export function send(path: string, init: RequestInit = GET, base = gatewayBaseUrl): Promise<Response> {
  const headers = new Headers(init.headers);
  headers.set("accept-language", currentLanguage);
  return gatewayRequest(base + path, { ...init, headers });
}

function asObject(value: unknown): Json {
  return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Json) : {};
}

/** Reads the body as JSON; a body that does not parse fails with the parser's error. */
export async function readStrict(response: Response): Promise<Json> {
  return asObject(await response.json());
}

/** Reads the body as JSON; anything unreadable counts as an empty object. */
export async function readLenient(response: Response): Promise<Json> {
  try {
    return asObject(JSON.parse(await response.text()));
  } catch {
    return {};
  }
}

/** The gateway's `error` text when it sent one. */
export function errorOf(body: Json): string | undefined {
  return typeof body.error === "string" && body.error !== "" ? body.error : undefined;
}

export function missing(body: Json, members: readonly string[]): boolean {
  return members.some((member) => body[member] === undefined || body[member] === null);
}

/** Throws `message` when a needed member is missing. */
export function needs(body: Json, members: readonly string[], message: string): Json {
  if (missing(body, members)) throw new Error(message);
  return body;
}

/** Throws the body's `error`, else `message`, when a needed member is missing. */
export function needsOrError(body: Json, members: readonly string[], message: string): Json {
  if (missing(body, members)) throw new Error(errorOf(body) ?? message);
  return body;
}

// S: a non-2xx status throws the status error; the body is not checked.

export async function requestS(path: string, init: RequestInit = GET, base?: string): Promise<Response> {
  return ensureOk(await send(path, init, base));
}

export async function getS(path: string, base?: string): Promise<Json> {
  return readStrict(await requestS(path, GET, base));
}

export async function sendS(path: string, init: RequestInit, base?: string): Promise<Json> {
  return readStrict(await requestS(path, init, base));
}

// S+ok: as S; then `ok` false throws the fixed text, or the body's `error` first.

export interface OkRule {
  message: string;
  /** Show the gateway's `error` before the fixed text. */
  useError?: boolean;
  /** Members whose absence fails like `ok` false. */
  needs?: readonly string[];
}

export async function requestSOk(path: string, init: RequestInit, rule: OkRule, base?: string): Promise<Json> {
  const body = await sendS(path, init, base);
  if (body.ok === false || missing(body, rule.needs ?? [])) {
    throw new Error((rule.useError ? errorOf(body) : undefined) ?? rule.message);
  }
  return body;
}

// E: the body is read leniently first; a non-2xx status, `ok` false or a
// missing needed member throws the body's `error`, else the status error.

export async function requestE(path: string, init: RequestInit, needed: readonly string[] = [], base?: string): Promise<Json> {
  const response = await send(path, init, base);
  const body = await readLenient(response);
  if (!response.ok || body.ok === false || missing(body, needed)) {
    throw errorOf(body) ? new Error(errorOf(body)) : statusError(response.status);
  }
  return body;
}

/** Non-2xx throws the body's `error`, else the status error; `ok` is not looked at. */
export async function requestStatusWithError(path: string, init: RequestInit, base?: string): Promise<Json> {
  const response = await send(path, init, base);
  const body = await readLenient(response);
  if (!response.ok) throw errorOf(body) ? new Error(errorOf(body)) : statusError(response.status);
  return body;
}

// G, P, D: the generic operations, also offered to screens directly.

export function getJson<T = Json>(path: string, base?: string): Promise<T> {
  return getS(path, base) as Promise<T>;
}

export async function postJson<T = Json>(path: string, body: unknown = {}, base?: string): Promise<T> {
  const response = await send(path, jsonBody(body), base);
  const answer = await readLenient(response);
  if (!response.ok || answer.ok === false) {
    throw errorOf(answer) ? new Error(errorOf(answer)) : statusError(response.status);
  }
  return answer as T;
}

export async function deleteJson(path: string, base?: string): Promise<boolean> {
  const body = await readLenient(await requestS(path, DELETE, base));
  return body.ok !== false;
}

// N: never throws; every failure gives the fallback.

export async function never<T>(fallback: T, operation: () => Promise<T>): Promise<T> {
  try {
    return await operation();
  } catch {
    return fallback;
  }
}

// Defaults for members that are missing or of the wrong type.

export const list = <T = unknown>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);
export const text = (value: unknown): string => (typeof value === "string" ? value : "");
export const count = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) ? value : 0);
export const flag = (value: unknown): boolean => value === true;
export const record = <T>(value: unknown): T | null =>
  typeof value === "object" && value !== null ? (value as T) : null;
