import { Show, type JSX } from "solid-js";
import { Dynamic } from "solid-js/web";
import "./parts.css";

export type SectionHeaderProps = {
  title: JSX.Element;
  /** The heading's level in the page's outline. */
  level?: 2 | 3 | 4;
  /** A small caption style (muted capitals) instead of the strong title. */
  caption?: boolean;
  /** A number after the title, such as the entries below it. */
  count?: number;
  /** Controls at the header's end. */
  actions?: JSX.Element;
  id?: string;
  class?: string;
  titleClass?: string;
};

/** The title over a group of entries, with an optional count and controls at its end. */
export function SectionHeader(props: SectionHeaderProps) {
  return (
    <div class={props.class ? `kit-section-head ${props.class}` : "kit-section-head"}>
      <Dynamic
        component={`h${props.level ?? 3}`}
        id={props.id}
        class={["kit-section-title", props.caption ? "kit-section-caption" : "", props.titleClass ?? ""].filter(Boolean).join(" ")}
      >
        {props.title}
        <Show when={props.count !== undefined}>
          <span class="kit-section-count">{props.count}</span>
        </Show>
      </Dynamic>
      {props.actions}
    </div>
  );
}
