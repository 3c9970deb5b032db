import { describe, expect, it } from "vitest";
import { connectionOf } from "./connections";

describe("connection records", () => {
  it.each([
    [
      "a local project kept with `name` and `path` only",
      { id: "p1", provider: "local_project", status: "connected", name: "Site", path: "/w/site" },
      { label: "Site", has_secret: false, meta: { path: "/w/site" } },
    ],
    [
      "the view members win when both are sent",
      { id: "p1", provider: "local_project", status: "connected", name: "old", label: "Site", path: "/old", meta: { path: "/w/site" } },
      { label: "Site", has_secret: false, meta: { path: "/w/site" } },
    ],
    [
      "a service keeps its own meta and secret flag",
      { id: "c1", provider: "github", status: "connected", label: "GitHub", has_secret: true, meta: { masked: "••••abcd" } },
      { label: "GitHub", has_secret: true, meta: { masked: "••••abcd" } },
    ],
    ["odd members read as empty", { id: 5, meta: "x", has_secret: "yes" }, { id: "", label: "", has_secret: false, meta: {} }],
  ])("%s", (_name, raw, expected) => {
    expect(connectionOf(raw as Record<string, unknown>)).toMatchObject(expected);
  });
});
