import { Show, splitProps, type JSX } from "solid-js";
import { Dynamic } from "solid-js/web";
import { classes } from "./classes";
import "./parts.css";

export type RowProps = Omit<JSX.HTMLAttributes<HTMLElement>, "title" | "ref"> & {
  as?: "div" | "li";
  /** The row's name, in the strong colour. */
  title: JSX.Element;
  /** A second line under the name (a path, an address), cut with an ellipsis. */
  detail?: JSX.Element;
  /** A mono-spaced second line, for paths and identifiers. */
  mono?: boolean;
  /** What stands before the text (an icon, a status dot). */
  leading?: JSX.Element;
  titleClass?: string;
  detailClass?: string;
  /** The row's controls, at its end. */
  children?: JSX.Element;
};

/** One entry of a list inside a card: its text on the left, its controls on the right; rows after the first are ruled off. */
export function Row(props: RowProps) {
  const [own, rest] = splitProps(props, ["as", "title", "detail", "mono", "leading", "titleClass", "detailClass", "class", "classList", "children"]);
  return (
    <Dynamic component={own.as ?? "div"} {...rest} class={classes(["kit-row"], own.class, own.classList)}>
      {own.leading}
      <div class="kit-row-text">
        <span class={own.titleClass ? `kit-row-title ${own.titleClass}` : "kit-row-title"}>{own.title}</span>
        <Show when={own.detail}>
          <span class={["kit-row-detail", own.mono ? "kit-mono" : "", own.detailClass ?? ""].filter(Boolean).join(" ")}>{own.detail}</span>
        </Show>
      </div>
      {own.children}
    </Dynamic>
  );
}
