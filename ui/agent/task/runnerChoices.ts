// The coding agents a run can use, their models and effort levels, and how
// the three choices narrow each other.
import { RUNNER_MODELS, RUNNER_PROVIDERS, effortLevels, isRunnerProvider } from "../../core/runnerChoices";

export { RUNNER_MODELS, RUNNER_PROVIDERS, isRunnerProvider };

export interface RunnerChoice {
  provider: string;
  model: string;
  effort: string;
}

/** Effort levels offered for a provider and model. */
export function effortsFor(provider: string, model: string): string[] {
  return effortLevels(provider, model);
}

/**
 * Brings a choice in line with what can run: an unavailable provider becomes
 * the first available one (model and effort cleared); a model the provider
 * does not offer is cleared; an effort the model does not take is cleared.
 * Without any available provider the choice is kept as it is.
 */
export function settleChoice(choice: RunnerChoice, available: (provider: string) => boolean): RunnerChoice {
  const first = RUNNER_PROVIDERS.find((p) => available(p.value))?.value;
  if (!first) return choice;
  let { provider, model, effort } = choice;
  if (!isRunnerProvider(provider) || !available(provider)) {
    provider = first;
    model = "";
    effort = "";
  }
  if (!(RUNNER_MODELS[provider] ?? []).some((m) => m.value === model)) model = "";
  if (effort && !effortsFor(provider, model).includes(effort)) effort = "";
  return { provider, model, effort };
}

/** A new provider starts from its default model and effort. */
export function chooseProvider(provider: string): RunnerChoice {
  return { provider, model: "", effort: "" };
}

/** A new model keeps the effort only when it still takes it. */
export function chooseModel(choice: RunnerChoice, model: string): RunnerChoice {
  const effort = choice.effort && effortsFor(choice.provider, model).includes(choice.effort) ? choice.effort : "";
  return { provider: choice.provider, model, effort };
}

/**
 * The starting choice of a task's run settings: the agent settings' defaults,
 * then the task's own runner defaults when they name a coding agent.
 */
export function initialChoice(
  defaults: { default_provider?: string; default_model?: string; default_effort?: string },
  taskDefaults: { provider?: string; model?: string; effort?: string } | undefined,
): RunnerChoice {
  if (taskDefaults && isRunnerProvider(taskDefaults.provider)) {
    return { provider: taskDefaults.provider, model: taskDefaults.model ?? "", effort: taskDefaults.effort ?? "" };
  }
  return {
    provider: (defaults.default_provider ?? "").trim() || "claude-code",
    model: defaults.default_model ?? "",
    effort: defaults.default_effort ?? "",
  };
}
