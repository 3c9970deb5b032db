import { batch, createMemo, createSignal, type Accessor } from "solid-js";
import { createStore, produce } from "solid-js/store";
import type {
  AgentSettings,
  AgentTask,
  Briefing,
  Connection,
  ConnectionProvider,
  DiscussionAttachments,
  DiscussionMessage,
  Mention,
  ModelChoice,
  ProjectDetail,
} from "../api";

// The agent's own work as one reactive store: tasks and their discussions, the
// morning briefing, mentions, connections, project details and the agent
// settings. It only talks to the gateway through the REST operations handed in;
// the live-channel owners call its refresh operations when events arrive.

export type { AgentSettings, AgentTask, Briefing, Connection, ConnectionProvider, DiscussionMessage, Mention, ProjectDetail };

export type TerminalEvent =
  /** `offset`: bytes of the job's output before this chunk, when the gateway numbers it. */
  | { kind: "data"; jobId: string; data: string; offset?: number }
  /** `end`: bytes of the job's output in all, when the gateway says. */
  | { kind: "exit"; jobId: string; exitCode: number | null; end?: number };

export type TerminalListener = (event: TerminalEvent) => void;

/** The REST operations the store calls. */
export interface AgentStoreApi {
  listMentions(): Promise<Mention[]>;
  countMentions(): Promise<number>;
  listAgentTasks(): Promise<AgentTask[]>;
  listConnections(): Promise<{ connections: Connection[]; providers: ConnectionProvider[] }>;
  fetchLatestBriefing(): Promise<Briefing | null>;
  fetchAgentSettings(): Promise<AgentSettings>;
  fetchProject(projectId: string): Promise<ProjectDetail | null>;
  refreshProjectSummary(projectId: string): Promise<ProjectDetail>;
  fetchDiscussion(taskId: string): Promise<DiscussionMessage[]>;
  discussAgentTask(taskId: string, message: string, attachments?: DiscussionAttachments): Promise<{ messages: DiscussionMessage[] }>;
  generateBriefing(context?: string, projectConnectionId?: string, choice?: ModelChoice): Promise<unknown>;
}

export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

export interface AgentStoreDeps {
  api: AgentStoreApi;
  defaultSettings: Readonly<AgentSettings>;
  storage?: KeyValueStore | null;
  t(key: string): string;
  errorText?(failure: unknown): string;
  /** Clock and pause for the briefing generation wait; real time unless given. */
  now?(): number;
  sleep?(ms: number): Promise<void>;
}

export const SEEN_TASKS_KEY = "korvel-seen-agent-tasks";
export const ATTENTION_STATUSES: readonly string[] = ["draft", "approval_required", "review_required"];
export const ATTACHMENT_PLACEHOLDER = "(添付ファイル)";
export const MORNING_POLL_MS = 5000;
export const MORNING_WAIT_MS = 720_000;

/** How a proposal generation ended: a new briefing, a refused request, no confirmation in time, or one already running. */
export type GenerateOutcome = "done" | "failed" | "timeout" | "busy";

export interface DiscussionState {
  messages: DiscussionMessage[];
  pending: boolean;
  loading: boolean;
  loaded: boolean;
  error: string | null;
}

const freshDiscussion = (): DiscussionState => ({ messages: [], pending: false, loading: false, loaded: false, error: null });

const seenKey = (task: { id: string; status: string }) => `${task.id}:${task.status}`;

/** The task id of a seen mark: everything before the last colon. */
const taskIdOfMark = (mark: string) => {
  const at = mark.lastIndexOf(":");
  return at < 0 ? mark : mark.slice(0, at);
};

/** Reads the stored seen list; anything unreadable reads as empty, non-texts are dropped. */
export function readSeenList(storage: KeyValueStore | null | undefined): string[] {
  let raw: string | null = null;
  try {
    raw = storage?.getItem(SEEN_TASKS_KEY) ?? null;
  } catch {
    return [];
  }
  if (!raw) return [];
  try {
    const value: unknown = JSON.parse(raw);
    return Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : [];
  } catch {
    return [];
  }
}

const defaultErrorText = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure));

export function createAgentStore(deps: AgentStoreDeps) {
  const { api, t } = deps;
  const errorText = deps.errorText ?? defaultErrorText;
  const now = deps.now ?? (() => Date.now());
  const sleep = deps.sleep ?? ((ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms)));

  const [mentions, setMentions] = createSignal<Mention[]>([]);
  const [unread, setUnread] = createSignal(0);
  const [tasks, setTasks] = createSignal<AgentTask[]>([]);
  const [connections, setConnections] = createSignal<Connection[]>([]);
  const [providers, setProviders] = createSignal<ConnectionProvider[]>([]);
  const [briefing, setBriefing] = createSignal<Briefing | null>(null);
  const [settings, setSettings] = createSignal<AgentSettings>({ ...deps.defaultSettings });
  const [morningBusy, setMorningBusy] = createSignal(false);
  const [morningError, setMorningError] = createSignal<string | null>(null);
  const [seen, setSeen] = createSignal<string[]>(readSeenList(deps.storage));
  const [discussions, setDiscussions] = createStore<Record<string, DiscussionState>>({});
  const [summaryRunning, setSummaryRunning] = createStore<Record<string, boolean>>({});
  const [projects, setProjects] = createStore<Record<string, ProjectDetail>>({});
  const [projectTabs, setProjectTabs] = createStore<Record<string, string>>({});
  const terminalListeners = new Set<TerminalListener>();

  // ---- seen marks ----

  function writeSeen(list: string[]): void {
    setSeen(list);
    try {
      deps.storage?.setItem(SEEN_TASKS_KEY, JSON.stringify(list));
    } catch {
      // Storage full or unavailable: the marks still hold for this page.
    }
  }

  const seenSet = createMemo(() => new Set(seen()));

  function isUnseen(task: { id: string; status: string }): boolean {
    return ATTENTION_STATUSES.includes(task.status) && !seenSet().has(seenKey(task));
  }

  const unseenCount = createMemo(() => tasks().filter(isUnseen).length);

  function markSeen(task: { id: string; status: string }): void {
    const key = seenKey(task);
    if (!seen().includes(key)) writeSeen([...seen(), key]);
  }

  function markUnseen(task: { id: string; status: string }): void {
    const key = seenKey(task);
    if (seen().includes(key)) writeSeen(seen().filter((mark) => mark !== key));
  }

  // ---- refreshes: each keeps the old state when it fails ----

  // Frames trigger refreshes in bursts, so several requests of one kind may be
  // out at once: an answer is applied only when no newer request's answer has
  // been applied yet, so a slow answer never replaces fresher data.
  function newestWins() {
    let started = 0;
    let applied = 0;
    return {
      start: () => ++started,
      accept(request: number): boolean {
        if (request < applied) return false;
        applied = request;
        return true;
      },
    };
  }
  const mentionsOrder = newestWins();
  const tasksOrder = newestWins();
  const connectionsOrder = newestWins();
  const briefingOrder = newestWins();
  const settingsOrder = newestWins();

  async function refreshMentions(): Promise<void> {
    const request = mentionsOrder.start();
    try {
      const [list, count] = await Promise.all([api.listMentions(), api.countMentions()]);
      if (!mentionsOrder.accept(request)) return;
      batch(() => {
        setMentions(list);
        setUnread(count);
      });
    } catch {
      // keep the last mentions
    }
  }

  async function refreshTasks(): Promise<void> {
    const request = tasksOrder.start();
    let list: AgentTask[];
    try {
      list = await api.listAgentTasks();
    } catch {
      return;
    }
    if (!tasksOrder.accept(request)) return;
    batch(() => {
      setTasks(list);
      const ids = new Set(list.map((task) => task.id));
      const kept = seen().filter((mark) => ids.has(taskIdOfMark(mark)));
      if (kept.length !== seen().length) writeSeen(kept);
    });
  }

  async function refreshConnections(): Promise<void> {
    const request = connectionsOrder.start();
    try {
      const answer = await api.listConnections();
      if (!connectionsOrder.accept(request)) return;
      batch(() => {
        setConnections(answer.connections);
        setProviders(answer.providers);
      });
    } catch {
      // keep the last connections
    }
  }

  // Set while a generation waits: a briefing fetched meanwhile (the live
  // channel's word that one is ready) ends the wait at once.
  let briefingFetched: (() => void) | null = null;

  async function refreshBriefing(): Promise<void> {
    const request = briefingOrder.start();
    try {
      const latest = await api.fetchLatestBriefing();
      if (briefingOrder.accept(request)) {
        setBriefing(() => latest);
        briefingFetched?.();
      }
    } catch {
      // keep the last briefing
    }
  }

  async function refreshSettings(): Promise<void> {
    const request = settingsOrder.start();
    try {
      const next = await api.fetchAgentSettings();
      if (settingsOrder.accept(request)) setSettings(() => next);
    } catch {
      // keep the last settings
    }
  }

  async function refreshAll(): Promise<void> {
    await Promise.all([refreshMentions(), refreshTasks(), refreshConnections(), refreshBriefing()]);
  }

  async function refreshProjectDetail(projectId: string): Promise<ProjectDetail | null> {
    if (!projectId) return null;
    let project: ProjectDetail | null = null;
    try {
      project = await api.fetchProject(projectId);
    } catch {
      return null;
    }
    if (project) setProjects(projectId, () => project as ProjectDetail);
    return project;
  }

  // ---- discussions ----

  // Every load and send of a task's discussion takes a new number; a load only
  // applies its answer when nothing started after it, so a slow answer never
  // overwrites a newer conversation.
  const discussionEpoch = new Map<string, number>();
  const bumpEpoch = (taskId: string) => {
    const next = (discussionEpoch.get(taskId) ?? 0) + 1;
    discussionEpoch.set(taskId, next);
    return next;
  };
  const lastLoad = new Map<string, number>();

  const discussion = (taskId: string): DiscussionState => discussions[taskId] ?? freshDiscussion();

  function patchDiscussion(taskId: string, patch: Partial<DiscussionState>): void {
    if (!discussions[taskId]) setDiscussions(taskId, freshDiscussion());
    setDiscussions(taskId, patch);
  }

  async function loadDiscussion(taskId: string, force = false): Promise<void> {
    const state = discussion(taskId);
    if (!force && (state.loaded || state.loading || state.pending)) return;
    const epoch = bumpEpoch(taskId);
    lastLoad.set(taskId, epoch);
    patchDiscussion(taskId, { loading: true, error: null });
    try {
      const messages = await api.fetchDiscussion(taskId);
      const latestLoad = lastLoad.get(taskId) === epoch;
      const current = discussionEpoch.get(taskId) === epoch;
      if (discussion(taskId).pending || !current) {
        patchDiscussion(taskId, latestLoad ? { loading: false, loaded: true } : { loaded: true });
      } else {
        patchDiscussion(taskId, { messages, loading: false, loaded: true });
      }
    } catch (failure) {
      if (lastLoad.get(taskId) !== epoch) return;
      patchDiscussion(taskId, { loading: false, loaded: false, error: errorText(failure) });
    }
  }

  async function refreshDiscussion(taskId: string): Promise<void> {
    if (!taskId) return;
    const state = discussions[taskId];
    if (!state || !(state.loaded || state.pending)) return;
    await loadDiscussion(taskId, true);
  }

  function setDiscussionMessages(taskId: string, messages: DiscussionMessage[]): void {
    bumpEpoch(taskId);
    patchDiscussion(taskId, { messages, loaded: true, error: null });
  }

  async function sendDiscussion(
    taskId: string,
    text: string,
    options: { attachments?: DiscussionAttachments; displayMessage?: string } = {},
  ): Promise<void> {
    const trimmed = text.trim();
    const files = options.attachments?.files ?? [];
    const images = options.attachments?.images ?? [];
    if ((!trimmed && files.length === 0 && images.length === 0) || discussion(taskId).pending) return;
    bumpEpoch(taskId);
    const before = discussion(taskId).messages;
    const userLine: DiscussionMessage = {
      id: `local-${before.length}`,
      task_id: taskId,
      role: "user",
      content: options.displayMessage || trimmed || text || ATTACHMENT_PLACEHOLDER,
      created_at: "",
    };
    patchDiscussion(taskId, { messages: [...before, userLine], pending: true, loaded: true, error: null });
    try {
      const answer = await api.discussAgentTask(taskId, trimmed || ATTACHMENT_PLACEHOLDER, { files, images });
      bumpEpoch(taskId);
      patchDiscussion(taskId, { messages: answer.messages, pending: false, error: null });
      void refreshTasks();
    } catch (failure) {
      const message = errorText(failure);
      const held = discussion(taskId).messages;
      const errorLine: DiscussionMessage = {
        id: `err-${held.length}`,
        task_id: taskId,
        role: "assistant",
        content: message,
        created_at: "",
      };
      patchDiscussion(taskId, { messages: [...held, errorLine], pending: false, error: message });
    }
  }

  // ---- morning briefing ----

  /**
   * Asks for a new batch of proposals and waits for its briefing. Settles
   * with how it ended, so a form can tell a refused request (its text is
   * worth keeping) from a batch that only took too long to confirm.
   */
  async function generateMorning(context?: string, projectConnectionId?: string, choice: ModelChoice = {}): Promise<GenerateOutcome> {
    if (morningBusy()) return "busy";
    batch(() => {
      setMorningBusy(true);
      setMorningError(null);
    });
    const latestStamp = async (): Promise<{ found: Briefing | null }> => {
      try {
        return { found: await api.fetchLatestBriefing() };
      } catch {
        return { found: null };
      }
    };
    try {
      const before = (await latestStamp()).found?.generated_at ?? null;
      try {
        await api.generateBriefing(context, projectConnectionId, choice);
      } catch (failure) {
        setMorningError(errorText(failure));
        return "failed";
      }
      const deadline = now() + MORNING_WAIT_MS;
      while (now() < deadline) {
        let fetched = false;
        await new Promise<void>((resolve) => {
          briefingFetched = () => {
            fetched = true;
            resolve();
          };
          void sleep(MORNING_POLL_MS).then(() => resolve());
        });
        briefingFetched = null;
        const shown = briefing();
        const latest = fetched && shown && (shown.generated_at ?? null) !== before ? shown : (await latestStamp()).found;
        if (latest && (latest.generated_at ?? null) !== before) {
          // Newer than any refresh still out.
          briefingOrder.accept(briefingOrder.start());
          setBriefing(() => latest);
          void refreshTasks();
          return "done";
        }
      }
      setMorningError(t("agent.generate_timeout"));
      return "timeout";
    } finally {
      setMorningBusy(false);
    }
  }

  // ---- projects ----

  async function regenerateProject(projectId: string): Promise<ProjectDetail | null> {
    if (!projectId || summaryRunning[projectId]) return (projectId && projects[projectId]) || null;
    setSummaryRunning(projectId, true);
    try {
      const project = await api.refreshProjectSummary(projectId);
      setProjects(projectId, () => project);
      return project;
    } catch {
      return null;
    } finally {
      setSummaryRunning(produce((map) => {
        delete map[projectId];
      }));
    }
  }

  function setProjectActiveTab(projectId: string, tab: string): void {
    if (!projectId || !tab || projectTabs[projectId] === tab) return;
    setProjectTabs(projectId, tab);
  }

  // ---- terminal relay ----

  function onTerminalEvent(listener: TerminalListener): () => void {
    terminalListeners.add(listener);
    return () => {
      terminalListeners.delete(listener);
    };
  }

  function emitTerminalEvent(event: TerminalEvent): void {
    for (const listener of [...terminalListeners]) {
      try {
        listener(event);
      } catch {
        // One broken terminal view must not starve the others.
      }
    }
  }

  return {
    mentions,
    unread,
    tasks,
    connections,
    providers,
    briefing,
    settings,
    morningBusy,
    morningError,
    seenList: seen as Accessor<readonly string[]>,
    isUnseen,
    unseenCount,
    markSeen,
    markUnseen,

    discussionMessages: (taskId: string) => discussion(taskId).messages,
    discussionPending: (taskId: string) => discussion(taskId).pending,
    discussionLoading: (taskId: string) => discussion(taskId).loading,
    discussionLoaded: (taskId: string) => discussion(taskId).loaded,
    discussionError: (taskId: string) => discussion(taskId).error,
    loadDiscussion,
    refreshDiscussion,
    setDiscussionMessages,
    sendDiscussion,

    projectSummaryRunning: (projectId: string) => summaryRunning[projectId] === true,
    projectDetail: (projectId: string): ProjectDetail | null => projects[projectId] ?? null,
    projectActiveTab: (projectId: string) => projectTabs[projectId] || "overview",
    setProjectActiveTab,
    regenerateProject,

    refreshMentions,
    refreshTasks,
    refreshConnections,
    refreshBriefing,
    refreshSettings,
    refreshAll,
    refreshProjectDetail,
    generateMorning,

    onTerminalEvent,
    emitTerminalEvent,
  };
}

export type AgentStore = ReturnType<typeof createAgentStore>;
