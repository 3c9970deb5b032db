// The Agents tab's main area while no task is open: the request for new
// proposals (target, runner, instruction) and the latest batch (the briefing).
import { For, Show, createMemo } from "solid-js";
import { isImeComposing } from "../../core/composerKeys";
import { ColumnsIcon } from "../../core/icons";
import { currentLanguage, t } from "../../core/i18n";
import { agentStore } from "../../core/stores/agentStore";
import { openAgentTask } from "../../main/frame/facade";
import { RUNNER_PROVIDERS, briefingHeading, briefingTasks, effortChoices, modelChoices, showBriefing } from "./rules";
import { boardState } from "./state";
import { Button } from "../../core/kit/button";
import { Problem, TextArea } from "../../core/kit/field";

function CompareButton() {
  return (
    <Button
      class="agent-compare-btn"
      title={t("proposal_columns.open")}
      onClick={() => {
        window.location.hash = "proposal-columns";
      }}
    >
      <ColumnsIcon />
      <span>{t("proposal_columns.open")}</span>
    </Button>
  );
}

function TargetRow() {
  const s = boardState();
  return (
    <Show when={s.targets().length > 0} fallback={<p class="agent-form-hint agent-target-empty">{t("pm.project_empty_hint")}</p>}>
      <label class="agent-form-row agent-target">
        <span class="agent-form-label">{t("pm.generate_target")}</span>
        <select class="agent-select kit-input agent-target-select" value={s.target()} onChange={(e) => s.pickTarget(e.currentTarget.value)}>
          <option value="">{t("pm.generate_target_none")}</option>
          <For each={s.targets()}>
            {(target) => (
              <option value={target.id} selected={target.id === s.target()}>
                {target.label}
              </option>
            )}
          </For>
        </select>
      </label>
    </Show>
  );
}

function RunnerRow() {
  const s = boardState();
  const offered = () => RUNNER_PROVIDERS.filter((choice) => s.providers().includes(choice.value));
  return (
    <div class="agent-form-row agent-runner" role="group" aria-label={t("pm.generate_runner")}>
      <span class="agent-form-label">{t("pm.generate_runner")}</span>
      <Show when={s.providers().length > 0} fallback={<p class="agent-form-hint agent-cli-required">{t("pm.cli_required")}</p>}>
        <div class="agent-runner-selects">
          <select
            class="agent-select kit-input agent-runner-provider"
            aria-label={t("board.runner_provider")}
            value={s.runner().provider}
            onChange={(e) => s.pickProvider(e.currentTarget.value)}
          >
            <For each={offered()}>
              {(choice) => (
                <option value={choice.value} selected={choice.value === s.runner().provider}>
                  {choice.label}
                </option>
              )}
            </For>
          </select>
          <select
            class="agent-select kit-input agent-runner-model"
            aria-label={t("board.runner_model")}
            value={s.runner().model}
            onChange={(e) => s.pickModel(e.currentTarget.value)}
          >
            <For each={modelChoices(s.runner().provider, s.runner().model)}>
              {(choice) => (
                <option value={choice.value} selected={choice.value === s.runner().model}>
                  {choice.label}
                </option>
              )}
            </For>
          </select>
          <select
            class="agent-select kit-input agent-runner-effort"
            aria-label={t("board.runner_effort")}
            value={s.runner().effort}
            onChange={(e) => s.pickEffort(e.currentTarget.value)}
          >
            <option value="">{t("pm.effort_default")}</option>
            <For each={effortChoices(s.runner().provider, s.runner().model)}>
              {(effort) => (
                <option value={effort} selected={effort === s.runner().effort}>
                  {effort}
                </option>
              )}
            </For>
          </select>
        </div>
      </Show>
    </div>
  );
}

function BriefingBlock() {
  const briefing = () => agentStore.briefing();
  const listed = createMemo(() => briefingTasks(briefing(), agentStore.tasks()));
  return (
    <Show when={showBriefing(briefing(), agentStore.tasks()) && briefing()}>
      {(shown) => (
        <section class="agent-briefing" data-briefing={shown().id}>
          <h2 class="agent-briefing-title">{briefingHeading(shown().id, new Date(), currentLanguage, t)}</h2>
          <Show when={shown().summary}>
            <p class="agent-briefing-summary">{shown().summary}</p>
          </Show>
          <Show when={listed().length > 0}>
            <ul class="agent-briefing-tasks kit-list">
              <For each={listed()}>
                {(task) => (
                  <li>
                    <button type="button" class="agent-briefing-task" data-task-id={task.id} onClick={() => void openAgentTask(task.id)}>
                      {task.title}
                    </button>
                  </li>
                )}
              </For>
            </ul>
          </Show>
        </section>
      )}
    </Show>
  );
}

function RequestForm() {
  const s = boardState();
  return (
    <div class="agent-request">
      <header class="agent-request-head">
        <h1 class="agent-request-title">{t("agent.panel.title")}</h1>
        <CompareButton />
      </header>
      <p class="agent-request-lead">{t("agent.panel.lead")}</p>
      <TargetRow />
      <RunnerRow />
      <div class="agent-instruction">
        <TextArea
          class="agent-instruction-input"
          rows={3}
          value={s.instruction()}
          placeholder={t("agent.panel.placeholder")}
          aria-label={t("agent.panel.title")}
          onInput={(e) => s.setInstruction(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter" && (e.metaKey || e.ctrlKey) && !isImeComposing(e)) {
              e.preventDefault();
              void s.generate();
            }
          }}
        />
        <Button class="agent-request-send" variant="primary" onClick={() => void s.generate()}>
          {t("agent.panel.generate")}
        </Button>
      </div>
      <Show when={agentStore.morningError()}>
        <Problem class="agent-form-error" role="alert">
          {agentStore.morningError()}
        </Problem>
      </Show>
      <BriefingBlock />
    </div>
  );
}

/** The main area of the Agents tab: the request form, or the waiting block while proposals are made. */
export function RequestPane() {
  return (
    <div class="agent-pane">
      <Show when={agentStore.morningBusy()} fallback={<RequestForm />}>
        <div class="agent-waiting" role="status">
          <p class="agent-waiting-line">
            <span class="agent-spinner" aria-hidden="true" />
            {t("agent.panel.generating")}
          </p>
          <p class="agent-waiting-detail">{t("agent.panel.generating_detail")}</p>
        </div>
      </Show>
    </div>
  );
}
