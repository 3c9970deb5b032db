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
  // the first hand-out is the answer itself (so a test can see whether its body
  // was read); repeats get fresh copies
  const spares = answers.map((answer) => (answer instanceof Response ? answer.clone() : answer));
  const handedOut = new Set<number>();
  const mock = vi.fn(async (url: string | URL | Request, init: RequestInit = {}) => {
    calls.push({ url: String(url), init, headers: new Headers(init.headers) });
    const index = Math.min(next++, answers.length - 1);
    const answer = handedOut.has(index) ? spares[index] : answers[index];
    handedOut.add(index);
    if (answer instanceof Error) throw answer;
    return answer === answers[index] ? answer : answer.clone();
  });
  vi.stubGlobal("fetch", mock);
  return { calls, mock };
}
