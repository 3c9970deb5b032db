import { splitProps, type JSX } from "solid-js";
import { Dynamic } from "solid-js/web";
import { classes } from "./classes";
import "./parts.css";

export type CardProps = JSX.HTMLAttributes<HTMLElement> & {
  /** The element: a plain box, a section of its own, an entry of a list. */
  as?: "div" | "section" | "article" | "li" | "ul";
  /** The accent's tint, for a card that invites an action. */
  tone?: "plain" | "accent";
};

/** A bordered box on the soft background; the caller's class sets its layout. */
export function Card(props: CardProps) {
  const [own, rest] = splitProps(props, ["as", "tone", "class", "classList"]);
  return (
    <Dynamic
      component={own.as ?? "div"}
      {...rest}
      class={classes(["kit-card", own.tone === "accent" && "kit-card-accent"], own.class, own.classList)}
    />
  );
}
