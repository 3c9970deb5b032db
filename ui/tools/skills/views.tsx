// The skills page (custom and built-in skills, templates with their status and
// actions), the skill detail (switch, delete, schedules, notes, runs,
// dashboard, comment to the agent) and the template detail with the set-up of
// its environment values.
import "./skills.css";
import { For, Show, createEffect, createMemo, createSignal, createUniqueId, on, onCleanup, type JSX } from "solid-js";
import { Menu } from "../../core/kit/menu";
import { saveEnvKeys } from "../../core/api/profile";
import {
  deleteSkill,
  fetchSkill,
  fetchSkillOutput,
  fetchSkillTemplate,
  fetchSkillView,
  listSchedules,
  listSkillRuns,
  runSkill,
} from "../../core/api/skills";
import type { Schedule, Skill, SkillEnvRequirement, SkillOutput, SkillRun, SkillTemplate } from "../../core/api/types";
import { describeCron } from "../../core/cron";
import { errorText, restartServiceAndReload } from "../../core/gateway";
import { currentLanguage, t } from "../../core/i18n";
import { Dialog } from "../../core/kit/dialog";
import { stripMetadata } from "../../core/render";
import { ARTIFACT_FRAME_URL } from "../../core/render/artifacts";
import {
  confirmDialog,
  detail,
  openPreview,
  openSchedules,
  openSettingsSection,
  openSkill,
  openTemplate,
  sendSkillComment,
  type Detail,
} from "../../main/frame/facade";
import {
  ACTION_KEYS,
  commentMessage,
  dashboardDocument,
  groupTemplates,
  isEnabled,
  keepShownOrder,
  pageRuns,
  runFailure,
  runMessage,
  runTime,
  skillControls,
  sortRuns,
  splitSkills,
  templateStatus,
} from "./rules";
import {
  busyTemplate,
  feedback,
  forgetSkill,
  loaded,
  markEnabled,
  reloadQuietly,
  runsCache,
  runTemplateAction,
  schedules,
  settledTemplate,
  skillCache,
  skills,
  templateCache,
  templates,
} from "./state";
import { Button, IconButton } from "../../core/kit/button";
import { TextArea } from "../../core/kit/field";
import { Chip } from "../../core/kit/chip";
import { Empty } from "../../core/kit/empty";

function isComposing(event: KeyboardEvent): boolean {
  return event.isComposing || event.keyCode === 229;
}

function backToSkills(): void {
  openSettingsSection("skills");
}

function statusLabel(template: SkillTemplate): string {
  const key = templateStatus(template).labelKey;
  return key ? t(key) : template.runtime;
}

// ---------------------------------------------------------------------------
// Skills page

function SkillCard(props: { skill: Skill }) {
  const active = () => {
    const d = detail();
    return d.kind === "skill" && d.id === props.skill.id;
  };
  return (
    <li>
      <button
        type="button"
        class="skill-card kit-card"
        classList={{ "is-disabled": !isEnabled(props.skill), "kit-card-accent": active() }}
        data-skill={props.skill.id}
        aria-current={active() ? "true" : undefined}
        onClick={() => openSkill(props.skill.id)}
      >
        <span class="skill-card-head">
          <span class="skill-card-name">{props.skill.name || props.skill.id}</span>
          <Show when={!isEnabled(props.skill)}>
            <Chip class="skill-badge-disabled">{t("skills.disabled")}</Chip>
          </Show>
          <Show when={props.skill.has_view}>
            <Chip tone="accent" class="skill-badge-view">{t("skills.dashboard")}</Chip>
          </Show>
        </span>
        <Show when={props.skill.description}>
          <span class="skill-card-desc">{props.skill.description}</span>
        </Show>
      </button>
    </li>
  );
}

function SkillGroup(props: { titleKey: string; skills: Skill[]; kind: string }) {
  return (
    <Show when={props.skills.length > 0}>
      <section class="skills-block" data-block={props.kind}>
        <h2 class="skills-block-title">
          {t(props.titleKey)} <span class="skills-count">{props.skills.length}</span>
        </h2>
        <ul class="skill-cards kit-list">
          <For each={props.skills}>{(skill) => <SkillCard skill={skill} />}</For>
        </ul>
      </section>
    </Show>
  );
}

function TemplateCard(props: { template: SkillTemplate }) {
  const status = () => templateStatus(props.template);
  const active = () => {
    const d = detail();
    return d.kind === "template" && d.id === props.template.id;
  };
  const busy = () => busyTemplate() === props.template.id;
  return (
    <li
      class="template-card kit-card"
      classList={{ installed: props.template.installed, conflict: props.template.conflict, "kit-card-accent": active() }}
      data-template={props.template.id}
      onClick={(e) => {
        if ((e.target as HTMLElement).closest(".template-action")) return;
        openTemplate(props.template.id);
      }}
    >
      <button type="button" class="template-open" aria-current={active() ? "true" : undefined} onClick={(e) => {
        e.stopPropagation();
        openTemplate(props.template.id);
      }}>
        <span class="template-name">{props.template.name || props.template.id}</span>
        <Show when={props.template.description}>
          <span class="template-desc">{props.template.description}</span>
        </Show>
      </button>
      <span class="template-foot">
        <span class="template-status" classList={{ warn: props.template.missing_env }}>
          {statusLabel(props.template)}
        </span>
        <Show when={status().action}>
          {(action) => (
            <Button
              class="template-action"
              variant="primary"
              disabled={busyTemplate() !== null}
              onClick={() => void runTemplateAction(props.template)}
            >
              {busy() ? "..." : t(ACTION_KEYS[action()])}
            </Button>
          )}
        </Show>
      </span>
    </li>
  );
}

/** The settings section "skills". */
export function SkillsSection() {
  if (!loaded()) void reloadQuietly();
  // While the page is open its cards stay where they are: an imported
  // template (now ranked among the installed ones) or its new skill card never
  // moves the others under the user.
  let shownSkills: string[] = [];
  let shownTemplates: string[] = [];
  const byId = (item: { id: string }) => item.id;
  const split = createMemo(() => {
    const parts = splitSkills(skills());
    const kept = { custom: keepShownOrder(parts.custom, shownSkills, byId), builtin: keepShownOrder(parts.builtin, shownSkills, byId) };
    shownSkills = [...kept.custom, ...kept.builtin].map(byId);
    return kept;
  });
  const groups = createMemo(() => {
    const blocks = groupTemplates(templates()).map((block) => ({ ...block, templates: keepShownOrder(block.templates, shownTemplates, byId) }));
    shownTemplates = blocks.flatMap((block) => block.templates.map(byId));
    return blocks;
  });
  let page!: HTMLDivElement;
  // The card just imported or updated stays in sight and keeps the focus its
  // action button had (that button is gone once the template is installed).
  createEffect(
    on(
      settledTemplate,
      (settled) => {
        const card = [...page.querySelectorAll<HTMLElement>(".template-card")].find((el) => el.dataset.template === settled?.id);
        if (!card) return;
        const box = card.getBoundingClientRect();
        if (box.top < 0 || box.bottom > window.innerHeight) card.scrollIntoView({ block: "center" });
        card.querySelector<HTMLElement>(".template-action, .template-open")?.focus({ preventScroll: true });
      },
      { defer: true },
    ),
  );
  const empty = () => loaded() && skills().length === 0 && templates().length === 0;
  return (
    <div class="skills-page" ref={page}>
      <Show when={schedules().length > 0}>
        <div class="skills-page-head">
          <Button class="skills-schedules-btn schedule-open-btn" onClick={() => openSchedules()}>
            {t("skills.schedules")}
          </Button>
        </div>
      </Show>
      <Show when={feedback().text}>
        <p class="skills-feedback" classList={{ error: feedback().error }} role={feedback().error ? "alert" : "status"}>
          {feedback().text}
        </p>
      </Show>
      <Show when={empty()}>
        <Empty class="skills-empty">{t("skills.empty")}</Empty>
      </Show>
      <SkillGroup titleKey="skills.user_skills" skills={split().custom} kind="custom" />
      <SkillGroup titleKey="skills.builtin_skills" skills={split().builtin} kind="builtin" />
      <Show when={templates().length > 0}>
        <section class="skills-block" data-block="templates">
          <h2 class="skills-block-title">
            {t("skills.templates")} <span class="skills-count">{templates().length}</span>
          </h2>
          <For each={groups()}>
            {(block) => (
              <div class="template-group" data-group={block.group}>
                <Show when={groups().length > 1}>
                  <h3 class="template-group-title">{t(`skills.templates.group.${block.group}`)}</h3>
                </Show>
                <ul class="template-cards kit-list">
                  <For each={block.templates}>{(template) => <TemplateCard template={template} />}</For>
                </ul>
              </div>
            )}
          </For>
        </section>
      </Show>
    </div>
  );
}

// ---------------------------------------------------------------------------
// Shared detail blocks

function Block(props: { titleKey: string; class: string; children: JSX.Element }) {
  return (
    <section class={`skill-section ${props.class}`}>
      <h3 class="kit-section-title kit-section-caption skill-section-title">{t(props.titleKey)}</h3>
      {props.children}
    </section>
  );
}

function DescriptionBlocks(props: { skill: Skill; id: string; disabled?: boolean }) {
  const details = () => (Array.isArray(props.skill.details) ? props.skill.details : []);
  const phrases = () => (Array.isArray(props.skill.invocation?.phrases) ? props.skill.invocation!.phrases! : []);
  return (
    <>
      <Show when={props.skill.description}>
        <Block titleKey="skills.section.description" class="skill-overview">
          <p>{props.skill.description}</p>
        </Block>
      </Show>
      <Show when={details().length > 0}>
        <Block titleKey="skills.section.details" class="skill-details">
          <ul>
            <For each={details()}>{(line) => <li>{line}</li>}</For>
          </ul>
        </Block>
      </Show>
      <Block titleKey="skills.section.invocation" class="skill-invocation">
        <dl class="skill-terms">
          <dt>id</dt>
          <dd>
            <code>{props.id}</code>
          </dd>
          <dt>runtime</dt>
          <dd>{props.skill.runtime ?? ""}</dd>
          <Show when={props.skill.invocation?.command}>
            <dt>command</dt>
            <dd>
              <code>{props.skill.invocation!.command}</code>
            </dd>
          </Show>
          <Show when={props.disabled}>
            <dt>{t("skills.status_term")}</dt>
            <dd>{t("skills.disabled")}</dd>
          </Show>
        </dl>
      </Block>
      <Show when={phrases().length > 0}>
        <Block titleKey="skills.section.phrases" class="skill-phrases">
          <ul>
            <For each={phrases()}>{(p) => <li>{p}</li>}</For>
          </ul>
        </Block>
      </Show>
    </>
  );
}

// ---------------------------------------------------------------------------
// Dashboard

/**
 * The dashboard page in a frame that may run scripts but has no origin of its
 * own (no page, storage or token) and no network. The page arrives through
 * the frame document's message channel rather than as srcdoc: a srcdoc
 * document would inherit the interface's own policy, which blocks the inline
 * scripts a dashboard is made of.
 */
function DashboardFrame(props: { html: string; title: string }) {
  let frame!: HTMLIFrameElement;
  createEffect(
    on(
      () => props.html,
      () => {
        frame.src = ARTIFACT_FRAME_URL;
      },
      { defer: true },
    ),
  );
  return (
    <iframe
      ref={frame}
      class="skill-view-frame"
      sandbox="allow-scripts"
      referrerPolicy="no-referrer"
      src={ARTIFACT_FRAME_URL}
      title={props.title}
      // The frame's origin is opaque, so "*" is the only target it matches.
      onLoad={() => frame.contentWindow?.postMessage(props.html, "*")}
    />
  );
}

function DashboardOverlay(props: { skillId: string; title: string; onClose: () => void }) {
  const titleId = createUniqueId();
  const [html, setHtml] = createSignal<string | null>(null);
  const [error, setError] = createSignal("");
  const [loading, setLoading] = createSignal(false);
  let alive = true;
  onCleanup(() => (alive = false));
  const load = async () => {
    setLoading(true);
    setError("");
    try {
      const view = await fetchSkillView(props.skillId);
      if (!alive) return;
      const page = typeof view.html === "string" ? view.html : "";
      setHtml(dashboardDocument(page));
    } catch (e) {
      if (alive) setError(errorText(e));
    } finally {
      if (alive) setLoading(false);
    }
  };
  void load();
  return (
    <Dialog open onOpenChange={(open) => open || props.onClose()} size="large" labelledBy={titleId} class="skill-view-modal">
      <div class="skill-view-header">
        <h2 class="skill-view-title" id={titleId}>
          {props.title}
        </h2>
        <span class="skill-view-buttons">
          <IconButton
            label={t("skills.dashboard_reload")}
            tip
            class="skill-view-close skill-view-reload"
            size="sm"
            disabled={loading()}
            onClick={() => void load()}
          >
            ↻
          </IconButton>
          <IconButton label={t("skills.dashboard_close")} tip class="skill-view-close" size="sm" onClick={props.onClose}>
            ✕
          </IconButton>
        </span>
      </div>
      <Show when={!error()} fallback={<p class="skill-view-error" role="alert">{error()}</p>}>
        <Show when={html()} fallback={<p class="skill-view-loading">{t("skills.loading")}</p>}>
          {(page) => <DashboardFrame html={page()} title={props.title} />}
        </Show>
      </Show>
    </Dialog>
  );
}

// ---------------------------------------------------------------------------
// Skill detail

function ScheduleRow(props: { schedule: Schedule }) {
  return (
    <li class="skill-schedule" classList={{ "is-disabled": props.schedule.enabled === false }}>
      <span class="skill-schedule-text">{describeCron(props.schedule.cron)}</span>
      <code class="skill-schedule-cron" title={props.schedule.cron}>
        {props.schedule.cron}
      </code>
      <Show when={props.schedule.enabled === false}>
        <Chip class="skill-badge-disabled">{t("skills.disabled")}</Chip>
      </Show>
      <Show when={props.schedule.description}>
        <span class="skill-schedule-desc">{props.schedule.description}</span>
      </Show>
    </li>
  );
}

function RunRow(props: { run: SkillRun }) {
  return (
    <li class="skill-run">
      <Chip tone={props.run.status === "ok" ? "success" : props.run.status === "error" ? "error" : "neutral"} class={`skill-run-status-${props.run.status}`}>
        {props.run.status}
      </Chip>
      <span class="skill-run-time">{runTime(props.run.finished_at, currentLanguage)}</span>
      <Show when={runMessage(props.run)}>
        {(message) => <span class="skill-run-summary">{message()}</span>}
      </Show>
    </li>
  );
}

export function SkillDetail(props: { detail: Detail }) {
  const id = () => (props.detail.kind === "skill" ? props.detail.id : "");
  const [skill, setSkill] = createSignal<Skill | null>(null);
  const [outputs, setOutputs] = createSignal<SkillOutput[]>([]);
  const [skillSchedules, setSkillSchedules] = createSignal<Schedule[]>([]);
  const [runs, setRuns] = createSignal<SkillRun[]>([]);
  const [runsLoading, setRunsLoading] = createSignal(false);
  const [error, setError] = createSignal("");
  const [comment, setComment] = createSignal("");
  const [showAll, setShowAll] = createSignal(false);
  const [dashboard, setDashboard] = createSignal(false);
  const [switching, setSwitching] = createSignal(false);
  const [running, setRunning] = createSignal(false);

  const builtinHint = () => skills().find((s) => s.id === id())?.builtin === true;
  const controls = () => skillControls(skill(), builtinHint());
  const paged = createMemo(() => pageRuns(runs(), showAll()));

  async function load(current: string): Promise<void> {
    const still = () => id() === current;
    try {
      const answer = await fetchSkill(current);
      if (answer.skill) skillCache.set(current, { skill: answer.skill, outputs: answer.outputs });
      if (still() && answer.skill) {
        setSkill(answer.skill);
        setOutputs(answer.outputs);
      }
    } catch (e) {
      if (still() && !skillCache.has(current)) setError(errorText(e));
    }
    try {
      const all = await listSchedules();
      if (still()) setSkillSchedules(all.filter((s) => s.skill === current));
    } catch {
      // the section stays empty
    }
    try {
      const list = sortRuns(await listSkillRuns(current, 50));
      runsCache.set(current, list);
      if (still()) setRuns(list);
    } catch {
      // the section shows what it has
    }
    if (still()) setRunsLoading(false);
  }

  createEffect(
    on(id, (current) => {
      setError("");
      setComment("");
      setShowAll(false);
      setDashboard(false);
      setSwitching(false);
      setRunning(false);
      const cached = skillCache.get(current);
      setSkill(cached?.skill ?? null);
      setOutputs(cached?.outputs ?? []);
      setSkillSchedules([]);
      const cachedRuns = runsCache.get(current);
      setRuns(cachedRuns ?? []);
      setRunsLoading(cachedRuns === undefined);
      if (current) void load(current);
    }),
  );

  async function toggle(): Promise<void> {
    const current = id();
    const shown = skill();
    if (!shown || switching()) return;
    const enable = !isEnabled(shown);
    setSwitching(true);
    setError("");
    let failure: string | null;
    let restart = false;
    try {
      const result = await runSkill(enable ? "skills-enable" : "skills-disable", { id: current });
      failure = runFailure(result, t("skills.toggle_failed"));
      restart = !enable && (result.data as { requires_restart?: unknown } | undefined)?.requires_restart === true;
    } catch (e) {
      failure = errorText(e) || t("skills.toggle_failed");
    }
    if (id() !== current) return;
    setSwitching(false);
    if (failure) {
      setError(failure);
      return;
    }
    setSkill((s) => (s ? { ...s, enabled: enable } : s));
    markEnabled(current, enable);
    void reloadQuietly();
    if (restart && (await confirmDialog(t("schedules.restart_prompt"), { confirmLabel: t("schedules.restart_now") }))) {
      await restartServiceAndReload();
    }
  }

  /** Runs the skill with no arguments; the new run, with its message, heads the list. */
  async function runNow(): Promise<void> {
    const current = id();
    if (running()) return;
    setRunning(true);
    setError("");
    let failure: string | null;
    try {
      failure = runFailure(await runSkill(current, {}), t("skills.run_failed"));
    } catch (e) {
      failure = errorText(e) || t("skills.run_failed");
    }
    if (id() !== current) return;
    setRunning(false);
    if (failure) setError(failure);
    try {
      const list = sortRuns(await listSkillRuns(current, 50));
      runsCache.set(current, list);
      if (id() === current) setRuns(list);
    } catch {
      // the list stays as it was
    }
  }

  async function remove(): Promise<void> {
    const current = id();
    if (!(await confirmDialog(t("skills.delete_confirm")))) return;
    try {
      await deleteSkill(current);
    } catch (e) {
      if (id() === current) setError(errorText(e));
      return;
    }
    forgetSkill(current);
    const d = detail();
    if (d.kind === "skill" && d.id === current) backToSkills();
    void reloadQuietly();
  }

  async function openOutput(file: string): Promise<void> {
    const current = id();
    try {
      const content = await fetchSkillOutput(current, file);
      openPreview({
        title: `${current} / ${file}`,
        content: stripMetadata(content),
        source: "output",
        key: `skill:${current}/${file}`,
        backToSkillId: current,
      });
    } catch {
      // nothing to show
    }
  }

  function send(): void {
    const text = comment().trim();
    if (!text) return;
    setComment("");
    void sendSkillComment(commentMessage(id(), text, currentLanguage));
  }

  const name = () => skill()?.name || id();
  const hasView = () => {
    const s = skill();
    return !!s && (s.view !== undefined && s.view !== null ? true : s.has_view === true);
  };

  return (
    <section class="skill-detail" data-skill={id()}>
      <header class="skill-detail-head">
        <IconButton class="skill-back" label={t("preview.back")} tip onClick={backToSkills}>
          ←
        </IconButton>
        <h2 class="skill-detail-title">{name()}</h2>
        <Show when={hasView()}>
          <Button class="skill-dashboard-btn" onClick={() => setDashboard(true)}>
            {t("skills.dashboard")}
          </Button>
        </Show>
        <Show when={controls().run}>
          <Button class="skill-run-btn" disabled={running()} onClick={() => void runNow()}>
            {running() ? t("skills.running") : t("skills.run_action")}
          </Button>
        </Show>
        <Show when={skill() && controls().toggle}>
          <Button
            class="skill-toggle-btn"
            classList={{ "is-enabled": isEnabled(skill()), "is-disabled": !isEnabled(skill()) }}
            aria-pressed={isEnabled(skill())}
            disabled={switching()}
            onClick={() => void toggle()}
          >
            {switching() ? "…" : isEnabled(skill()) ? t("skills.disable_action") : t("skills.enable_action")}
          </Button>
        </Show>
        <Show when={skill() && controls().remove}>
          <Menu
            label={t("skills.menu")}
            triggerClass="skill-menu"
            items={[{ label: t("skills.delete"), class: "skill-menu-delete", danger: true, onSelect: () => void remove() }]}
          />
        </Show>
      </header>
      <Show when={error()}>
        <p class="skill-error" role="alert">
          {error()}
        </p>
      </Show>
      <Show when={skill()}>
        {(s) => (
          <div class="skill-detail-body">
            <DescriptionBlocks skill={s()} id={id()} disabled={!isEnabled(s())} />
            <Show when={skillSchedules().length > 0}>
              <Block titleKey="skills.section.schedules" class="skill-schedules">
                <ul class="skill-schedule-list kit-list">
                  <For each={skillSchedules()}>{(schedule) => <ScheduleRow schedule={schedule} />}</For>
                </ul>
                <Button class="skill-schedules-open" onClick={() => openSchedules()}>
                  {t("skills.schedule_edit")}
                </Button>
              </Block>
            </Show>
            <Block titleKey="skills.section.outputs" class="skill-outputs">
              <Show when={outputs().length > 0} fallback={<Empty class="skill-empty">{t("skills.no_outputs")}</Empty>}>
                <ul class="skill-output-list kit-list">
                  <For each={outputs()}>
                    {(o) => (
                      <li>
                        <button type="button" class="skill-output" onClick={() => void openOutput(o.filename)}>
                          {o.filename}
                        </button>
                      </li>
                    )}
                  </For>
                </ul>
              </Show>
            </Block>
            <Block titleKey="skills.section.runs" class="skill-runs">
              <Show
                when={!(runsLoading() && runs().length === 0)}
                fallback={<Empty class="skill-empty">{t("skills.loading")}</Empty>}
              >
                <Show when={runs().length > 0} fallback={<Empty class="skill-empty">{t("skills.no_runs")}</Empty>}>
                  <ul class="skill-run-list kit-list">
                    <For each={paged().shown}>{(run) => <RunRow run={run} />}</For>
                  </ul>
                  <Show when={paged().hidden > 0}>
                    <Button class="skill-show-more" onClick={() => setShowAll(true)}>
                      {`${t("skills.show_more")} (${paged().hidden})`}
                    </Button>
                  </Show>
                </Show>
              </Show>
            </Block>
            <div class="skill-comment">
              <TextArea
                class="skill-comment-input"
                rows={3}
                placeholder={t("skills.comment_placeholder")}
                aria-label={t("skills.comment_label")}
                value={comment()}
                onInput={(e) => setComment(e.currentTarget.value)}
                onKeyDown={(e) => {
                  if (e.key === "Enter" && !e.shiftKey && !isComposing(e)) {
                    e.preventDefault();
                    send();
                  }
                }}
              />
              <Button class="skill-comment-send" variant="primary" disabled={comment().trim() === ""} onClick={send}>
                {t("skills.send_to_agent")}
              </Button>
            </div>
          </div>
        )}
      </Show>
      <Show when={dashboard()}>
        <DashboardOverlay skillId={id()} title={name()} onClose={() => setDashboard(false)} />
      </Show>
    </section>
  );
}

// ---------------------------------------------------------------------------
// Template detail

function EnvRow(props: { env: SkillEnvRequirement; value: string; onInput: (value: string) => void }) {
  const inputId = createUniqueId();
  return (
    <li class="template-env" data-env={props.env.name}>
      <label class="template-env-name" for={inputId}>
        <code>{props.env.name}</code>
      </label>
      <span class="template-env-status" classList={{ set: props.env.set, unset: !props.env.set }}>
        {props.env.set ? t("skills.templates.env_set") : t("skills.templates.env_unset")}
      </span>
      <Show when={props.env.description}>
        <span class="template-env-desc">{props.env.description}</span>
      </Show>
      <input
        id={inputId}
        class="template-env-input kit-input"
        type="password"
        autocomplete="off"
        spellcheck={false}
        placeholder={props.env.set ? t("skills.templates.env_set") : t("skills.templates.env_value_placeholder")}
        value={props.value}
        onInput={(e) => props.onInput(e.currentTarget.value)}
      />
    </li>
  );
}

export function TemplateDetail(props: { detail: Detail }) {
  const id = () => (props.detail.kind === "template" ? props.detail.id : "");
  const template = () => templates().find((tpl) => tpl.id === id()) ?? null;
  const [info, setInfo] = createSignal<{ skill: Skill | null; env: SkillEnvRequirement[] } | null>(null);
  const [error, setError] = createSignal("");
  const [values, setValues] = createSignal<Record<string, string>>({});
  const [optionalOpen, setOptionalOpen] = createSignal(false);
  const [saving, setSaving] = createSignal(false);
  const [saveMessage, setSaveMessage] = createSignal<{ text: string; error: boolean } | null>(null);

  async function load(current: string): Promise<void> {
    try {
      const answer = await fetchSkillTemplate(current);
      templateCache.set(current, answer);
      if (id() === current) {
        setInfo(answer);
        setError("");
      }
    } catch (e) {
      if (id() === current && !templateCache.has(current)) setError(errorText(e));
    }
  }

  createEffect(
    on(id, (current) => {
      setInfo(templateCache.get(current) ?? null);
      setError("");
      setValues({});
      setOptionalOpen(false);
      setSaveMessage(null);
      if (current) void load(current);
    }),
  );

  const env = () => info()?.env ?? [];
  const required = () => env().filter((e) => !e.optional);
  const optional = () => env().filter((e) => e.optional);
  const filled = () =>
    Object.fromEntries(
      Object.entries(values())
        .map(([k, v]) => [k, v.trim()] as const)
        .filter(([, v]) => v !== ""),
    );
  const canSave = () => !saving() && Object.keys(filled()).length > 0;
  const heading = () => info()?.skill?.name || template()?.name || id();
  const status = () => (template() ? templateStatus(template()!) : null);
  const busy = () => busyTemplate() === id();

  async function save(): Promise<void> {
    const current = id();
    const send = filled();
    if (saving() || Object.keys(send).length === 0) return;
    setSaving(true);
    setSaveMessage(null);
    try {
      await saveEnvKeys(send);
      if (id() !== current) return;
      setValues({});
      setSaveMessage({ text: t("skills.templates.env_saved"), error: false });
      await load(current);
      void reloadQuietly();
    } catch (e) {
      if (id() === current) setSaveMessage({ text: errorText(e), error: true });
    } finally {
      setSaving(false);
    }
  }

  const row = (e: SkillEnvRequirement) => (
    <EnvRow env={e} value={values()[e.name] ?? ""} onInput={(v) => setValues((all) => ({ ...all, [e.name]: v }))} />
  );

  return (
    <section class="template-detail" data-template={id()}>
      <header class="skill-detail-head">
        <IconButton class="skill-back" label={t("preview.back")} tip onClick={backToSkills}>
          ←
        </IconButton>
        <h2 class="skill-detail-title">{heading()}</h2>
      </header>
      <Show when={error() && !info()}>
        <p class="skill-error" role="alert">
          {error()}
        </p>
      </Show>
      <div class="skill-detail-body">
        <Show when={info()?.skill?.description || template()?.description}>
          <Block titleKey="skills.section.description" class="skill-overview">
            <p>{info()?.skill?.description || template()?.description}</p>
          </Block>
        </Show>
        <Show when={env().length > 0}>
          <Block titleKey="skills.templates.setup_title" class="template-setup">
            <form
              class="template-env-form"
              onSubmit={(e) => {
                e.preventDefault();
                void save();
              }}
            >
              <Show when={required().length > 0}>
                <p class="template-setup-hint">{t("skills.templates.setup_hint")}</p>
                <ul class="template-env-list kit-list">
                  <For each={required()}>{row}</For>
                </ul>
              </Show>
              <Show when={optional().length > 0}>
                <Button
                  class="template-optional-toggle"
                  variant="ghost"
                  aria-expanded={optionalOpen()}
                  onClick={() => setOptionalOpen((o) => !o)}
                >
                  {optionalOpen() ? "▾" : "▸"} {t("skills.templates.setup_optional")}
                </Button>
                <Show when={optionalOpen()}>
                  <ul class="template-env-list kit-list">
                    <For each={optional()}>{row}</For>
                  </ul>
                </Show>
              </Show>
              <div class="template-env-actions">
                <Button type="submit" class="template-env-save" variant="primary" disabled={!canSave()}>
                  {saving() ? "…" : t("skills.templates.env_save")}
                </Button>
                <Show when={saveMessage()}>
                  {(m) => (
                    <span class="template-env-message" classList={{ error: m().error }} role={m().error ? "alert" : "status"}>
                      {m().text}
                    </span>
                  )}
                </Show>
              </div>
            </form>
          </Block>
        </Show>
        <Show when={info()?.skill}>{(s) => <DescriptionBlocks skill={{ ...s(), description: undefined }} id={id()} />}</Show>
        <div class="template-action-area">
          <Show
            when={status()?.action}
            fallback={
              <Show
                when={template()?.installed && !template()?.conflict}
                fallback={
                  <Show when={template()?.conflict}>
                    <p class="template-conflict-hint">{t("skills.templates.conflict_hint")}</p>
                  </Show>
                }
              >
                <p class="template-installed" classList={{ warn: template()!.missing_env }}>
                  {(template()!.missing_env ? "⚠ " : "✓ ") + statusLabel(template()!)}
                </p>
              </Show>
            }
          >
            {(action) => (
              <Button
                class="template-action template-detail-action"
                variant="primary"
                disabled={busyTemplate() !== null}
                onClick={() => void runTemplateAction(template()!)}
              >
                {busy() ? "…" : t(ACTION_KEYS[action()])}
              </Button>
            )}
          </Show>
        </div>
      </div>
    </section>
  );
}
