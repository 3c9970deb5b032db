// The Projects tab's list: the connected projects in the user's order, and
// reordering them (shown at once, sent to the gateway, reloaded when refused).
import { createRoot, createSignal } from "solid-js";
import { listProjects, reorderProjects } from "../../core/api/projects";
import type { ProjectSummary } from "../../core/api/types";
import { moveItem } from "./rules";

const list = createRoot(() => {
  const [projects, setProjects] = createSignal<ProjectSummary[]>([]);
  const [loaded, setLoaded] = createSignal(false);
  return { projects, setProjects, loaded, setLoaded };
});

export const projects = list.projects;
export const projectsLoaded = list.loaded;

// Each load takes a number; an answer older than the newest one asked is dropped.
let loads = 0;

/** Reloads the list; a failure keeps the last one. */
export async function reloadProjects(): Promise<void> {
  const ticket = ++loads;
  try {
    const fresh = await listProjects();
    if (ticket === loads) list.setProjects(fresh);
  } catch {
    // the shown list stays
  } finally {
    if (ticket === loads) list.setLoaded(true);
  }
}

/** Id of the first project of the list, after loading it when it was never loaded. */
export async function firstProject(): Promise<string | null> {
  if (!list.loaded()) await reloadProjects();
  return list.projects()[0]?.connection_id ?? null;
}

/**
 * Moves a project to another place: the new order shows at once and is sent
 * as the full list of ids; when the gateway refuses it the list is reloaded.
 * Returns whether anything moved.
 */
export async function moveProject(from: number, to: number): Promise<boolean> {
  const next = moveItem(list.projects(), from, to);
  if (!next) return false;
  loads++; // a reload answer that was on its way would bring the old order back
  list.setProjects(next);
  try {
    await reorderProjects(next.map((p) => p.connection_id));
  } catch {
    await reloadProjects();
  }
  return true;
}
