// Projects.
import { api, getJson, list, needsOrError, never, postJson, record } from "./http";
import type { ProjectDetail, ProjectSummary } from "./types";

export async function listProjects(): Promise<ProjectSummary[]> {
  return list<ProjectSummary>((await getJson(api`/api/projects`)).projects);
}

export async function reorderProjects(order: string[]): Promise<ProjectSummary[]> {
  return list<ProjectSummary>((await postJson(api`/api/projects/reorder`, { order })).projects);
}

export function fetchProject(projectId: string): Promise<ProjectDetail | null> {
  return never(null, async () => record<ProjectDetail>((await getJson(api`/api/projects/${projectId}`)).project));
}

export async function refreshProjectSummary(projectId: string): Promise<ProjectDetail> {
  const body = await postJson(api`/api/projects/${projectId}/summary`, {});
  return needsOrError(body, ["project"], "summary failed").project as ProjectDetail;
}
