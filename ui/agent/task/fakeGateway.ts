// A gateway stand-in for the task detail's tests: answers by method and path
// and records every call.
import { vi } from "vitest";

export type Handler = (body: any) => { status?: number; body: unknown } | unknown;

/** A gateway stand-in answering by method and path; every call is recorded. */
export function gateway(routes: Record<string, Handler>) {
  const calls: Array<{ route: string; body: any }> = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const u = new URL(String(url));
      const route = `${init.method ?? "GET"} ${decodeURIComponent(u.pathname)}`;
      const body = init.body ? JSON.parse(String(init.body)) : undefined;
      calls.push({ route, body });
      const handler = routes[route];
      if (!handler) return new Response(JSON.stringify({ error: `no route ${route}` }), { status: 404 });
      const answer = handler(body) as any;
      const status = answer && typeof answer === "object" && "status" in answer ? answer.status : 200;
      const payload = answer && typeof answer === "object" && "status" in answer ? answer.body : answer;
      return new Response(typeof payload === "string" ? payload : JSON.stringify(payload), { status });
    }),
  );
  return { calls, sent: (route: string) => calls.filter((c) => c.route === route).map((c) => c.body) };
}

