import { cleanup, fireEvent, render, screen, waitFor } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { XtermViewOptions } from "./xtermView";

// The xterm.js side is replaced by a recorder: the test types through `onInput`.
const mounted: { jobId: string; options: XtermViewOptions; unmounted: boolean }[] = [];
vi.mock("./xtermView", () => ({
  mountXterm: (_el: HTMLElement, options: XtermViewOptions) => {
    const entry = { jobId: options.jobId, options, unmounted: false };
    mounted.push(entry);
    return () => {
      entry.unmounted = true;
    };
  },
}));

const sent: { jobId: string; data: string }[] = [];
let failNext = 0;
vi.mock("./api", () => ({
  sendTerminalInput: async (jobId: string, data: string) => {
    if (failNext > 0) {
      failNext--;
      throw new Error("HTTP 502");
    }
    sent.push({ jobId, data });
    return {};
  },
}));

const { RunnerTerminal } = await import("./RunnerTerminal");

afterEach(() => {
  cleanup();
  mounted.length = 0;
  sent.length = 0;
  failNext = 0;
});

describe("the runner terminal view", () => {
  it("shows a failed input send with the held text, and sends it again in order on retry", async () => {
    render(() => <RunnerTerminal jobId="j1" />);
    await waitFor(() => expect(mounted).toHaveLength(1));
    failNext = 1;
    mounted[0].options.onInput("ls");
    mounted[0].options.onInput("\r");
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toContain("Typed input was not sent");
    expect(alert.textContent).toContain("HTTP 502");
    expect(sent).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: "Send again" }));
    await waitFor(() => expect(sent.map((s) => s.data)).toEqual(["ls", "\r"]));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("a new job id gets a new terminal; the old one is taken down and its input stops", async () => {
    const [job, setJob] = createSignal("j1");
    const { unmount } = render(() => <RunnerTerminal jobId={job()} class="pm-terminal-col" interactive={false} />);
    await waitFor(() => expect(mounted).toHaveLength(1));
    expect(mounted[0].options.interactive).toBe(false);
    expect(document.querySelector(".pm-terminal.pm-terminal-col")).not.toBeNull();
    const oldInput = mounted[0].options.onInput;
    setJob("j2");
    await waitFor(() => expect(mounted).toHaveLength(2));
    expect(mounted[0].unmounted).toBe(true);
    oldInput("late");
    mounted[1].options.onInput("new");
    await waitFor(() => expect(sent).toEqual([{ jobId: "j2", data: "new" }]));
    unmount();
    expect(mounted[1].unmounted).toBe(true);
  });

  it("reports the end of the session to its caller and writes the ended text of the page's language", async () => {
    const onExit = vi.fn();
    render(() => <RunnerTerminal jobId="j1" onExit={onExit} />);
    await waitFor(() => expect(mounted).toHaveLength(1));
    expect(mounted[0].options.endedText).toBe("session ended");
    mounted[0].options.onExit(3);
    expect(onExit).toHaveBeenCalledWith(3);
  });
});
