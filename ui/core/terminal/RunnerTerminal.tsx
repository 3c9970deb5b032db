// A runner job's live terminal: the job's output (snapshot, then live), typed
// input sent to the job in order, and the job's terminal kept at the visible size.
import "./terminal.css";
import { Show, createEffect, createSignal, on, onCleanup } from "solid-js";
import { t } from "../i18n";
import { agentStore } from "../stores/agentStore";
import { sendTerminalInput } from "./api";
import { createInputQueue, type InputQueue } from "./inputQueue";
import type { TerminalFeedEvent } from "./terminalFeed";
import { Button } from "../kit/button";

export interface RunnerTerminalProps {
  /** The runner job whose terminal is shown. */
  jobId: string;
  /** Whether typed keys go to the job (false shows output only). */
  interactive?: boolean;
  /** Called once when the job's terminal process exits. */
  onExit?: (exitCode: number | null) => void;
  class?: string;
}

export function RunnerTerminal(props: RunnerTerminalProps) {
  let screen: HTMLDivElement | undefined;
  const [queue, setQueue] = createSignal<InputQueue | null>(null);

  // One terminal per job id: a new job gets a new terminal and a new input queue.
  createEffect(
    on(
      () => props.jobId,
      (jobId) => {
        const input = createInputQueue((data) => sendTerminalInput(jobId, data));
        setQueue(input);
        let unmount: (() => void) | null = null;
        let gone = false;
        import("./xtermView")
          .then(({ mountXterm }) => {
            if (gone || !screen) return;
            screen.replaceChildren();
            unmount = mountXterm(screen, {
              jobId,
              interactive: props.interactive !== false,
              endedText: t("terminal.session_ended"),
              subscribe: (listener) => agentStore.onTerminalEvent(listener as (event: TerminalFeedEvent) => void),
              onInput: (data) => input.push(data),
              onExit: (code) => props.onExit?.(code),
            });
          })
          .catch(() => {
            // The terminal module could not load (offline after an update): say so in place.
            if (!gone && screen) screen.textContent = t("terminal.unavailable");
          });
        onCleanup(() => {
          gone = true;
          input.dispose();
          unmount?.();
        });
      },
    ),
  );
  const failure = () => queue()?.failure() ?? "";

  return (
    <div class={`pm-terminal${props.class ? ` ${props.class}` : ""}`} data-job={props.jobId}>
      <div ref={screen} class="pm-terminal-screen" role="region" aria-label={t("terminal.label")} />
      <Show when={failure()}>
        <div class="pm-terminal-notice" role="alert">
          <span>
            {t("terminal.input_failed")} ({failure()})
          </span>
          <Button onClick={() => queue()?.retry()}>
            {t("terminal.retry")}
          </Button>
          <Button onClick={() => queue()?.discard()}>
            {t("terminal.discard")}
          </Button>
        </div>
      </Show>
    </div>
  );
}
