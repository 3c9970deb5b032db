// Shared steps of the agent-work journeys: temporary git repositories as
// local projects, and proposals asked for, approved and run on the stand-in.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { waitFor } from "./fixture.mjs";

const T = 10_000;

export function git(dir, ...args) {
  return execFileSync("git", ["-c", "user.name=Journey", "-c", "user.email=journey@example.invalid", "-C", dir, ...args], {
    encoding: "utf8",
  });
}

/** A fresh repository with one commit per subject; `cleanups` gets what removes it. */
export async function makeRepo(name, cleanups, subjects = [`Start ${name}`]) {
  const dir = await mkdtemp(join(tmpdir(), `korvel-${name}-`));
  cleanups.push(() => rm(dir, { recursive: true, force: true }));
  git(dir, "init", "-q", "-b", "main");
  for (const [i, subject] of subjects.entries()) {
    await writeFile(join(dir, "NOTES.md"), `${name} ${i}\n`);
    git(dir, "add", "NOTES.md");
    git(dir, "commit", "-q", "-m", subject);
  }
  return dir;
}

/** Connects a folder as a local project; returns the connection id. */
export async function connectProject(gateway, path) {
  const answer = await gateway.api("/api/connections/local-project", { method: "POST", body: { path } });
  const id = answer?.connection?.id ?? answer?.id;
  assert.ok(id, `no connection id in ${JSON.stringify(answer)}`);
  return id;
}

/** Asks for proposals on a project and waits for the batch; returns its tasks. */
export async function generateProposals(gateway, connectionId, context) {
  const before = (await gateway.api("/api/morning/latest")).briefing?.generated_at ?? "";
  await gateway.api("/api/morning/generate", { method: "POST", body: { context, project_connection_id: connectionId } });
  const briefing = await waitFor(async () => {
    const latest = (await gateway.api("/api/morning/latest")).briefing;
    return latest && latest.generated_at !== before ? latest : null;
  }, "the new proposals", T);
  const all = (await gateway.api("/api/agent-tasks")).tasks ?? [];
  return briefing.task_ids.map((id) => all.find((t) => t.id === id)).filter(Boolean);
}

/** Proposals for a new connected project, approved and run with `prompt` (markers choose the agent's path). */
export async function startRuns(gateway, cleanups, { name, count, prompt, context }) {
  const connectionId = await connectProject(gateway, await makeRepo(name, cleanups));
  const picked = (await generateProposals(gateway, connectionId, context)).filter((t) => t.type !== "question");
  assert.ok(picked.length >= count, `${count} runnable proposals (got ${picked.length})`);
  const runs = [];
  for (const task of picked.slice(0, count)) {
    await gateway.api(`/api/agent-tasks/${task.id}/approve`, { method: "POST", body: {} });
    const started = await gateway.api(`/api/agent-tasks/${task.id}/run`, { method: "POST", body: { connection_id: connectionId, prompt } });
    runs.push({ task, jobId: started.job.id });
  }
  return runs;
}
