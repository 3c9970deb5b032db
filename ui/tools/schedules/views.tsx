// The schedules panel: every schedule as a card with its time in words, and
// an editor (daily, weekly, monthly or a custom cron expression) that saves
// through the gateway's schedule-edit skill.
import { createMemo, createSignal, For, Match, onMount, Show, Switch } from "solid-js";
import { Menu } from "../../core/kit/menu";
import { Tabs } from "../../core/kit/tabs";
import type { Detail } from "../../main/frame/facade";
import { confirmDialog, keepPlaceForRestart, openSettingsSection, openSkill } from "../../main/frame/facade";
import { listSchedules, runSkill, type Schedule, type SkillResult } from "../../core/api";
import { restartServiceAndReload } from "../../core/gateway";
import { renameKeyAction } from "../../core/composerKeys";
import { t } from "../../core/i18n";
import {
  checkCron,
  cronProblemText,
  describeCron,
  modelTime,
  needsRestart,
  readCronModel,
  sortSchedules,
  toggleDay,
  weekdayName,
  withTime,
  writeCronModel,
  type CronFreq,
  type CronModel,
} from "./cron";
import "./schedules.css";
import { Problem } from "../../core/kit/field";
import { Button, IconButton } from "../../core/kit/button";
import { Chip, ChipButton } from "../../core/kit/chip";
import { Empty } from "../../core/kit/empty";

const FREQS: CronFreq[] = ["daily", "weekly", "monthly", "custom"];
const WEEK = [0, 1, 2, 3, 4, 5, 6];

function failureText(result: SkillResult | null, error: unknown, fallback: string): string | null {
  if (error !== undefined) return error instanceof Error && error.message ? error.message : fallback;
  if (!result) return fallback;
  if (result.ok === false || result.status === "error") {
    return (typeof result.error === "string" && result.error) || (typeof result.summary === "string" && result.summary) || fallback;
  }
  return null;
}

/** The failure text (null on success) and whether the change waits for a restart of the service. */
async function runChange(
  skill: string,
  args: Record<string, unknown>,
  fallback: string,
): Promise<{ failure: string | null; restart: boolean }> {
  try {
    const result = await runSkill(skill, args);
    return { failure: failureText(result, undefined, fallback), restart: needsRestart(result) };
  } catch (error) {
    return { failure: failureText(null, error ?? new Error(fallback), fallback), restart: false };
  }
}

/** Asks for the restart a change waits for; the page comes back to this view after it. */
async function offerRestart(restart: boolean): Promise<void> {
  if (!restart) return;
  if (await confirmDialog(t("schedules.restart_prompt"), { confirmLabel: t("schedules.restart_now") })) {
    keepPlaceForRestart();
    await restartServiceAndReload();
  }
}

export interface SchedulesPanelProps {
  onOpenSkill: (skillId: string) => void;
  onBack: () => void;
}

export function SchedulesPanel(props: SchedulesPanelProps) {
  const [schedules, setSchedules] = createSignal<Schedule[]>([]);
  const [loading, setLoading] = createSignal(true);
  const [editingId, setEditingId] = createSignal<string | null>(null);
  const [model, setModel] = createSignal<CronModel>(readCronModel("0 9 * * *"));
  const [saving, setSaving] = createSignal(false);

  async function reload(): Promise<void> {
    try {
      setSchedules(sortSchedules(await listSchedules()));
    } catch {
      // A failed load keeps the list as it was.
    } finally {
      setLoading(false);
    }
  }
  onMount(() => void reload());

  function openEditor(schedule: Schedule): void {
    setModel(readCronModel(schedule.cron ?? ""));
    setEditingId(schedule.id);
  }

  async function save(schedule: Schedule): Promise<void> {
    if (saving()) return;
    const cron = writeCronModel(model());
    if (cron === "" || checkCron(cron) !== null) return;
    setSaving(true);
    let failure: string | null;
    let restart: boolean;
    try {
      ({ failure, restart } = await runChange("schedule-edit", { id: schedule.id, cron }, t("schedules.save_failed")));
    } finally {
      setSaving(false);
    }
    if (failure !== null) {
      await confirmDialog(failure, { confirmLabel: t("schedules.save") });
      return;
    }
    setEditingId(null);
    await reload();
    await offerRestart(restart);
  }

  async function remove(schedule: Schedule): Promise<void> {
    if (saving()) return;
    if (!(await confirmDialog(t("schedules.delete_confirm"), { confirmLabel: t("schedules.delete") }))) return;
    setSaving(true);
    let failure: string | null;
    let restart: boolean;
    try {
      ({ failure, restart } = await runChange("schedule-remove", { id: schedule.id }, t("schedules.save_failed")));
    } finally {
      setSaving(false);
    }
    if (failure !== null) {
      await confirmDialog(failure, { confirmLabel: t("schedules.delete") });
      return;
    }
    if (editingId() === schedule.id) setEditingId(null);
    await reload();
    await offerRestart(restart);
  }

  return (
    <section class="schedules-panel" aria-labelledby="schedules-title">
      <header class="schedules-header">
        <IconButton label={t("preview.back")} tip class="schedules-back" onClick={() => props.onBack()}>
          ←
        </IconButton>
        <h2 id="schedules-title" class="schedules-title">
          {t("skills.schedules")}
        </h2>
      </header>
      <div class="schedules-body">
        <Switch>
          <Match when={loading() && schedules().length === 0}>
            <Empty class="schedules-empty">{t("skills.loading")}</Empty>
          </Match>
          <Match when={schedules().length === 0}>
            <Empty class="schedules-empty">{t("skills.schedules_empty")}</Empty>
          </Match>
        </Switch>
        <ul class="schedules-list">
          <For each={schedules()}>
            {(schedule) => (
              <li class="schedule-row" classList={{ "schedule-card-disabled": schedule.enabled === false }} data-schedule-id={schedule.id}>
                <div class="schedule-card">
                  <button type="button" class="schedule-main" onClick={() => props.onOpenSkill(schedule.skill)}>
                    <span class="schedule-when">{describeCron(schedule.cron ?? "")}</span>
                    <span class="schedule-meta">
                      <span class="schedule-skill">{schedule.skill}</span>
                      <Show when={schedule.enabled === false}>
                        <Chip>{t("skills.disabled")}</Chip>
                      </Show>
                    </span>
                    <Show when={schedule.description}>
                      <span class="schedule-description">{schedule.description}</span>
                    </Show>
                  </button>
                  <Menu
                    label={`${t("skills.menu")}: ${schedule.skill}`}
                    triggerClass="schedule-menu-btn"
                    disabled={saving()}
                    items={[
                      { label: t("schedules.edit"), class: "schedule-menu-item", onSelect: () => openEditor(schedule) },
                      { label: t("schedules.delete"), class: "schedule-menu-item", danger: true, onSelect: () => void remove(schedule) },
                    ]}
                  />
                </div>
                <Show when={editingId() === schedule.id}>
                  <ScheduleEditor
                    model={model()}
                    saving={saving()}
                    onChange={setModel}
                    onCancel={() => setEditingId(null)}
                    onSave={() => void save(schedule)}
                  />
                </Show>
              </li>
            )}
          </For>
        </ul>
      </div>
    </section>
  );
}

interface EditorProps {
  model: CronModel;
  saving: boolean;
  onChange: (model: CronModel) => void;
  onCancel: () => void;
  onSave: () => void;
}

function ScheduleEditor(props: EditorProps) {
  const expression = createMemo(() => writeCronModel(props.model));
  const problem = createMemo(() => (expression() === "" ? null : checkCron(expression())));
  const update = (patch: Partial<CronModel>) => props.onChange({ ...props.model, ...patch });
  const onKeyDown = (event: KeyboardEvent) => {
    const action = renameKeyAction(event);
    if (action === "commit") {
      event.preventDefault();
      props.onSave();
    } else if (action === "cancel") {
      event.preventDefault();
      props.onCancel();
    }
  };

  return (
    <div class="schedule-editor" onKeyDown={(e) => e.key === "Escape" && !e.defaultPrevented && props.onCancel()}>
      <Tabs
        label={t("schedules.freq_label")}
        class="schedule-freq-tabs"
        value={props.model.freq}
        onChange={(freq) => update({ freq })}
        tabs={FREQS.map((freq) => ({ value: freq, label: t(`schedules.freq.${freq}`), class: "schedule-freq-tab" }))}
      />
      <div class="schedule-editor-fields">
        <Show when={props.model.freq !== "custom"}>
          <label class="schedule-field">
            <span class="schedule-field-label">{t("schedules.time")}</span>
            <input
              type="time"
              class="schedule-time-input kit-input"
              value={modelTime(props.model)}
              onInput={(e) => props.onChange(withTime(props.model, e.currentTarget.value))}
              onKeyDown={onKeyDown}
            />
          </label>
        </Show>
        <Show when={props.model.freq === "weekly"}>
          <div class="schedule-days" role="group" aria-label={t("schedules.days_label")}>
            <For each={WEEK}>
              {(day) => (
                <ChipButton
                  tone="outline"
                  class="schedule-day"
                  selected={props.model.daysOfWeek.includes(day)}
                  onClick={() => update({ daysOfWeek: toggleDay(props.model.daysOfWeek, day) })}
                >
                  {weekdayName(day)}
                </ChipButton>
              )}
            </For>
          </div>
        </Show>
        <Show when={props.model.freq === "monthly"}>
          <label class="schedule-field">
            <span class="schedule-field-label">{t("schedules.day_of_month")}</span>
            <input
              type="number"
              class="schedule-day-input kit-input"
              min="1"
              max="31"
              value={props.model.dayOfMonth}
              onInput={(e) => update({ dayOfMonth: Number(e.currentTarget.value) || 1 })}
              onKeyDown={onKeyDown}
            />
            <Show when={t("schedules.day_of_month_unit")}>
              <span class="schedule-field-unit">{t("schedules.day_of_month_unit")}</span>
            </Show>
          </label>
        </Show>
        <Show when={props.model.freq === "custom"}>
          <label class="schedule-field schedule-field-wide">
            <span class="schedule-field-label">{t("schedules.cron")}</span>
            <input
              type="text"
              class="schedule-cron-input kit-input"
              placeholder="0 9 * * *"
              value={props.model.raw}
              autocomplete="off"
              spellcheck={false}
              aria-invalid={problem() !== null}
              aria-describedby="schedule-editor-problem"
              onInput={(e) => update({ raw: e.currentTarget.value })}
              onKeyDown={onKeyDown}
            />
          </label>
        </Show>
      </div>
      <p class="schedule-preview">
        {t("schedules.preview")} {describeCron(expression())}
      </p>
      <Show when={problem()}>
        {(p) => (
          <Problem id="schedule-editor-problem" class="schedule-problem" role="alert">
            {cronProblemText(p())}
          </Problem>
        )}
      </Show>
      <div class="schedule-editor-actions">
        <Button class="schedule-cancel" onClick={() => props.onCancel()}>
          {t("schedules.cancel")}
        </Button>
        <Button class="schedule-save" variant="primary" disabled={props.saving || problem() !== null} onClick={() => props.onSave()}>
          {props.saving ? t("schedules.saving") : t("schedules.save")}
        </Button>
      </div>
    </div>
  );
}

export function SchedulesDetail(_props: { detail: Detail }) {
  return <SchedulesPanel onOpenSkill={(id) => openSkill(id)} onBack={() => openSettingsSection("skills")} />;
}
