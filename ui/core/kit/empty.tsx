import { Show, type JSX } from "solid-js";
import "./parts.css";

export type EmptyProps = {
  /** What is missing, in one line. */
  children: JSX.Element;
  /** What to do about it. */
  hint?: JSX.Element;
  /** A control that fills the empty place (for instance "New"). */
  action?: JSX.Element;
  class?: string;
};

/** The quiet text a list or a pane shows while it has nothing. */
export function Empty(props: EmptyProps) {
  return (
    <div class={props.class ? `kit-empty ${props.class}` : "kit-empty"}>
      <p class="kit-empty-text">{props.children}</p>
      <Show when={props.hint}>
        <p class="kit-empty-hint">{props.hint}</p>
      </Show>
      {props.action}
    </div>
  );
}
