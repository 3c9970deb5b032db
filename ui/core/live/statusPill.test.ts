import { expect, it } from "vitest";
import { statusPill } from "./statusPill";

it.each([
  ["ok", "", null],
  ["connecting", "", { status: "connecting", text: "status.connecting", tooltip: "status.connecting" }],
  ["down", "bad url", { status: "down", text: "status.down", tooltip: "status.down (bad url)" }],
] as const)("status %s with error %j", (status, error, expected) => {
  expect(statusPill(status, error, (key) => key)).toEqual(expected);
});
