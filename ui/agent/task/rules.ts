// Pure rules of the task detail: the labelled description, which project a task
// belongs to, what each status offers, artifact names and how an artifact is
// opened, and the prompt of a revision run.
import type { AgentTask, Connection } from "../../core/api/types";

// ---- description ----

const LABEL_KEYS: Record<string, string> = {
  やること: "pm.desc.what",
  やりたいこと: "pm.desc.what",
  完成イメージ: "pm.desc.outcome",
  背景: "pm.desc.background",
  理由: "pm.desc.why",
  根拠: "pm.desc.evidence",
  決まっている要件: "pm.desc.requirements",
  未確定な点: "pm.desc.open",
  完了条件: "pm.desc.done",
  追加指示: "pm.desc.instruction",
};

const LABEL_RANK: Record<string, number> = {
  やること: 0,
  やりたいこと: 0,
  完成イメージ: 1,
  背景: 2,
  理由: 3,
  根拠: 4,
  決まっている要件: 5,
  未確定な点: 6,
  完了条件: 7,
  追加指示: 8,
};

// Longer labels first, so that no label is taken for the start of a longer one.
const LABELS = Object.keys(LABEL_RANK).sort((a, b) => b.length - a.length);

export interface DescriptionRow {
  label: string;
  /** Dictionary key of the row's heading. */
  key: string;
  body: string;
}

function labelLine(line: string): { label: string; rest: string } | null {
  for (const label of LABELS) {
    if (!line.startsWith(label)) continue;
    const colon = line.charAt(label.length);
    if (colon !== ":" && colon !== "：") continue;
    return { label, rest: line.slice(label.length + 1).trim() };
  }
  return null;
}

/**
 * The description as labelled rows in display order, or null when it is to be
 * shown as plain text: a plain line before the first label, no rows at all, or
 * only background rows.
 */
export function parseDescription(description: string): DescriptionRow[] | null {
  const rows: Array<{ label: string; lines: string[]; at: number }> = [];
  for (const raw of (description ?? "").split(/\r?\n/)) {
    const line = raw.trim();
    if (!line) continue;
    const labelled = labelLine(line);
    if (labelled) {
      rows.push({ label: labelled.label, lines: labelled.rest ? [labelled.rest] : [], at: rows.length });
    } else if (rows.length === 0) {
      return null;
    } else {
      rows[rows.length - 1]!.lines.push(line);
    }
  }
  if (rows.length === 0 || rows.every((row) => row.label === "背景")) return null;
  return rows
    .sort((a, b) => LABEL_RANK[a.label]! - LABEL_RANK[b.label]! || a.at - b.at)
    .map((row) => ({ label: row.label, key: LABEL_KEYS[row.label]!, body: row.lines.join("\n") }));
}

// ---- project link ----

/** Connected local projects, the ones a task can be linked to and run in. */
export function localProjects(connections: readonly Connection[]): Connection[] {
  return connections.filter((c) => c.provider === "local_project" && c.status === "connected");
}

export function normaliseProjectName(name: string): string {
  return (name ?? "").toLowerCase().replace(/[\s_-]+/g, "");
}

function folderName(path: string | undefined): string {
  const parts = (path ?? "").split(/[\\/]/).filter((part) => part !== "");
  return parts[parts.length - 1] ?? "";
}

/**
 * The local project a task is linked to: its recorded connection first, then
 * the project name the agent wrote, matched against labels (exactly, then
 * loosely) and finally against folder names.
 */
export function linkedProject(
  task: Pick<AgentTask, "project" | "source">,
  projects: readonly Connection[],
): Connection | null {
  const byId = task.source?.project_connection_id;
  if (byId) {
    const found = projects.find((p) => p.id === byId);
    if (found) return found;
  }
  const wanted = normaliseProjectName(task.project ?? "");
  if (!wanted) return null;
  const plain = (task.project ?? "").trim().toLowerCase();
  return (
    projects.find((p) => (p.label ?? "").trim().toLowerCase() === plain) ??
    projects.find((p) => normaliseProjectName(p.label ?? "") === wanted) ??
    projects.find((p) => normaliseProjectName(folderName(p.meta?.path)) === wanted) ??
    null
  );
}

// ---- what the detail shows per status ----

export const DISCUSS_STATUSES = ["draft", "approval_required", "queued", "blocked"] as const;

export function isOpenForDiscussion(status: string): boolean {
  return (DISCUSS_STATUSES as readonly string[]).includes(status);
}

export type ActionName =
  | "run"
  | "hold"
  | "dismiss"
  | "questionHint"
  | "runningText"
  | "finishTurn"
  | "stop"
  | "checkout"
  | "returnBranch"
  | "requestChanges"
  | "accept"
  | "reject"
  | "delete";

/**
 * The action row of a status, in order; Check in project only when the run
 * made a branch, and going back while the project folder is checked in.
 */
export function actionsFor(task: Pick<AgentTask, "status" | "type" | "source">): ActionName[] {
  const question = task.type === "question";
  const run = task.source?.auto_run;
  const hasBranch = !!run?.branch;
  const branchActions: ActionName[] = !hasBranch ? [] : run?.checked_out_at && run.previous_branch ? ["checkout", "returnBranch"] : ["checkout"];
  switch (task.status) {
    case "draft":
    case "approval_required":
      return question ? ["questionHint", "dismiss"] : ["run", "hold", "dismiss"];
    case "queued":
    case "blocked":
      return question ? ["questionHint", "dismiss"] : ["run", "dismiss"];
    case "running":
      return ["runningText", "finishTurn", "stop"];
    case "review_required":
      return [...branchActions, "requestChanges", "accept", "reject"];
    case "completed":
      return branchActions;
    case "rejected":
    case "cancelled":
      return ["delete"];
    default:
      return [];
  }
}

/** The run settings row is offered for proposals that can still be started. */
export function showsRunSettings(task: Pick<AgentTask, "status" | "type">): boolean {
  return task.type !== "question" && isOpenForDiscussion(task.status);
}

/** The project row: hidden once work started, unless a project is linked. */
export function showsProjectRow(status: string, linked: boolean): boolean {
  return linked || !["running", "review_required", "completed"].includes(status);
}

/** The discussion stays under the proposal until it is rejected or cancelled. */
export function showsDiscussion(status: string): boolean {
  return isOpenForDiscussion(status) || status === "review_required" || status === "completed";
}

export function hasResult(task: Pick<AgentTask, "status" | "review_result">): boolean {
  if (task.status !== "review_required" && task.status !== "completed") return false;
  const result = task.review_result;
  return !!result && (!!(result.summary ?? "").trim() || (result.artifacts ?? []).length > 0);
}

/** Whether the proposal-details toggle is offered for this status and collapsed flag. */
export function showsCollapseToggle(status: string, collapsed: boolean): boolean {
  return status === "review_required" || status === "completed" || (status === "running" && collapsed);
}

// ---- artifacts ----

function trimSeparators(path: string): string {
  return path.replace(/[\\/]+$/, "");
}

/**
 * An artifact's name for its button: the part inside the run's worktree
 * (`worktreeLabel` for the worktree itself), else the last two path segments.
 */
export function artifactDisplayName(path: string, worktreePath: string | undefined, worktreeLabel: string): string {
  const root = trimSeparators(worktreePath ?? "");
  if (root && (path === root || path.startsWith(root + "/") || path.startsWith(root + "\\"))) {
    const rest = path.slice(root.length).replace(/^[\\/]+/, "");
    return rest || worktreeLabel;
  }
  const segments = path.split(/[\\/]/).filter((s) => s !== "");
  const tail = segments.slice(-2).join("/");
  return tail || path;
}

// Programs, scripts, installers and launchers: opening one with the system
// would run it.
const LAUNCHER_EXTENSIONS = new Set([
  "app", "command", "tool", "desktop", "sh", "bash", "zsh", "csh", "ksh", "fish",
  "exe", "bat", "cmd", "com", "msi", "ps1", "vbs", "scr", "jar", "pkg", "mpkg",
  "scpt", "applescript", "workflow", "action", "terminal", "run", "bin", "appimage",
]);

/**
 * Whether the file may start a program when handed to the system: a known
 * launcher or script extension, or no extension at all (how built programs
 * are usually named).
 */
export function isLauncher(path: string): boolean {
  const name = trimSeparators(path).split(/[\\/]/).pop() ?? "";
  const dot = name.lastIndexOf(".");
  if (dot <= 0) return true;
  return LAUNCHER_EXTENSIONS.has(name.slice(dot + 1).toLowerCase());
}

/** The folder holding a file ("/" for a file at the root). */
export function parentFolder(path: string): string {
  const trimmed = trimSeparators(path);
  const at = Math.max(trimmed.lastIndexOf("/"), trimmed.lastIndexOf("\\"));
  if (at < 0) return trimmed;
  return at === 0 ? trimmed.slice(0, 1) : trimmed.slice(0, at);
}

export type ArtifactOpening = { kind: "preview" } | { kind: "open"; path: string } | { kind: "reveal"; folder: string };

/**
 * How an artifact is opened: shown in the app when it can be previewed (and
 * its text could be read), otherwise handed to the system — a program or
 * launcher only by showing its folder, never by running it.
 */
export function artifactOpening(path: string, previewable: boolean): ArtifactOpening {
  if (previewable) return { kind: "preview" };
  return isLauncher(path) ? { kind: "reveal", folder: parentFolder(path) } : { kind: "open", path };
}

/** What the system gets for an artifact whose preview could not be read. */
export function fallbackOpening(path: string): ArtifactOpening {
  return artifactOpening(path, false);
}

// ---- revision ----

/** The prompt of a new run that revises the last result; fixed Japanese whatever the page language. */
export function revisionPrompt(summary: string | undefined, artifacts: readonly string[] | undefined, request: string): string {
  const list = artifacts ?? [];
  return [
    "# 前回の結果",
    (summary ?? "").trim() ? (summary as string) : "要約なし",
    "",
    "# 成果物",
    list.length ? list.map((path) => `- ${path}`).join("\n") : "なし",
    "",
    "# ユーザーの追加修正指示",
    request,
    "",
    "前回の成果物を確認し、必要な修正を行ってください。完了後は変更点と成果物パスを短くまとめてください。",
  ].join("\n");
}

// ---- discussion ----

/** The user's line shown for a message with attachments. */
export function discussionDisplayText(text: string, filenames: readonly string[]): string {
  const parts = [text.trim(), filenames.map((name) => `📎 ${name}`).join("\n")].filter((part) => part !== "");
  return parts.join("\n\n");
}

/** Splits attachment drafts into the files and images a discussion message carries. */
export function splitAttachments<T extends { mimeType: string; dataUrl: string; filename: string; size: number }>(
  drafts: readonly T[],
): {
  files: Array<{ dataUrl: string; mimeType: string; filename: string; size: number }>;
  images: Array<{ dataUrl: string; mimeType: string; filename: string }>;
} {
  const files = drafts
    .filter((d) => !d.mimeType.startsWith("image/"))
    .map(({ dataUrl, mimeType, filename, size }) => ({ dataUrl, mimeType, filename, size }));
  const images = drafts
    .filter((d) => d.mimeType.startsWith("image/"))
    .map(({ dataUrl, mimeType, filename }) => ({ dataUrl, mimeType, filename }));
  return { files, images };
}

/** The subject of a task, as the board shows it (empty means "General"). */
export function taskSubject(task: Pick<AgentTask, "project" | "source">): string {
  return (task.source?.skill ?? "").trim() || (task.project ?? "").trim();
}
