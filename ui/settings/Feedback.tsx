import type { SaveStatus } from "../core/render/saveStatus";

/** A section's save feedback line. */
export function Feedback(props: { status: SaveStatus }) {
  return (
    <p class={`settings-feedback settings-${props.status.status()}`} role={props.status.status() === "error" ? "alert" : "status"}>
      {props.status.feedback()}
    </p>
  );
}
