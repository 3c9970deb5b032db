import { cleanup, fireEvent, render, screen } from "@solidjs/testing-library";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const gw = vi.hoisted(() => ({
  listModels: vi.fn(),
  listOllamaModels: vi.fn(),
  fetchCliStatus: vi.fn(),
  listEnvKeys: vi.fn(),
  saveEnvKeys: vi.fn(),
  setRoleModel: vi.fn(),
  useOllamaModel: vi.fn(),
  addModel: vi.fn(),
  completeSetup: vi.fn(),
}));
vi.mock("../core/api", async (original) => ({ ...(await original<typeof import("../core/api")>()), ...gw }));

import { t } from "../core/i18n";
import { modelStore } from "../core/stores/modelStore";
import { SetupWizard } from "./SetupWizard";

const registry = {
  chat: "sonnet",
  builder: "sonnet",
  available: [
    { id: "sonnet", type: "api", provider: "anthropic", model: "claude-sonnet-4", enabled: true },
    { id: "codex", type: "cli", provider: "codex", enabled: true },
    { id: "off", type: "api", provider: "openai", model: "gpt-x", enabled: false },
    { id: "llama", type: "ollama", provider: "ollama", model: "llama3", enabled: true },
  ],
  providers: [{ id: "openai", label: "OpenAI", type: "api", default_model: "gpt-5" }],
};

let calls: string[];
const flush = () => new Promise((r) => setTimeout(r, 0));

async function mount() {
  const onDone = vi.fn();
  const view = render(() => <SetupWizard onDone={onDone} />);
  await flush();
  // The wizard is a dialog: it sits at the end of the document, not in the render container.
  const container = document.body;
  const q = <T extends HTMLElement = HTMLElement>(sel: string) => container.querySelector<T>(sel);
  const click = (sel: string) => fireEvent.click(q(sel)!);
  return { ...view, container, onDone, q, click };
}

beforeEach(() => {
  calls = [];
  for (const fn of Object.values(gw)) fn.mockReset();
  gw.listModels.mockResolvedValue(registry);
  gw.listOllamaModels.mockResolvedValue({ running: true, models: ["llama3", "qwen3:8b"] });
  gw.fetchCliStatus.mockResolvedValue({ codex: true, claude_code: false });
  gw.listEnvKeys.mockResolvedValue([]);
  for (const name of ["saveEnvKeys", "setRoleModel", "useOllamaModel", "addModel", "completeSetup"] as const) {
    gw[name].mockImplementation(async (...args: unknown[]) => {
      calls.push(`${name}(${args.map((a) => JSON.stringify(a)).join(",")})`);
      return name === "addModel" ? "openai-gpt-5" : undefined;
    });
  }
});
afterEach(cleanup);

describe("SetupWizard", () => {
  it("walks welcome → providers → models and back", async () => {
    const { q, click, container } = await mount();
    expect([...container.querySelectorAll(".setup-welcome-list li")].map((li) => li.textContent)).toEqual([
      t("setup.welcome_item_providers"),
      t("setup.welcome_item_model"),
    ]);
    click(".setup-next");
    expect(q(".setup-lead")?.textContent).toBe(t("setup.providers_lead"));
    expect(q(".setup-tabs .kit-tab.active")?.textContent).toBe(t("setup.tab_cli"));
    expect([...container.querySelectorAll(".setup-cli-row")].map((r) => r.textContent)).toEqual([
      `codex${t("setup.cli_installed")}`,
      `claude code${t("setup.cli_missing")}`,
    ]);

    const tabs = container.querySelectorAll<HTMLElement>(".setup-tabs .kit-tab");
    fireEvent.click(tabs[1]);
    const keys = [...container.querySelectorAll<HTMLInputElement>(".setup-key-input")];
    expect(keys.map((k) => [k.name, k.type, k.autocomplete])).toEqual([
      ["ANTHROPIC_API_KEY", "password", "off"],
      ["OPENAI_API_KEY", "password", "off"],
      ["GEMINI_API_KEY", "password", "off"],
    ]);
    fireEvent.click(tabs[2]);
    expect([...container.querySelectorAll(".setup-ollama-list li")].map((li) => li.textContent)).toEqual(["llama3", "qwen3:8b"]);

    click(".setup-back");
    expect(q(".setup-lead")?.textContent).toBe(t("setup.welcome_lead"));
    click(".setup-next");
    click(".setup-next");
    expect(q(".setup-lead")?.textContent).toBe(t("setup.models_lead"));
    click(".setup-back");
    expect(q(".setup-lead")?.textContent).toBe(t("setup.providers_lead"));
  });

  it("offers the enabled models that can work and unregistered Ollama models, recommending the coding agent found", async () => {
    gw.listEnvKeys.mockResolvedValue([{ name: "ANTHROPIC_API_KEY", masked: "sk-ant-…abcd" }]);
    const { q, click } = await mount();
    click(".setup-next");
    click(".setup-next");
    const chat = q<HTMLSelectElement>(".setup-chat-model")!;
    const builder = q<HTMLSelectElement>(".setup-builder-model")!;
    expect([...chat.options].map((o) => [o.value, o.text])).toEqual([
      ["sonnet", "sonnet — claude-sonnet-4"],
      ["codex", "codex"],
      ["llama", "llama — llama3"],
      ["ollama:qwen3:8b", "qwen3:8b (Ollama)"],
    ]);
    expect([...builder.options].map((o) => o.textContent)[1]).toBe(`codex  ${t("setup.recommended")}`);
    // the stored builder model is not recommended, so the recommended option wins
    expect([chat.value, builder.value]).toEqual(["sonnet", "codex"]);
  });

  it("finishes in order: keys, chat model, builder model, completion", async () => {
    const { q, click, container, onDone } = await mount();
    click(".setup-next");
    fireEvent.click(container.querySelectorAll<HTMLElement>(".setup-tabs .kit-tab")[1]);
    const [anthropic, openai] = container.querySelectorAll<HTMLInputElement>(".setup-key-input");
    fireEvent.input(anthropic, { target: { value: "  sk-ant-1  " } });
    fireEvent.input(openai, { target: { value: "   " } });
    click(".setup-next");
    fireEvent.change(q(".setup-chat-model")!, { target: { value: "ollama:qwen3:8b" } });
    click(".setup-finish");
    expect(q(".setup-finish")?.textContent).toBe(t("setup.saving"));
    await flush();
    expect(calls).toEqual([
      'saveEnvKeys({"ANTHROPIC_API_KEY":"sk-ant-1"})',
      'useOllamaModel("chat","qwen3:8b")',
      'setRoleModel("builder","codex")',
      "completeSetup()",
    ]);
    expect(onDone).toHaveBeenCalledTimes(1);
  });

  it("with only an OpenAI key typed, offers OpenAI, defaults both roles to it and adds its entry on finishing", async () => {
    gw.fetchCliStatus.mockResolvedValue({ codex: false, claude_code: false });
    gw.listOllamaModels.mockResolvedValue({ running: false, models: [] });
    const { q, click, container } = await mount();
    click(".setup-next");
    fireEvent.click(container.querySelectorAll<HTMLElement>(".setup-tabs .kit-tab")[1]);
    fireEvent.input(container.querySelectorAll<HTMLInputElement>(".setup-key-input")[1], { target: { value: "sk-1" } });
    click(".setup-next");
    const chat = q<HTMLSelectElement>(".setup-chat-model")!;
    const builder = q<HTMLSelectElement>(".setup-builder-model")!;
    expect([...chat.options].map((o) => o.text)).toEqual(["OpenAI — gpt-5"]);
    expect([...builder.options].map((o) => o.text)).toEqual(["OpenAI — gpt-5"]); // nothing "(recommended)" that is missing
    expect([chat.value, builder.value]).toEqual(["add:openai", "add:openai"]);
    click(".setup-finish");
    await flush();
    expect(calls).toEqual([
      'saveEnvKeys({"OPENAI_API_KEY":"sk-1"})',
      'addModel({"provider":"openai","model":"gpt-5"})',
      'setRoleModel("chat","openai-gpt-5")',
      'setRoleModel("builder","openai-gpt-5")',
      "completeSetup()",
    ]);
  });

  it("sends no key request when every key field is blank, and loads nothing when the registry fails", async () => {
    gw.listModels.mockRejectedValue(new Error("HTTP 500"));
    gw.listOllamaModels.mockResolvedValue({ running: false, models: [] });
    const { q, click, onDone } = await mount();
    click(".setup-next");
    click(".setup-next");
    expect(q<HTMLSelectElement>(".setup-chat-model")!.options.length).toBe(0);
    click(".setup-finish");
    await flush();
    expect(calls).toEqual(["completeSetup()"]);
    expect(onDone).toHaveBeenCalledTimes(1);
  });

  it("shows a failed completion beside the buttons and lets the user try again", async () => {
    gw.completeSetup.mockRejectedValueOnce(new Error("disk full"));
    const { q, click, onDone } = await mount();
    click(".setup-next");
    click(".setup-next");
    click(".setup-finish");
    click(".setup-finish"); // ignored while saving
    expect(q<HTMLButtonElement>(".setup-back")!.disabled).toBe(true);
    await flush();
    expect(q(".setup-error")?.textContent).toBe("disk full");
    expect(q<HTMLButtonElement>(".setup-finish")!.disabled).toBe(false);
    expect(onDone).not.toHaveBeenCalled();
    click(".setup-finish");
    await flush();
    expect(q(".setup-error")).toBeNull();
    expect(gw.setRoleModel).toHaveBeenCalledTimes(4);
    expect(onDone).toHaveBeenCalledTimes(1);
  });
  it("warns when Next is pressed with nothing connected, and goes on when pressed again", async () => {
    gw.fetchCliStatus.mockResolvedValue({ codex: false, claude_code: false });
    gw.listOllamaModels.mockResolvedValue({ running: false, models: [] });
    const { q, click, container } = await mount();
    click(".setup-next");
    click(".setup-next");
    expect(q(".setup-lead")?.textContent).toBe(t("setup.providers_lead"));
    expect(q(".setup-warning")?.getAttribute("role")).toBe("alert");
    expect(q(".setup-warning")?.textContent).toBe(t("setup.nothing_connected"));
    expect(q(".setup-next")?.textContent).toBe(t("setup.continue_anyway"));

    // a key typed takes the warning away; a blank one brings it back
    fireEvent.click(container.querySelectorAll<HTMLElement>(".setup-tabs .kit-tab")[1]);
    const anthropic = q<HTMLInputElement>(".setup-key-input")!;
    fireEvent.input(anthropic, { target: { value: "sk-ant-1" } });
    expect(q(".setup-warning")).toBeNull();
    expect(q(".setup-next")?.textContent).toBe(t("setup.next"));
    fireEvent.input(anthropic, { target: { value: " " } });
    expect(q(".setup-warning")).not.toBeNull();

    click(".setup-next");
    expect(q(".setup-lead")?.textContent).toBe(t("setup.models_lead"));
    click(".setup-back");
    expect(q(".setup-warning")).toBeNull();
  });

  it("does not warn when the gateway already holds a provider key", async () => {
    gw.fetchCliStatus.mockResolvedValue({ codex: false, claude_code: false });
    gw.listOllamaModels.mockResolvedValue({ running: false, models: [] });
    gw.listEnvKeys.mockResolvedValue([{ name: "OPENAI_API_KEY", masked: "sk-…abcd" }]);
    const { q, click } = await mount();
    click(".setup-next");
    click(".setup-next");
    expect(q(".setup-warning")).toBeNull();
    expect(q(".setup-lead")?.textContent).toBe(t("setup.models_lead"));
  });

  it("offers the provider tabs as a tab list that follows the arrow keys", async () => {
    const { q, click, container } = await mount();
    click(".setup-next");
    const list = screen.getByRole("tablist", { name: t("setup.tabs_label") });
    const tabs = [...container.querySelectorAll<HTMLElement>('[role="tab"]')];
    const state = () => tabs.map((tab) => [tab.getAttribute("aria-selected"), tab.tabIndex]);
    const panel = q('[role="tabpanel"]')!;
    expect(state()).toEqual([["true", 0], ["false", -1], ["false", -1]]);
    expect(tabs[0].getAttribute("aria-controls")).toBe(panel.id);

    tabs[0].focus();
    for (const [key, index] of [["ArrowRight", 1], ["ArrowRight", 2], ["ArrowRight", 0], ["ArrowLeft", 2], ["Home", 0], ["End", 2]] as const) {
      fireEvent.keyDown(document.activeElement!, { key });
      expect(document.activeElement).toBe(tabs[index]);
      expect(tabs[index].getAttribute("aria-selected")).toBe("true");
      expect(panel.getAttribute("aria-labelledby")).toBe(tabs[index].id);
    }
    fireEvent.keyDown(document.activeElement!, { key: "ArrowLeft" });
    expect(state()).toEqual([["false", -1], ["true", 0], ["false", -1]]);
    expect(list.contains(document.activeElement)).toBe(true);
    // in a browser the keys are kept on the gateway's computer, not "this Mac"
    expect(q(".setup-hint")?.textContent).toBe(t("setup.keys_hint_gateway"));
  });

  it("brings the model store up to date when set-up finishes", async () => {
    const { click, onDone } = await mount();
    click(".setup-next");
    click(".setup-next");
    const before = gw.listModels.mock.calls.length;
    gw.listModels.mockResolvedValue({ ...registry, chat: "codex" });
    click(".setup-finish");
    await flush();
    await flush();
    expect(onDone).toHaveBeenCalledTimes(1);
    expect(gw.listModels.mock.calls.length).toBe(before + 1);
    expect(modelStore.enabled().map((m) => m.id)).toEqual(["sonnet", "codex", "llama"]);
    expect(modelStore.chat()).toBe("codex");
  });
});
