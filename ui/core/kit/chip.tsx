import { Show, splitProps, type JSX } from "solid-js";
import { classes } from "./classes";
import "./parts.css";

/** The colour of a chip: plain, accent, warning, error, success, or outlined on the soft background. */
export type ChipTone = "neutral" | "accent" | "warn" | "error" | "success" | "outline";

export function chipClass(tone: ChipTone = "neutral", extra?: string, list?: Record<string, boolean | undefined>): string {
  return classes(["kit-chip", `kit-chip-${tone}`], extra, list);
}

export type ChipProps = JSX.HTMLAttributes<HTMLSpanElement> & { tone?: ChipTone };

/** A small rounded label: a status, a count, a tag. */
export function Chip(props: ChipProps) {
  const [own, rest] = splitProps(props, ["tone", "class", "classList"]);
  return <span {...rest} class={chipClass(own.tone, own.class, own.classList)} />;
}

export type ChipButtonProps = Omit<JSX.ButtonHTMLAttributes<HTMLButtonElement>, "type"> & {
  tone?: ChipTone;
  /** A chip that toggles a filter says whether it is on; left out, the chip is a plain button. */
  selected?: boolean;
  /** A trailing control inside the chip (for instance its own remove button). */
  trailing?: JSX.Element;
};

/** A chip that acts when pressed: a filter, a picker's opener, a removable tag. */
export function ChipButton(props: ChipButtonProps) {
  const [own, rest] = splitProps(props, ["tone", "class", "classList", "selected", "trailing", "children"]);
  return (
    <button
      {...rest}
      type="button"
      aria-pressed={own.selected === undefined ? undefined : own.selected}
      class={chipClass(own.tone, classes(["kit-chip-button", own.selected && "selected"], own.class), own.classList)}
    >
      {own.children}
      <Show when={own.trailing}>{own.trailing}</Show>
    </button>
  );
}
