// The coding agents a run can use and the models each offers, in the order
// they are offered. The empty model value is the agent's default. Which
// effort levels a model takes is `effortLevels` of the model store.
export { effortLevels } from "./stores/createModelStore";

export interface RunnerOption {
  value: string;
  label: string;
}

export const RUNNER_PROVIDERS: readonly RunnerOption[] = [
  { value: "claude-code", label: "Claude Code" },
  { value: "codex", label: "Codex" },
];

export const RUNNER_MODELS: Readonly<Record<string, readonly RunnerOption[]>> = {
  "claude-code": [
    { value: "fable", label: "Fable" },
    { value: "", label: "Opus" },
    { value: "sonnet", label: "Sonnet" },
  ],
  codex: [
    { value: "", label: "Default" },
    { value: "gpt-5.6-sol", label: "GPT-5.6 Sol" },
    { value: "gpt-5.6-terra", label: "GPT-5.6 Terra" },
    { value: "gpt-5.6-luna", label: "GPT-5.6 Luna" },
    { value: "gpt-5.5", label: "GPT-5.5" },
    { value: "gpt-5.4", label: "GPT-5.4" },
    { value: "gpt-5.4-mini", label: "GPT-5.4 Mini" },
    { value: "gpt-5.3-codex", label: "GPT-5.3 Codex" },
    { value: "gpt-5.2", label: "GPT-5.2" },
  ],
};

export const isRunnerProvider = (value: string | undefined): value is "claude-code" | "codex" =>
  value === "claude-code" || value === "codex";
