// Records carried in the gateway's answers. Each names the members the
// interface relies on; the gateway may send more, which pass through untouched.

type Extra = { [member: string]: unknown };

export interface Thread extends Extra {
  id: string;
  title: string;
  created_at: string;
  updated_at: string;
  message_count: number;
  tags: string[];
}

export interface ExternalThread extends Extra {
  channel: string;
  id: string;
  title: string;
  preview: string;
  updated_at: string;
}

export interface SearchHit extends Extra {
  conversation_id: string;
  title: string;
  summary: string;
  snippet: string;
  role: string;
  updated_at: string;
}

/** A line of a thread (or of a thread from another channel). */
export interface Message extends Extra {
  id: string;
  role: string;
  content: string;
}

export interface TodoAttachment extends Extra {
  id: string;
  filename: string;
  path: string;
}

export interface Todo extends Extra {
  id: string;
  text: string;
  status: string;
  due?: string | null;
  recur?: string | null;
  note?: string;
  attachments?: TodoAttachment[];
  project_connection_id?: string | null;
  project_label?: string;
  agent_task_id?: string | null;
}

/** A file sent with a to-do or a discussion message. */
export interface UploadFile {
  dataUrl: string;
  mimeType: string;
  filename: string;
  size: number;
}

export interface Memo extends Extra {
  filename: string;
  title: string;
  preview: string;
  mtime: string;
  pinned: boolean;
  tags: string[];
}

export interface DiaryContent extends Extra {
  emoji?: string;
  title?: string;
  summary?: string;
  points?: string[];
  story?: string;
  insights?: string[];
  highlights?: string[];
  tomorrow?: string[];
}

export interface DiaryEntry extends DiaryContent {
  date: string;
}

export interface DiaryReview extends DiaryContent {
  period: string;
  key: string;
  range?: { start: string; end: string };
}

export interface Skill extends Extra {
  id: string;
  name: string;
  description?: string;
  enabled: boolean;
  builtin?: boolean;
  has_view?: boolean;
  details?: string[];
  runtime?: string;
  invocation?: { command?: string; phrases?: string[] };
  view?: unknown;
}

export interface SkillOutput extends Extra {
  filename: string;
}

export interface SkillRun extends Extra {
  status: string;
  finished_at: string;
  summary?: string;
}

/** A skill's dashboard; its shape belongs to the skill. */
export type SkillView = Extra;

export interface SkillTemplate extends Extra {
  id: string;
  name: string;
  description?: string;
  runtime: string;
  installed: boolean;
  local_modified: boolean;
  update_available: boolean;
  conflict: boolean;
  missing_env: boolean;
}

export interface SkillEnvRequirement extends Extra {
  name: string;
  optional: boolean;
  set: boolean;
  description?: string;
}

/** The answer of a skill invocation. `status` "error" is a failure even with `ok` true. */
export interface SkillResult extends Extra {
  ok?: boolean;
  status?: string;
  error?: string;
  summary?: string;
  data?: Extra;
}

export interface Schedule extends Extra {
  id: string;
  skill: string;
  cron: string;
  enabled: boolean;
  description?: string;
}

export interface AgentTaskSource extends Extra {
  skill?: string;
  project_connection_id?: string;
  todo_id?: string;
  runner_defaults?: { provider?: string; model?: string; effort?: string };
  auto_run?: { branch?: string; checked_out_at?: string; previous_branch?: string; worktree_path?: string };
}

export interface AgentTask extends Extra {
  id: string;
  title: string;
  status: string;
  type: string;
  description: string;
  project: string;
  source: AgentTaskSource;
  runner_job: string | null;
  review_result?: { summary?: string; artifacts?: string[] } | null;
}

export interface DiscussionMessage extends Extra {
  id: string;
  task_id: string;
  role: string;
  content: string;
  created_at: string;
}

export interface Briefing extends Extra {
  id: string;
  summary: string;
  task_ids: string[];
  generated_at: string;
}

export interface RunnerJob extends Extra {
  id?: string;
  task_id: string;
  status: string;
  provider: string;
  model: string;
  project_path: string;
  prompt: string;
  command: string;
  exit_code: number | null;
  created_at: string;
  started_at: string;
  ended_at: string;
}

export interface ProjectSummary extends Extra {
  connection_id: string;
  label: string;
  summary_stale: boolean;
}

export interface ProjectDetail extends Extra {
  label: string;
  path: string;
  updated_at: string;
  summary_stale: boolean;
  capsule: string;
  summary: { overview: string; recent_flow: string[]; recent_conversations?: string[] } | null;
  timeline: Array<{ kind: string; title: string; detail?: string; at: string; ref_type: string; ref_id: string }>;
  todos: Array<{ text: string; status: string }>;
  jobs: RunnerJob[];
  tasks: Array<{ id: string; title: string } & Extra>;
  commits: Array<{ hash: string; subject: string; date: string }>;
  sources: Array<{ kind: string; id: string; title: string }>;
  memory: {
    items: Array<{ content: string; source_type: string; updated_at: string }>;
    topics: Array<{ name: string; summary: string }>;
  };
}

export interface Connection extends Extra {
  id: string;
  provider: string;
  status: string;
  label: string;
  has_secret: boolean;
  meta: Extra & { path?: string };
}

export interface ConnectionProvider extends Extra {
  provider: string;
  label: string;
  description: string;
  help_url?: string;
  auth_kind?: string;
}

export interface Mention extends Extra {
  title?: string;
  summary?: string;
}

export interface AgentSettings extends Extra {
  morning_suggestions_enabled: boolean;
  auto_run_suggestions: boolean;
  auto_verify: boolean;
  auto_accept_on_pass: boolean;
  max_repair_attempts: number;
  morning_research: boolean;
  default_provider: string;
  default_model: string;
  default_effort: string;
  theme_preference: string;
}

export interface GrowTheme extends Extra {
  theme: string;
  label: string;
  content: string;
}

export interface GrowCandidate extends Extra {
  id: string;
  theme: string;
  text: string;
  source_hint?: string;
  default_selected: boolean;
}

export interface GrowImportJob extends Extra {
  id: string;
  status: string;
  total_chunks: number;
  done_chunks: number;
  candidates: GrowCandidate[];
  error?: string;
}

export interface ModelEntry extends Extra {
  id: string;
  type: string;
  provider: string;
  model?: string;
  effort?: string;
  enabled: boolean;
}

export interface ModelProvider extends Extra {
  id: string;
  label: string;
  type: string;
  default_model?: string;
  needs_effort: boolean;
}

export interface ModelRegistry {
  chat: string;
  builder: string;
  available: ModelEntry[];
  providers: ModelProvider[];
}

export interface EnvKey extends Extra {
  name: string;
  masked: string;
}

export interface ChannelSettings extends Extra {
  discord?: { tokenSet: boolean; allowedUserIds: string; listenChannelIds: string };
  telegram?: { tokenSet: boolean; allowedUserIds: string; listenChatIds: string };
}

export interface AppInfo extends Extra {
  version?: string;
  workspace?: string;
  notes_dir?: string;
  skill_outputs_dir?: string;
  chat_model_id?: string;
  locale?: string;
  needs_setup?: boolean;
  needs_onboarding?: boolean;
  update_available?: boolean;
}

export interface AccessInfo extends Extra {
  tunnel?: { status?: string; url?: string; error?: string; setupUrl?: string };
  access_url?: string;
  qr_data_url?: string;
  prevent_sleep?: { enabled?: boolean; supported?: boolean };
}

export type ProfileTarget = "soul" | "user" | "memory" | "decisions";
