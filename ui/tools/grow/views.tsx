// Grow: the settings section listing what the agent has learned, the theme
// view (read, edit, delete one theme) and the import view (upload or paste,
// follow the analysis, approve candidates, save them).
import "./grow.css";
import { For, Match, Show, Switch, createEffect, createMemo, createSignal, on, onMount, type JSX } from "solid-js";
import { fetchGrowQuestions, fetchGrowTheme, saveGrowTheme } from "../../core/api/grow";
import type { GrowCandidate } from "../../core/api/types";
import { errorText } from "../../core/gateway";
import { t } from "../../core/i18n";
import { forPlatform } from "../../core/platform";
import { MessageBody } from "../../core/render";
import { confirmDialog, openGrowImport, openGrowTheme, openSettingsSection, type Detail } from "../../main/frame/facade";
import { approvedIds, isChecked, reviewGroups, themeLabel, type ThemeGroup } from "./rules";
import {
  applyImport,
  importJob,
  refreshLatestImport,
  refreshThemes,
  resetImport,
  startImportFile,
  startImportText,
  themes,
} from "./state";
import { Button, IconButton } from "../../core/kit/button";
import { Problem, TextArea } from "../../core/kit/field";

/** Where "Back" from a grow item leads: the grow section it was opened from. */
function backToGrow(): void {
  openSettingsSection("grow");
}

function isComposing(event: KeyboardEvent): boolean {
  return event.isComposing || event.keyCode === 229;
}

/** The first line of a theme's notes, without its list marker. */
function firstLine(content: string): string {
  const line = content
    .split("\n")
    .map((l) => l.trim().replace(/^([-*+]|#+)\s+/, ""))
    .find((l) => l !== "");
  return line ?? "";
}

interface QuestionSection {
  theme: string;
  label: string;
  questions: string[];
}

function questionSections(raw: unknown[]): QuestionSection[] {
  return raw.flatMap((item) => {
    if (!item || typeof item !== "object") return [];
    const s = item as Record<string, unknown>;
    const questions = Array.isArray(s.questions) ? s.questions.filter((q): q is string => typeof q === "string") : [];
    const theme = typeof s.theme === "string" ? s.theme : "";
    const label = typeof s.label === "string" && s.label ? s.label : theme;
    return questions.length ? [{ theme, label, questions }] : [];
  });
}

/** The settings section "grow": the themes, the import entry and the questions. */
export function GrowSection() {
  const [questions, setQuestions] = createSignal<QuestionSection[]>([]);
  const [loadError, setLoadError] = createSignal(false);
  onMount(() => {
    void refreshThemes().then(() => setLoadError(themes().length === 0));
    fetchGrowQuestions().then(
      (raw) => setQuestions(questionSections(raw)),
      () => setQuestions([]),
    );
  });
  return (
    <div class="grow-section">
      <p class="settings-hint">{t("grow.section.lead")}</p>
      <h2 class="grow-heading">{t("grow.section.themes")}</h2>
      <Show when={!loadError()} fallback={<Problem class="grow-error">{t("grow.section.load_error")}</Problem>}>
        <ul class="grow-theme-list kit-list">
          <For each={themes()}>
            {(theme) => (
              <li>
                <button type="button" class="grow-theme-item" data-theme={theme.theme} onClick={() => openGrowTheme(theme.theme)}>
                  <span class="grow-theme-name">{theme.label || theme.theme}</span>
                  <span class="grow-theme-preview" classList={{ "is-empty": !firstLine(theme.content) }}>
                    {firstLine(theme.content) || t("grow.section.theme_empty")}
                  </span>
                </button>
              </li>
            )}
          </For>
        </ul>
      </Show>
      <div class="grow-import-card kit-card kit-card-accent">
        <div class="grow-import-card-text">
          <strong>{t("grow.import.card_title")}</strong>
          <span>{t("grow.import.card_lead")}</span>
        </div>
        <Button class="settings-button grow-import-open" variant="primary" onClick={() => openGrowImport()}>
          {t("grow.section.import")}
        </Button>
      </div>
      <Show when={questions().length > 0}>
        <h2 class="grow-heading">{t("grow.section.questions")}</h2>
        <div class="grow-questions">
          <For each={questions()}>
            {(section) => (
              <section class="grow-question-group">
                <h3>{section.label}</h3>
                <ul>
                  <For each={section.questions}>{(q) => <li>{q}</li>}</For>
                </ul>
              </section>
            )}
          </For>
        </div>
      </Show>
    </div>
  );
}

function GrowHeader(props: { backTitle: string; onBack: () => void; title: string; children?: JSX.Element }) {
  return (
    <header class="grow-header">
      <IconButton label={props.backTitle} tip class="grow-back header-back" onClick={() => props.onBack()}>
        ←
      </IconButton>
      <h2 class="grow-title header-title">{props.title}</h2>
      <div class="grow-actions">{props.children}</div>
    </header>
  );
}

/** One theme: its notes rendered, an editor, and deleting everything it holds. */
export function GrowThemeDetail(props: { detail: Detail }) {
  const id = () => (props.detail.kind === "growTheme" ? props.detail.id : "");
  const [content, setContent] = createSignal("");
  const [editing, setEditing] = createSignal(false);
  const [draft, setDraft] = createSignal("");
  const [error, setError] = createSignal("");
  const [busy, setBusy] = createSignal(false);
  const label = () => themeLabel(themes(), id());
  let editor: HTMLTextAreaElement | undefined;

  onMount(() => {
    if (themes().length === 0) void refreshThemes();
  });

  createEffect(
    on(id, (themeId) => {
      setEditing(false);
      setError("");
      setContent(themes().find((th) => th.theme === themeId)?.content ?? "");
      fetchGrowTheme(themeId).then(
        (text) => {
          if (id() === themeId) setContent(text);
        },
        (err) => {
          if (id() === themeId) setError(errorText(err));
        },
      );
    }),
  );

  const edit = () => {
    setDraft(content());
    setError("");
    setEditing(true);
    queueMicrotask(() => editor?.focus());
  };

  const save = async () => {
    if (busy()) return;
    const themeId = id();
    const text = draft();
    // An empty theme deletes what it holds: ask first.
    if (text.trim() === "" && content().trim() !== "") {
      const ok = await confirmDialog(t("grow.theme.empty_save_confirm"), { confirmLabel: t("confirm.delete") });
      if (!ok) return;
    }
    setError("");
    setBusy(true);
    try {
      await saveGrowTheme(themeId, text);
      if (id() !== themeId) return;
      setContent(text.trim() === "" ? "" : text);
      setEditing(false);
      void refreshThemes();
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy(false);
    }
  };

  const remove = async () => {
    if (busy()) return;
    const ok = await confirmDialog(t("grow.theme.delete_confirm"), { confirmLabel: t("confirm.delete") });
    if (!ok) return;
    setBusy(true);
    setError("");
    try {
      await saveGrowTheme(id(), "");
      await refreshThemes();
      backToGrow();
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy(false);
    }
  };

  const onEditorKey = (event: KeyboardEvent) => {
    if (isComposing(event)) return;
    if (event.key === "Enter" && (event.metaKey || event.ctrlKey)) {
      event.preventDefault();
      void save();
    } else if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      setEditing(false);
    }
  };

  return (
    <section class="grow-detail grow-theme-detail" data-theme={id()}>
      <GrowHeader backTitle={t("grow.theme.back")} onBack={backToGrow} title={label()}>
        <Show
          when={editing()}
          fallback={
            <>
              <Button class="grow-action" onClick={edit}>
                {t("grow.theme.edit")}
              </Button>
              <Button class="grow-action" variant="danger" disabled={busy()} onClick={() => void remove()}>
                {t("grow.theme.delete")}
              </Button>
            </>
          }
        >
          <Button class="grow-action" variant="primary" disabled={busy()} onClick={() => void save()}>
            {t("grow.theme.save")}
          </Button>
        </Show>
      </GrowHeader>
      <div class="grow-body">
        <Show when={error()}>
          <Problem class="grow-error" role="alert">
            {error()}
          </Problem>
        </Show>
        <Show
          when={editing()}
          fallback={
            <Show when={content().trim()} fallback={<p class="grow-empty">{t("grow.theme.empty")}</p>}>
              <MessageBody text={content()} role="assistant" />
            </Show>
          }
        >
          <TextArea
            ref={editor}
            class="grow-editor"
            code
            spellcheck={false}
            aria-label={t("grow.theme.editor_label")}
            value={draft()}
            onInput={(e) => setDraft(e.currentTarget.value)}
            onKeyDown={onEditorKey}
          />
        </Show>
      </div>
    </section>
  );
}

function PrivacyNote() {
  return <p class="grow-privacy">{forPlatform(t("grow.import.privacy"))}</p>;
}

function CandidateGroups(props: {
  groups: ThemeGroup[];
  checked: (c: GrowCandidate) => boolean;
  toggle: (c: GrowCandidate, on: boolean) => void;
}) {
  return (
    <For each={props.groups}>
      {(group) => (
        <fieldset class="grow-candidate-group" data-theme={group.theme}>
          <legend>{group.label}</legend>
          <For each={group.candidates}>
            {(candidate) => (
              <label class="grow-candidate">
                <input
                  type="checkbox"
                  data-id={candidate.id}
                  checked={props.checked(candidate)}
                  onChange={(e) => props.toggle(candidate, e.currentTarget.checked)}
                />
                <span class="grow-candidate-text">
                  {candidate.text}
                  <Show when={candidate.source_hint}>
                    <span class="grow-candidate-source"> · {candidate.source_hint}</span>
                  </Show>
                </span>
              </label>
            )}
          </For>
        </fieldset>
      )}
    </For>
  );
}

function ImportStart() {
  const [dragging, setDragging] = createSignal(false);
  const [text, setText] = createSignal("");
  let input: HTMLInputElement | undefined;
  const sendText = () => {
    const value = text().trim();
    if (!value) return;
    setText("");
    void startImportText(value);
  };
  return (
    <>
      <div
        class="grow-import-drop"
        classList={{ "is-dragging": dragging() }}
        onDragEnter={(e) => {
          e.preventDefault();
          setDragging(true);
        }}
        onDragOver={(e) => {
          e.preventDefault();
          setDragging(true);
        }}
        onDragLeave={(e) => {
          if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setDragging(false);
        }}
        onDrop={(e) => {
          e.preventDefault();
          setDragging(false);
          const file = e.dataTransfer?.files?.[0];
          if (file) void startImportFile(file);
        }}
      >
        <p>{t("grow.import.drop")}</p>
        <Button class="grow-choose" onClick={() => input?.click()}>
          {t("grow.import.choose")}
        </Button>
        <input
          ref={input}
          type="file"
          class="grow-file-input"
          accept=".zip,.json,.txt,.md,.markdown,application/zip,application/json,text/plain,text/markdown"
          hidden
          onChange={(e) => {
            const file = e.currentTarget.files?.[0];
            e.currentTarget.value = "";
            if (file) void startImportFile(file);
          }}
        />
      </div>
      <div class="grow-import-text">
        <TextArea
          rows={4}
          spellcheck={false}
          placeholder={t("grow.import.card_lead")}
          aria-label={t("grow.import.text_label")}
          value={text()}
          onInput={(e) => setText(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (!isComposing(e) && e.key === "Enter" && (e.metaKey || e.ctrlKey)) {
              e.preventDefault();
              sendText();
            }
          }}
        />
        <Button class="grow-use-text" disabled={!text().trim()} onClick={sendText}>
          {t("grow.import.use_text")}
        </Button>
      </div>
      <PrivacyNote />
    </>
  );
}

function ImportReview() {
  const [choices, setChoices] = createSignal<ReadonlyMap<string, boolean>>(new Map());
  const [showExcluded, setShowExcluded] = createSignal(false);
  // Choices belong to one job.
  createEffect(
    on(
      () => importJob().jobId,
      () => {
        setChoices(new Map());
        setShowExcluded(false);
      },
    ),
  );
  const groups = createMemo(() => reviewGroups(importJob().candidates, themes()));
  const checked = (c: GrowCandidate) => isChecked(c, choices());
  const toggle = (c: GrowCandidate, value: boolean) => setChoices(new Map(choices()).set(c.id, value));
  return (
    <>
      <p class="grow-lead">{t("grow.import.review_lead")}</p>
      <Show when={importJob().candidates.length === 0}>
        <p class="grow-empty">{t("grow.import.nothing_found")}</p>
      </Show>
      <CandidateGroups groups={groups().recommended} checked={checked} toggle={toggle} />
      <Show when={groups().excluded.length > 0}>
        <button
          type="button"
          class="grow-excluded-toggle"
          aria-expanded={showExcluded()}
          onClick={() => setShowExcluded(!showExcluded())}
        >
          <span class="grow-chevron" classList={{ open: showExcluded() }} aria-hidden="true">
            ▸
          </span>
          {t("grow.import.excluded")}
        </button>
        <Show when={showExcluded()}>
          <p class="grow-excluded-why">{t("grow.import.excluded_why")}</p>
          <CandidateGroups groups={groups().excluded} checked={checked} toggle={toggle} />
        </Show>
      </Show>
      <div class="grow-apply-row">
        <Button
          class="settings-button grow-apply"
          variant="primary"
          onClick={() => void applyImport(approvedIds(importJob().candidates, choices()))}
        >
          {t("grow.import.apply")}
        </Button>
      </div>
      <PrivacyNote />
    </>
  );
}

/** Importing material: upload or paste, the analysis, the review and saving. */
export function GrowImportDetail(_props: { detail: Detail }) {
  onMount(() => {
    void refreshLatestImport();
    if (themes().length === 0) void refreshThemes();
  });
  const state = importJob;
  return (
    <section class="grow-detail grow-import-detail" data-status={state().status}>
      <GrowHeader backTitle={t("grow.import.back")} onBack={backToGrow} title={t("grow.import.card_title")} />
      <div class="grow-body grow-import-body" aria-live="polite">
        <Switch>
          <Match when={state().status === "idle"}>
            <ImportStart />
          </Match>
          <Match when={state().status === "analyzing"}>
            <p class="grow-stage">{t("grow.import.analyzing")}</p>
            <Show when={state().totalChunks > 0}>
              <div
                class="grow-progress"
                role="progressbar"
                aria-label={t("grow.import.progress_label")}
                aria-valuemin={0}
                aria-valuemax={state().totalChunks}
                aria-valuenow={state().doneChunks}
              >
                <div class="grow-progress-bar" style={{ width: `${(100 * state().doneChunks) / state().totalChunks}%` }} />
              </div>
              <p class="grow-progress-count">
                {state().doneChunks} / {state().totalChunks}
              </p>
            </Show>
            <PrivacyNote />
          </Match>
          <Match when={state().status === "review"}>
            <ImportReview />
          </Match>
          <Match when={state().status === "applying"}>
            <p class="grow-stage">{t("grow.import.applying")}</p>
          </Match>
          <Match when={state().status === "done"}>
            <p class="grow-stage grow-done">{t("grow.import.done")}</p>
            <Button
              class="settings-button"
              onClick={() => {
                resetImport();
                backToGrow();
              }}
            >
              {t("grow.import.back")}
            </Button>
          </Match>
          <Match when={state().status === "error"}>
            <Problem class="grow-error" role="alert">
              {state().error || t("grow.import.error")}
            </Problem>
            <Button class="settings-button" onClick={() => resetImport()}>
              {t("grow.import.back")}
            </Button>
          </Match>
        </Switch>
      </div>
    </section>
  );
}
