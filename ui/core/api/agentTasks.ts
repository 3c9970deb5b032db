// Agent tasks, mentions and runner jobs.
import { api, count, deleteJson, flag, getJson, getS, list, needs, needsOrError, never, postJson, record, text, type Json } from "./http";
import type { AgentTask, DiscussionMessage, Mention, RunnerJob, UploadFile } from "./types";

export async function listAgentTasks(): Promise<AgentTask[]> {
  return list<AgentTask>((await getJson(api`/api/agent-tasks`)).tasks);
}

export type AgentTaskActionName = "approve" | "reject" | "hold" | "cancel" | "accept" | "finish-turn" | "update";

/** Shown when a gateway older than this interface does not know "finish-turn". */
export const FINISH_TURN_UNKNOWN_TEXT =
  "結果確認アクションがまだ読み込まれていません。Korvelを再起動してからもう一度押してください。";

/**
 * Sends a task action: `note` for approve/reject/hold/cancel (left out when
 * not given), nothing for accept/finish-turn, the changed members for update.
 */
export async function agentTaskAction(taskId: string, action: AgentTaskActionName, payload: Json = {}): Promise<AgentTask> {
  try {
    const body = await postJson(api`/api/agent-tasks/${taskId}/${action}`, payload);
    return needs(body, ["task"], "action failed").task as AgentTask;
  } catch (failure) {
    if (action === "finish-turn" && failure instanceof Error && /unknown action/i.test(failure.message)) {
      throw new Error(FINISH_TURN_UNKNOWN_TEXT);
    }
    throw failure;
  }
}

export interface AutoBranchCheckout {
  task: AgentTask;
  branch: string;
  project_path: string;
  previous_branch: string;
}

export async function checkoutAutoBranch(taskId: string): Promise<AutoBranchCheckout> {
  const body = needsOrError(
    await postJson(api`/api/agent-tasks/${taskId}/checkout-auto-branch`, {}),
    ["task", "branch", "project_path"],
    "checkout failed",
  );
  return {
    task: body.task as AgentTask,
    branch: text(body.branch),
    project_path: text(body.project_path),
    previous_branch: text(body.previous_branch),
  };
}

/** Switches the project folder back to the branch it was on before the check-in. */
export async function returnFromAutoBranch(taskId: string): Promise<{ task: AgentTask; branch: string }> {
  const body = needsOrError(
    await postJson(api`/api/agent-tasks/${taskId}/return-from-auto-branch`, {}),
    ["task", "branch"],
    "switching back failed",
  );
  return { task: body.task as AgentTask, branch: text(body.branch) };
}

/** Starts a run with the caller's run options; returns the new job. */
export async function runAgentTask(taskId: string, options: Json): Promise<RunnerJob> {
  return needs(await postJson(api`/api/agent-tasks/${taskId}/run`, options), ["job"], "run failed").job as RunnerJob;
}

export function deleteAgentTask(taskId: string): Promise<boolean> {
  return deleteJson(api`/api/agent-tasks/${taskId}`);
}

export async function fetchDiscussion(taskId: string): Promise<DiscussionMessage[]> {
  return list<DiscussionMessage>((await getJson(api`/api/agent-tasks/${taskId}/discussion`)).messages);
}

export interface DiscussionAttachments {
  files?: UploadFile[];
  images?: UploadFile[];
}

export async function discussAgentTask(
  taskId: string,
  message: string,
  attachments: DiscussionAttachments = {},
): Promise<{ reply: string; task: AgentTask; messages: DiscussionMessage[] }> {
  const payload: Json = { message };
  if (attachments.files?.length) payload.files = attachments.files;
  if (attachments.images?.length) payload.images = attachments.images;
  const body = needsOrError(await postJson(api`/api/agent-tasks/${taskId}/discuss`, payload), ["task"], "discuss failed");
  return { reply: text(body.reply), task: body.task as AgentTask, messages: list<DiscussionMessage>(body.messages) };
}

export async function continueAgentSession(taskId: string, message: string): Promise<{ continued: boolean }> {
  const body = await postJson(api`/api/agent-tasks/${taskId}/continue-session`, { message });
  return { continued: flag(body.continued) };
}

export async function listMentions(): Promise<Mention[]> {
  return list<Mention>((await getJson(api`/api/mentions`)).items);
}

export function countMentions(): Promise<number> {
  return never(0, async () => count((await getS(api`/api/mentions/count`)).count));
}

export async function fetchRunnerJob(jobId: string): Promise<RunnerJob | null> {
  return record<RunnerJob>((await getJson(api`/api/runner-jobs/${jobId}`)).job);
}

export function cancelRunnerJob(jobId: string): Promise<Json> {
  return postJson(api`/api/runner-jobs/${jobId}/cancel`, {});
}

export async function fetchRunnerTerminal(jobId: string): Promise<{ alive: boolean; buffer: string }> {
  const body = await getJson(api`/api/runner-jobs/${jobId}/terminal`);
  return { alive: flag(body.alive), buffer: text(body.buffer) };
}

export function sendTerminalInput(jobId: string, data: string): Promise<Json> {
  return postJson(api`/api/runner-jobs/${jobId}/terminal-input`, { data });
}

export function resizeTerminal(jobId: string, cols: number, rows: number): Promise<Json> {
  return postJson(api`/api/runner-jobs/${jobId}/terminal-resize`, { cols, rows });
}
