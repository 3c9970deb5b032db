import { describe, expect, it } from "vitest";
import type { Connection } from "../../core/api/types";
import {
  actionsFor,
  artifactDisplayName,
  artifactOpening,
  discussionDisplayText,
  linkedProject,
  parseDescription,
  revisionPrompt,
  splitAttachments,
} from "./rules";
import { chooseModel, initialChoice, settleChoice } from "./runnerChoices";

describe("parseDescription", () => {
  it("orders rows by label rank, keeps text order within a rank and joins continuation lines", () => {
    const rows = parseDescription(
      [
        "背景: 古いビルドが遅い",
        "  毎回 3 分かかる  ",
        "",
        "完了条件：テストが通る",
        "やりたいこと: キャッシュを入れる",
        "やること: CI を直す",
        "理由:",
        "速さ",
      ].join("\n"),
    );
    expect(rows).toEqual([
      { label: "やりたいこと", key: "pm.desc.what", body: "キャッシュを入れる" },
      { label: "やること", key: "pm.desc.what", body: "CI を直す" },
      { label: "背景", key: "pm.desc.background", body: "古いビルドが遅い\n毎回 3 分かかる" },
      { label: "理由", key: "pm.desc.why", body: "速さ" },
      { label: "完了条件", key: "pm.desc.done", body: "テストが通る" },
    ]);
  });

  it.each([
    ["only background rows", "背景: a\n背景: b"],
    ["a plain line before the first label", "はじめに\nやること: x"],
    ["no label at all", "just some text"],
    ["blank", "  \n "],
    ["a label without a colon", "やること x"],
  ])("is shown as plain text for %s", (_name, text) => {
    expect(parseDescription(text)).toBeNull();
  });

  it("does not mistake a longer label for a shorter one", () => {
    expect(parseDescription("やりたいこと: a")?.[0]?.label).toBe("やりたいこと");
  });
});

describe("linkedProject", () => {
  const project = (id: string, label: string, path: string): Connection =>
    ({ id, label, provider: "local_project", status: "connected", has_secret: false, meta: { path } }) as Connection;
  const projects = [
    project("c1", "Korvel App", "/Users/me/src/korvel-app"),
    project("c2", "korvel_app", "/Users/me/src/other"),
    project("c3", "Notes", "/Users/me/src/My-Site/"),
  ];
  const task = (projectName: string, connectionId?: string) => ({
    project: projectName,
    source: connectionId ? { project_connection_id: connectionId } : {},
  });

  it.each([
    ["the recorded connection wins over the name", task("Notes", "c2"), "c2"],
    ["an unknown recorded connection falls back to the name", task("notes", "gone"), "c3"],
    ["exact label, case and outer spaces ignored", task("  korvel app "), "c1"],
    ["exact label before a looser one", task("korvel_app"), "c2"],
    ["loose label: spaces, - and _ removed", task("Korvel-App"), "c1"],
    ["folder name when no label matches", task("my site"), "c3"],
    ["nothing for an empty name", task(" _- "), null],
    ["nothing for an unknown name", task("elsewhere"), null],
  ])("%s", (_name, t, expected) => {
    expect(linkedProject(t, projects)?.id ?? null).toBe(expected);
  });
});

describe("actionsFor", () => {
  const withBranch = { auto_run: { branch: "korvel/abc" } };
  const checkedIn = { auto_run: { branch: "korvel/abc", checked_out_at: "2026-12-13T10:00:00Z", previous_branch: "main" } };
  it.each([
    ["draft", "improvement", {}, ["run", "hold", "dismiss"]],
    ["approval_required", "question", {}, ["questionHint", "dismiss"]],
    ["queued", "question", {}, ["questionHint", "dismiss"]],
    ["blocked", "implementation", {}, ["run", "dismiss"]],
    ["running", "implementation", {}, ["runningText", "finishTurn", "stop"]],
    ["review_required", "implementation", {}, ["requestChanges", "accept", "reject"]],
    ["review_required", "implementation", withBranch, ["checkout", "requestChanges", "accept", "reject"]],
    ["completed", "implementation", {}, []],
    ["completed", "implementation", withBranch, ["checkout"]],
    ["review_required", "implementation", checkedIn, ["checkout", "returnBranch", "requestChanges", "accept", "reject"]],
    ["completed", "implementation", checkedIn, ["checkout", "returnBranch"]],
    ["rejected", "question", {}, ["delete"]],
    ["cancelled", "other", {}, ["delete"]],
    ["mystery", "other", {}, []],
  ])("%s (%s)", (status, type, source, expected) => {
    expect(actionsFor({ status, type, source })).toEqual(expected);
  });
});

describe("artifacts", () => {
  it.each([
    ["/w/tree/docs/report.md", "/w/tree/", "docs/report.md"],
    ["/w/tree", "/w/tree", "Worktree"],
    ["/w/tree/", "/w/tree", "Worktree"],
    ["C:\\w\\tree\\out.txt", "C:\\w\\tree\\", "out.txt"],
    ["/w/treehouse/a.md", "/w/tree", "treehouse/a.md"],
    ["/a/b/c/report.md", undefined, "c/report.md"],
    ["report.md", "", "report.md"],
    ["/", undefined, "/"],
  ])("%s inside %s is named %s", (path, worktree, expected) => {
    expect(artifactDisplayName(path, worktree, "Worktree")).toBe(expected);
  });

  it.each([
    ["/p/notes.md", true, { kind: "preview" }],
    ["/p/shot.PNG", false, { kind: "open", path: "/p/shot.PNG" }],
    ["/p/build.pdf", false, { kind: "open", path: "/p/build.pdf" }],
    ["/p/run.command", false, { kind: "reveal", folder: "/p" }],
    ["/p/Tool.app/", false, { kind: "reveal", folder: "/p" }],
    ["/p/setup.EXE", false, { kind: "reveal", folder: "/p" }],
    ["/p/start.desktop", false, { kind: "reveal", folder: "/p" }],
    ["/p/deploy.sh", false, { kind: "reveal", folder: "/p" }],
    ["/p/bin/server", false, { kind: "reveal", folder: "/p/bin" }],
    ["/launch.bat", false, { kind: "reveal", folder: "/" }],
    ["/p/.env", false, { kind: "reveal", folder: "/p" }],
  ])("%s (previewable %s) is opened as %o", (path, previewable, expected) => {
    expect(artifactOpening(path, previewable)).toEqual(expected);
  });
});

describe("revisionPrompt", () => {
  it("lists the last result, the artifacts and the request in fixed Japanese", () => {
    expect(revisionPrompt("Added a cache.", ["/p/a.md", "/p/b.ts"], "Make it faster")).toBe(
      "# 前回の結果\nAdded a cache.\n\n# 成果物\n- /p/a.md\n- /p/b.ts\n\n# ユーザーの追加修正指示\nMake it faster\n\n" +
        "前回の成果物を確認し、必要な修正を行ってください。完了後は変更点と成果物パスを短くまとめてください。",
    );
  });

  it("says so when there is no summary and no artifact", () => {
    const lines = revisionPrompt("  ", [], "x").split("\n");
    expect(lines[1]).toBe("要約なし");
    expect(lines[4]).toBe("なし");
  });
});

describe("discussion messages", () => {
  it("shows attachments under the text and leaves blank parts out", () => {
    expect(discussionDisplayText("  see these ", ["a.png", "b.pdf"])).toBe("see these\n\n📎 a.png\n📎 b.pdf");
    expect(discussionDisplayText("   ", ["a.png"])).toBe("📎 a.png");
    expect(discussionDisplayText("hi", [])).toBe("hi");
  });

  it("sends images without their size and other files with it", () => {
    const drafts = [
      { id: "1", filename: "a.png", mimeType: "image/png", dataUrl: "data:a", size: 3 },
      { id: "2", filename: "b.pdf", mimeType: "application/pdf", dataUrl: "data:b", size: 5 },
    ];
    expect(splitAttachments(drafts)).toEqual({
      files: [{ dataUrl: "data:b", mimeType: "application/pdf", filename: "b.pdf", size: 5 }],
      images: [{ dataUrl: "data:a", mimeType: "image/png", filename: "a.png" }],
    });
  });
});

describe("runner choices", () => {
  const only = (...names: string[]) => (p: string) => names.includes(p);

  it("falls back to the first available agent with its defaults", () => {
    const start = initialChoice({ default_provider: "claude-code" }, { provider: "codex", model: "gpt-5.5", effort: "high" });
    expect(start).toEqual({ provider: "codex", model: "gpt-5.5", effort: "high" });
    expect(settleChoice(start, only("claude-code"))).toEqual({ provider: "claude-code", model: "", effort: "" });
  });

  it("ignores task defaults that do not name a coding agent", () => {
    expect(initialChoice({ default_provider: "codex", default_model: "gpt-5.4" }, { provider: "openai", model: "x" })).toEqual({
      provider: "codex",
      model: "gpt-5.4",
      effort: "",
    });
  });

  it.each([
    ["claude-code", "xhigh", "sonnet", ""],
    ["claude-code", "high", "sonnet", "high"],
    ["claude-code", "max", "fable", ""],
    ["codex", "max", "gpt-5.6-luna", "max"],
    ["codex", "max", "gpt-5.5", ""],
  ])("%s: effort %s after choosing %s becomes %o", (provider, effort, model, expected) => {
    expect(chooseModel({ provider, model: "", effort }, model).effort).toBe(expected);
  });

  it("keeps the choice when no agent is available at all", () => {
    const choice = { provider: "codex", model: "gpt-5.5", effort: "low" };
    expect(settleChoice(choice, only())).toEqual(choice);
  });
});
