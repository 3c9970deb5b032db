// A tiny stand-in for fetch used by the tests: answers in order, records calls.
import { vi } from "vitest";

export interface FetchCall {
  url: string;
  init: RequestInit;
  headers: Headers;
}

export type FakeAnswer = Response | Error;

export function reply(status: number, body?: unknown): Response {
  if (status === 204 || body === undefined) return new Response(null, { status });
  return new Response(typeof body === "string" ? body : JSON.stringify(body), { status });
}

/** Stubs the global fetch; each call takes the next answer (the last one repeats). */
export function fakeFetch(...answers: FakeAnswer[]) {
  const calls: FetchCall[] = [];
  let next = 0;
  const mock = vi.fn(async (url: string | URL | Request, init: RequestInit = {}) => {
    calls.push({ url: String(url), init, headers: new Headers(init.headers) });
    const answer = answers[Math.min(next++, answers.length - 1)];
    if (answer instanceof Error) throw answer;
    return answer;
  });
  vi.stubGlobal("fetch", mock);
  return { calls, mock };
}
