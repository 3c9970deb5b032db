// The settings section index: every section in display order, and the ones
// this version of the interface can show. A section not shown yet is left out
// of the index, so the user is never sent to an empty page.

export const SECTION_ORDER = [
  "memory",
  "grow",
  "skills",
  "models",
  "env",
  "projects",
  "channels",
  "externalServices",
  "remote",
  "appearance",
  "shortcuts",
  "backup",
  "info",
] as const;

export type SectionKey = (typeof SECTION_ORDER)[number];

export const SECTION_TITLE_KEYS: Record<SectionKey, string> = {
  memory: "settings.group_memory",
  grow: "grow.section.title",
  skills: "settings.skills",
  models: "settings.models",
  env: "settings.env_keys",
  projects: "settings.projects",
  channels: "settings.channels",
  externalServices: "settings.external_services",
  remote: "settings.remote",
  appearance: "settings.appearance",
  shortcuts: "settings.shortcuts",
  backup: "settings.backup",
  info: "settings.app_info",
};

/** The sections in index order that have a view among `available`. */
export function indexSections(available: ReadonlySet<string>): SectionKey[] {
  return SECTION_ORDER.filter((key) => available.has(key));
}

/** The section to show for a requested key: itself when shown, else the first shown one (null when none). */
export function shownSection(requested: string, available: ReadonlySet<string>): SectionKey | null {
  const sections = indexSections(available);
  return sections.find((key) => key === requested) ?? sections[0] ?? null;
}
