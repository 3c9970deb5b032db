// A runner job's live terminal. Placeholder until the terminal lands: it keeps
// the component's shape so views can embed it.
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
  return <div class={props.class} data-job={props.jobId} />;
}
