// How the proposal columns apply live frames, as a list of effects the view
// carries out: marking a job's terminal alive or not, relaying terminal
// events, refreshing the task list and discussions.
import type { Frame, TerminalDataFrame, TerminalExitFrame } from "../core/live/frames";
import { terminalDataEvent, terminalExitEvent } from "../core/live/mainDispatch";
import type { TerminalFeedEvent } from "../core/terminal/terminalFeed";

export type ProposalEffect =
  | { kind: "alive"; jobId: string; alive: boolean }
  | { kind: "relay"; event: TerminalFeedEvent }
  | { kind: "refreshTasks" }
  | { kind: "refreshDiscussion"; taskId: string };

const str = (value: unknown): string => (typeof value === "string" ? value : "");

function discussions(taskId: string, shownTaskIds: readonly string[]): ProposalEffect[] {
  const ids = taskId ? [taskId] : [...new Set(shownTaskIds.filter((id) => id !== ""))];
  return ids.map((id) => ({ kind: "refreshDiscussion", taskId: id }));
}

/** The effects of one frame, given the ids of the tasks the columns show. */
export function proposalFrameEffects(frame: Frame, shownTaskIds: readonly string[]): ProposalEffect[] {
  switch (frame.type) {
    case "terminal_data": {
      const event = terminalDataEvent(frame as TerminalDataFrame);
      return [
        { kind: "alive", jobId: event.jobId, alive: true },
        { kind: "relay", event },
      ];
    }
    case "terminal_exit": {
      const event = terminalExitEvent(frame as TerminalExitFrame);
      const jobId = event.jobId;
      return [
        { kind: "alive", jobId, alive: false },
        { kind: "relay", event },
        { kind: "refreshTasks" },
        ...discussions(str(frame.task_id), shownTaskIds),
      ];
    }
    case "agent_event": {
      const event = frame.event;
      if (!event || typeof event !== "object") return [];
      const e = event as { type?: unknown; task?: { id?: unknown }; job?: { task_id?: unknown } };
      const type = str(e.type);
      if (!type.startsWith("task") && !type.startsWith("job")) return [];
      const taskId = str(e.task?.id) || str(e.job?.task_id);
      return [{ kind: "refreshTasks" }, ...discussions(taskId, shownTaskIds)];
    }
    default:
      return [];
  }
}
