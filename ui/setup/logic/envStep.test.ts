import { describe, expect, it } from "vitest";
import { actionCard, envCheckOutcome, envStatusRows, nextEnvStep, type EnvStatus } from "./envStep";

const bare: EnvStatus = { node: null, python: null, brew: false, korvel: null, gateway_running: false, bundled: false };
const all: EnvStatus = { node: "v22.1.0", python: "3.12.2", brew: true, korvel: "0.1.37", gateway_running: false, bundled: false };

describe("next step", () => {
  it.each([
    ["built-in engine running", { ...bare, bundled: true, gateway_running: true }, null],
    ["built-in engine stopped", { ...bare, bundled: true }, "start-gateway"],
    ["nothing installed", bare, "install-node"],
    ["Node only", { ...bare, node: "v20" }, "install-python"],
    ["Node and the CLI, no Python", { ...all, python: null }, "install-python"],
    ["no CLI", { ...all, korvel: null }, "install-korvel"],
    ["an empty version text still counts as present", { ...all, korvel: "" }, "start-gateway"],
    ["plain flags", { ...bare, node: true, python: true, korvel: false }, "install-korvel"],
    ["everything but the gateway", all, "start-gateway"],
    ["ready", { ...all, gateway_running: true }, null],
  ])("%s", (_n, status, step) => {
    expect(nextEnvStep(status)).toBe(step);
  });
});

describe("action card", () => {
  it.each([
    ["Node with Homebrew", { ...bare, brew: true }, { command: "brew install node", showCommand: true, linkButton: false }],
    ["Node without Homebrew", bare, { command: undefined, showCommand: false, linkButton: true }],
    ["Python with Homebrew", { ...all, python: null }, { command: "brew install python", showCommand: true, linkButton: false }],
    [
      "CLI",
      { ...all, korvel: null },
      { command: "npm install -g korvel && korvel service install", showCommand: true, linkButton: false },
    ],
    ["start with the CLI", all, { command: "korvel service install", showCommand: true, startButton: true }],
    ["start with the built-in engine", { ...bare, bundled: true }, { command: "korvel service install", showCommand: false, startButton: true }],
  ])("%s", (_n, status, expected) => {
    const card = actionCard(status);
    expect({ command: card?.instructions.command, ...card }).toMatchObject(expected);
  });

  it("links to the official pages when Homebrew is missing", () => {
    expect(actionCard(bare)?.instructions).toEqual({
      titleKey: "env.node_missing_title",
      hintKey: "env.official_hint",
      link: { url: "https://nodejs.org/ja/download", label: "nodejs.org" },
    });
    expect(actionCard({ ...bare, node: "v20" })?.instructions.link?.label).toBe("python.org");
    expect(actionCard({ ...all, gateway_running: true })).toBeNull();
  });
});

describe("status rows", () => {
  it("shows two rows for the built-in engine", () => {
    expect(envStatusRows({ ...bare, bundled: true }).map((r) => [r.label, r.ok])).toEqual([
      ["env.bundled_runtime", true],
      ["env.gateway", false],
    ]);
  });

  it("shows versions, or nothing to show for missing and empty ones", () => {
    expect(envStatusRows({ ...all, python: null, korvel: "" }).map((r) => [r.label, r.ok, r.version])).toEqual([
      ["Node.js", true, "v22.1.0"],
      ["Python", false, null],
      ["korvel CLI", true, null],
      ["env.gateway", false, null],
    ]);
  });
});

describe("one check of the screen", () => {
  it.each([
    ["gateway answers", { ...all, gateway_running: true }, false, { ready: true, autoStart: false }],
    ["Node and CLI without Python start automatically", { ...all, python: null }, false, { ready: false, autoStart: true }],
    ["only once per screen", { ...all, python: null }, true, { ready: false, autoStart: false }],
    ["built-in engine", { ...bare, bundled: true }, false, { ready: false, autoStart: true }],
    ["no CLI", { ...all, korvel: null }, false, { ready: false, autoStart: false }],
  ])("%s", (_n, status, done, expected) => {
    expect(envCheckOutcome(status, done)).toEqual(expected);
  });
});
