// The state of one open task detail: what the user chose and typed, the busy
// and saving flags, the lines under the actions, the live terminal's job and
// the open artifact preview. Made when a detail opens, dropped when it closes.
import { batch, createEffect, createMemo, createSignal, on, onCleanup, untrack } from "solid-js";
import * as api from "../../core/api";
import type { AgentTask, Connection } from "../../core/api/types";
import { copyText } from "../../core/bridge";
import { confirmDialog } from "../../core/dialogs";
import { errorText, openFile, openLocalPath, readFileAsDataUrl } from "../../core/gateway";
import { t } from "../../core/i18n";
import { canPreviewFile, loadFilePreview } from "../../core/render";
import { agentStore } from "../../core/stores/agentStore";
import { modelStore } from "../../core/stores/modelStore";
import {
  artifactOpening,
  discussionDisplayText,
  fallbackOpening,
  linkedProject,
  localProjects,
  revisionPrompt,
  splitAttachments,
  type ArtifactOpening,
} from "./rules";
import {
  RUNNER_PROVIDERS,
  chooseModel,
  chooseProvider,
  initialChoice,
  isRunnerProvider,
  settleChoice,
  type RunnerChoice,
} from "./runnerChoices";

export const HOME_TARGET = "__home__";
/** The run target that reuses the folder the task's last run worked in. */
export const JOB_TARGET = "__job__";
const COPIED_MS = 1500;

export interface AttachmentDraft {
  id: string;
  filename: string;
  mimeType: string;
  dataUrl: string;
  size: number;
}

export interface Preview {
  name: string;
  content: string;
}

function newId(): string {
  try {
    return crypto.randomUUID();
  } catch {
    return `a-${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
  }
}

/** Hands a file to the system; a program is only shown in its folder. */
export async function openWithSystem(opening: ArtifactOpening): Promise<void> {
  try {
    if (opening.kind === "reveal") await openLocalPath(opening.folder);
    else if (opening.kind === "open") await openFile(opening.path);
  } catch {
    // nothing more to try
  }
}

export function createTaskDetail(taskId: string, onClose: () => void) {
  const task = createMemo<AgentTask | undefined>(() => agentStore.tasks().find((item) => item.id === taskId));
  const status = createMemo(() => task()?.status ?? "");
  const projects = createMemo<Connection[]>(() => localProjects(agentStore.connections()));
  const linked = createMemo(() => {
    const current = task();
    return current ? linkedProject(current, projects()) : null;
  });

  const [busy, setBusy] = createSignal(false);
  const [error, setError] = createSignal("");
  const [success, setSuccess] = createSignal("");
  const [collapsed, setCollapsed] = createSignal(false);
  const [followUpOpen, setFollowUpOpen] = createSignal(false);
  const [reasonOpen, setReasonOpen] = createSignal(false);
  const [reason, setReason] = createSignal("");
  const [revision, setRevision] = createSignal("");
  const [revisionSending, setRevisionSending] = createSignal(false);
  const [draft, setDraft] = createSignal("");
  const [attachments, setAttachments] = createSignal<AttachmentDraft[]>([]);
  const [savingLink, setSavingLink] = createSignal(false);
  const [liveJob, setLiveJob] = createSignal<string | null>(null);
  const [preview, setPreview] = createSignal<Preview | null>(null);
  const [previewRevisionOpen, setPreviewRevisionOpen] = createSignal(false);
  const [copied, setCopied] = createSignal(false);
  const [jobPath, setJobPath] = createSignal("");

  // ---- run settings ----
  const [choice, setChoice] = createSignal<RunnerChoice>(initialChoice(agentStore.settings(), undefined));
  const available = (provider: string) => modelStore.runnerAvailable(provider);
  const anyProvider = createMemo(() => RUNNER_PROVIDERS.some((p) => available(p.value)));
  const runner = createMemo(() => settleChoice(choice(), available));
  const [targetPick, setTargetPick] = createSignal<string | null>(null);
  const target = createMemo(() => targetPick() ?? linked()?.id ?? HOME_TARGET);

  function setProvider(provider: string) {
    setChoice(chooseProvider(provider));
  }
  function setModel(model: string) {
    setChoice(chooseModel(runner(), model));
  }
  function setEffort(effort: string) {
    setChoice({ ...runner(), effort });
  }

  let defaultsAppliedFor = "";
  function applyTaskDefaults() {
    const current = task();
    if (!current || defaultsAppliedFor === current.id) return;
    const own = current.source?.runner_defaults;
    if (own && isRunnerProvider(own.provider)) {
      defaultsAppliedFor = current.id;
      setChoice({ provider: own.provider, model: own.model ?? "", effort: own.effort ?? "" });
    }
  }

  async function open(): Promise<void> {
    await Promise.allSettled([agentStore.refreshTasks(), agentStore.refreshConnections(), modelStore.refresh()]);
    try {
      const settings = await api.fetchAgentSettings();
      setChoice(initialChoice(settings, undefined));
    } catch {
      // the store's settings stay
    }
    applyTaskDefaults();
    void agentStore.loadDiscussion(taskId);
  }

  // ---- follow the record ----
  let firstStatusSeen = false;
  createEffect(
    on(task, (current) => {
      if (!current) return;
      agentStore.markSeen(current);
      if (!firstStatusSeen) {
        firstStatusSeen = true;
        if (current.status === "running" || current.status === "review_required") setCollapsed(true);
      }
      if (current.status !== "review_required") setFollowUpOpen(false);
    }),
  );

  // The folder of the task's last run, offered as a run target when it is
  // neither home nor a connected project.
  createEffect(
    on(
      () => [task()?.runner_job ?? "", status()] as const,
      ([job]) => {
        setJobPath("");
        if (!job) return;
        void api
          .fetchRunnerJob(job)
          .then((record) => {
            if (task()?.runner_job === job) setJobPath((record?.project_path ?? "").trim());
          })
          .catch(() => {});
      },
    ),
  );
  const jobTarget = createMemo(() => {
    const path = jobPath();
    if (!path || path === "~") return "";
    const known = projects().some((p) => (p.meta?.path ?? "").replace(/[\\/]+$/, "") === path.replace(/[\\/]+$/, ""));
    return known ? "" : path;
  });

  // ---- live terminal ----
  let liveCheck = 0;
  createEffect(
    on(
      () => [status(), task()?.runner_job ?? ""] as const,
      ([now, job]) => {
        const ticket = ++liveCheck;
        if (now === "running" && job) {
          setLiveJob(job);
        } else if (now === "review_required" && job) {
          setLiveJob(null);
          api
            .fetchRunnerTerminal(job)
            .then((answer) => answer.alive)
            .catch(() => false)
            .then((alive) => {
              if (ticket === liveCheck) setLiveJob(alive ? job : null);
            });
        } else {
          setLiveJob(null);
        }
      },
    ),
  );
  onCleanup(
    agentStore.onTerminalEvent((event) => {
      if (event.kind === "exit" && event.jobId === untrack(liveJob)) {
        liveCheck++;
        setLiveJob(null);
      }
    }),
  );

  // ---- actions ----
  function clearLines() {
    setError("");
    setSuccess("");
  }

  async function busyAction(perform: () => Promise<unknown>): Promise<boolean> {
    if (busy()) return false;
    batch(() => {
      setBusy(true);
      clearLines();
    });
    let ok = true;
    try {
      await perform();
    } catch (failure) {
      ok = false;
      setError(errorText(failure));
    }
    await agentStore.refreshTasks();
    setBusy(false);
    return ok;
  }

  function runOptions(): Record<string, unknown> {
    const choice = runner();
    const options: Record<string, unknown> = { provider: choice.provider };
    const where = target();
    if (where === HOME_TARGET) options.project_path = "~";
    else if (where === JOB_TARGET && jobTarget()) options.project_path = jobTarget();
    else options.connection_id = where;
    if (choice.model) options.model = choice.model;
    if (choice.effort) options.effort = choice.effort;
    return options;
  }

  async function run(): Promise<void> {
    clearLines();
    if (!anyProvider()) {
      setError(t("pm.cli_required"));
      return;
    }
    const current = task();
    if (!current) return;
    await busyAction(async () => {
      if (["draft", "approval_required", "blocked"].includes(current.status)) {
        await api.agentTaskAction(taskId, "approve");
      }
      await api.runAgentTask(taskId, runOptions());
    });
  }

  const hold = () => busyAction(() => api.agentTaskAction(taskId, "hold"));
  /** Marks the result done; a result checked in to the project folder is the user's branch to merge from here on. */
  async function accept(): Promise<void> {
    const run = task()?.source?.auto_run;
    const branch = run?.checked_out_at ? (run.branch ?? "") : "";
    const ok = await busyAction(() => api.agentTaskAction(taskId, "accept"));
    if (ok && branch) setSuccess(`${t("pm.accept_yours_to_merge")}\n${t("pm.branch_label")} ${branch}`);
  }
  const finishTurn = () => busyAction(() => api.agentTaskAction(taskId, "finish-turn"));
  function stop() {
    const job = task()?.runner_job;
    if (!job) return Promise.resolve(false);
    return busyAction(() => api.cancelRunnerJob(job));
  }

  function openReason() {
    setReasonOpen(true);
  }

  /** Dismisses (or rejects a result) with the typed reason; the reason stays when the request fails. */
  async function sendReason(withReason: boolean): Promise<void> {
    const note = withReason ? reason().trim() : "";
    const action = status() === "review_required" ? "reject" : "cancel";
    const ok = await busyAction(() => api.agentTaskAction(taskId, action, note ? { note } : {}));
    if (ok) onClose();
  }

  /** Says what checking in changes, then switches the project folder to the run's branch. */
  async function checkout(): Promise<void> {
    if (busy()) return;
    const branch = task()?.source?.auto_run?.branch ?? "";
    const folder = linked()?.meta.path ?? "";
    const question = [t("pm.checkout_confirm"), `${t("pm.branch_label")} ${branch}`, ...(folder ? [`${t("pm.folder_label")} ${folder}`] : [])];
    const yes = await confirmDialog(question.join("\n"), { confirmLabel: t("pm.checkout_confirm_ok") });
    if (!yes) return;
    await busyAction(async () => {
      const answer = await api.checkoutAutoBranch(taskId);
      const lines = [`${t("pm.checkout_done")} ${answer.branch}`];
      if (answer.previous_branch && answer.previous_branch !== answer.branch) lines.push(`${t("pm.checkout_was_on")} ${answer.previous_branch}`);
      setSuccess(lines.join("\n"));
    });
  }

  /** Puts the project folder back on the branch it was on before the check-in. */
  async function returnBranch(): Promise<void> {
    await busyAction(async () => {
      const answer = await api.returnFromAutoBranch(taskId);
      setSuccess(`${t("pm.return_done")} ${answer.branch}`);
    });
  }

  async function remove(): Promise<void> {
    if (busy()) return;
    let live = false;
    const job = task()?.runner_job;
    if (job) live = await api.fetchRunnerTerminal(job).then((a) => a.alive).catch(() => false);
    const yes = await confirmDialog(t(live ? "task.delete_confirm_live" : "pm.delete_confirm"), { confirmLabel: t("pm.delete") });
    if (!yes) return;
    batch(() => {
      setBusy(true);
      clearLines();
    });
    try {
      const ok = await api.deleteAgentTask(taskId);
      if (!ok) {
        setError(t("pm.task_not_found"));
      } else {
        await agentStore.refreshTasks();
        setBusy(false);
        onClose();
        return;
      }
    } catch (failure) {
      setError(errorText(failure));
    }
    setBusy(false);
  }

  async function changeLink(value: string): Promise<void> {
    const current = linked()?.id ?? "";
    if (value === current || savingLink()) return;
    batch(() => {
      setSavingLink(true);
      clearLines();
    });
    try {
      await api.agentTaskAction(taskId, "update", { project_connection_id: value || null });
      await agentStore.refreshTasks();
      batch(() => {
        setTargetPick(value || HOME_TARGET);
        setSuccess(t("pm.project_saved"));
      });
    } catch (failure) {
      setError(errorText(failure));
      await agentStore.refreshTasks();
    }
    setSavingLink(false);
  }

  /**
   * Sends the shared revision text: to the open agent session when it still
   * runs, else as a new run. The text stays in its field until it was sent.
   */
  async function sendRevision(): Promise<void> {
    const text = revision();
    const current = task();
    if (!text.trim() || revisionSending() || !current) return;
    batch(() => {
      setCollapsed(true);
      setRevisionSending(true);
      clearLines();
    });
    try {
      let job: Awaited<ReturnType<typeof api.fetchRunnerJob>> = null;
      if (current.runner_job) job = await api.fetchRunnerJob(current.runner_job).catch(() => null);
      const { continued } = await api.continueAgentSession(taskId, text);
      void agentStore.loadDiscussion(taskId, true);
      if (!continued) {
        if (!anyProvider()) throw new Error(t("pm.cli_required"));
        const chosen = runner();
        const options: Record<string, unknown> = {
          provider: isRunnerProvider(job?.provider) ? job!.provider : chosen.provider,
        };
        if (job?.project_path) options.project_path = job.project_path;
        else Object.assign(options, pick(runOptions(), ["connection_id", "project_path"]));
        const model = job?.model || chosen.model;
        if (model) options.model = model;
        if (chosen.effort) options.effort = chosen.effort;
        options.prompt = revisionPrompt(current.review_result?.summary, current.review_result?.artifacts, text);
        await api.runAgentTask(taskId, options);
      }
      if (revision() === text) setRevision("");
      batch(() => {
        setFollowUpOpen(false);
        setPreviewRevisionOpen(false);
      });
    } catch (failure) {
      setError(errorText(failure));
    }
    await agentStore.refreshTasks();
    setRevisionSending(false);
  }

  // ---- artifacts ----
  async function openArtifact(path: string): Promise<void> {
    const opening = artifactOpening(path, canPreviewFile(path));
    if (opening.kind === "preview") {
      try {
        const loaded = await loadFilePreview(path);
        batch(() => {
          setPreview({ name: loaded.name, content: loaded.content });
          setPreviewRevisionOpen(false);
          setCopied(false);
        });
        return;
      } catch {
        await openWithSystem(fallbackOpening(path));
        return;
      }
    }
    await openWithSystem(opening);
  }

  let copiedTimer: ReturnType<typeof setTimeout> | undefined;
  async function copyPreview(): Promise<void> {
    const content = (preview()?.content ?? "").trim();
    if (!content) return;
    try {
      await navigator.clipboard.writeText(content);
    } catch {
      try {
        await copyText(content);
      } catch {
        return;
      }
    }
    setCopied(true);
    clearTimeout(copiedTimer);
    copiedTimer = setTimeout(() => setCopied(false), COPIED_MS);
  }
  onCleanup(() => clearTimeout(copiedTimer));

  function closePreview() {
    batch(() => {
      setPreview(null);
      setPreviewRevisionOpen(false);
      setCopied(false);
    });
  }

  // ---- discussion ----
  async function addFiles(files: readonly File[]): Promise<void> {
    for (const file of files) {
      try {
        const dataUrl = await readFileAsDataUrl(file);
        const item: AttachmentDraft = {
          id: newId(),
          filename: file.name || "file",
          mimeType: file.type || "application/octet-stream",
          dataUrl,
          size: file.size,
        };
        setAttachments((list) => [...list, item]);
      } catch {
        setError(t("attachment.unsupported"));
      }
    }
  }

  function removeAttachment(id: string) {
    setAttachments((list) => list.filter((item) => item.id !== id));
  }

  const canSend = () => !agentStore.discussionPending(taskId) && (draft().trim() !== "" || attachments().length > 0);

  /** Sends the discussion message; a failed send gives the text and files back to the composer. */
  async function sendMessage(): Promise<void> {
    if (!canSend()) return;
    const text = draft();
    const drafts = attachments();
    const display = discussionDisplayText(text, drafts.map((d) => d.filename));
    batch(() => {
      setDraft("");
      setAttachments([]);
      setError("");
    });
    const split = splitAttachments(drafts);
    await agentStore.sendDiscussion(taskId, text.trim(), {
      attachments: split as api.DiscussionAttachments,
      displayMessage: display,
    });
    if (agentStore.discussionError(taskId) && draft() === "" && attachments().length === 0) {
      batch(() => {
        setDraft(text);
        setAttachments(drafts);
      });
    }
  }

  return {
    taskId,
    task,
    status,
    projects,
    linked,
    busy,
    error,
    success,
    collapsed,
    setCollapsed,
    followUpOpen,
    setFollowUpOpen,
    reasonOpen,
    setReasonOpen,
    reason,
    setReason,
    revision,
    setRevision,
    revisionSending,
    draft,
    setDraft,
    attachments,
    savingLink,
    liveJob,
    preview,
    previewRevisionOpen,
    setPreviewRevisionOpen,
    copied,
    runner,
    anyProvider,
    available,
    target,
    setTarget: (value: string) => setTargetPick(value),
    jobTarget,
    setProvider,
    setModel,
    setEffort,
    open,
    run,
    hold,
    accept,
    finishTurn,
    stop,
    openReason,
    sendReason,
    checkout,
    returnBranch,
    remove,
    changeLink,
    sendRevision,
    openArtifact,
    copyPreview,
    closePreview,
    addFiles,
    removeAttachment,
    canSend,
    sendMessage,
  };
}

function pick(source: Record<string, unknown>, keys: readonly string[]): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const key of keys) if (key in source) out[key] = source[key];
  return out;
}

export type TaskDetailState = ReturnType<typeof createTaskDetail>;
