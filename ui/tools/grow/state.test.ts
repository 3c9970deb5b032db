import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const api = vi.hoisted(() => ({
  applyGrowImport: vi.fn(),
  fetchGrowImportJob: vi.fn(),
  importGrowText: vi.fn(),
  listGrowImportJobs: vi.fn(),
  listGrowThemes: vi.fn(),
  uploadGrowImport: vi.fn(),
}));
vi.mock("../../core/api/grow", () => api);

const job = (status: string, extra: Record<string, unknown> = {}) => ({
  id: "j1",
  status,
  total_chunks: 2,
  done_chunks: 2,
  candidates: [{ id: "c1", theme: "work", text: "I build bridges.", default_selected: true }],
  ...extra,
});

// One store per page: each case starts from a reset one.
async function store() {
  const s = await import("./state");
  s.resetImport();
  return s;
}

beforeEach(() => {
  vi.useFakeTimers();
  for (const fn of Object.values(api)) fn.mockReset();
  api.listGrowThemes.mockResolvedValue([]);
});
afterEach(() => vi.useRealTimers());

describe("grow store", () => {
  it("keeps a review reached through live events before the upload answered", async () => {
    const s = await store();
    let answer!: (id: string) => void;
    api.importGrowText.mockReturnValue(new Promise<string>((resolve) => (answer = resolve)));
    api.fetchGrowImportJob.mockResolvedValue(job("ready"));
    const started = s.startImportText("I build bridges.");
    s.handleImportEvent({ job_id: "j1", status: "ready", total_chunks: 2, done_chunks: 2 });
    await vi.waitFor(() => expect(s.importJob().status).toBe("review"));
    answer("j1");
    await started;
    expect(s.importJob()).toMatchObject({ jobId: "j1", status: "review" });
  });

  it("polls every 5 s while analysing and stops once in review", async () => {
    const s = await store();
    api.importGrowText.mockResolvedValue("j1");
    api.fetchGrowImportJob.mockResolvedValueOnce(job("extracting", { done_chunks: 1 })).mockResolvedValue(job("ready"));
    await s.startImportText("text");
    await vi.advanceTimersByTimeAsync(5_000);
    expect(s.importJob()).toMatchObject({ status: "analyzing", doneChunks: 1 });
    await vi.advanceTimersByTimeAsync(5_000);
    expect(s.importJob().status).toBe("review");
    const calls = api.fetchGrowImportJob.mock.calls.length;
    await vi.advanceTimersByTimeAsync(20_000);
    expect(api.fetchGrowImportJob.mock.calls.length).toBe(calls);
  });

  it("applies only the given ids and an applied event does not reopen the review", async () => {
    const s = await store();
    api.importGrowText.mockResolvedValue("j1");
    api.fetchGrowImportJob.mockResolvedValue(job("ready"));
    await s.startImportText("text");
    s.handleImportEvent({ job_id: "j1", status: "ready" });
    await vi.waitFor(() => expect(s.importJob().status).toBe("review"));
    api.applyGrowImport.mockImplementation(async () => {
      s.handleImportEvent({ job_id: "j1", status: "applied" });
      return 1;
    });
    await s.applyImport(["c1"]);
    expect(api.applyGrowImport).toHaveBeenCalledWith("j1", ["c1"]);
    s.handleImportEvent({ job_id: "j1", status: "applied" });
    expect(s.importJob().status).toBe("done");
    expect(api.listGrowThemes).toHaveBeenCalled();
  });

  it("an upload failure shows its text and reset returns to idle", async () => {
    const s = await store();
    api.uploadGrowImport.mockRejectedValue(new Error("the file is larger than 8 MB"));
    await s.startImportFile(new File(["x"], "big.txt"));
    expect(s.importJob()).toMatchObject({ jobId: null, status: "error", error: "the file is larger than 8 MB" });
    s.resetImport();
    expect(s.importJob().status).toBe("idle");
  });
});
