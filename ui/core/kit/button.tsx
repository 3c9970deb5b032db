import { splitProps, type JSX } from "solid-js";
import { classes } from "./classes";
import "./parts.css";

/** How a button stands out: outlined (the default), filled with the accent, the accent's soft tint, borderless, or destructive. */
export type ButtonVariant = "outline" | "primary" | "soft" | "ghost" | "danger";
export type ButtonSize = "sm" | "md";

type Native = Omit<JSX.ButtonHTMLAttributes<HTMLButtonElement>, "type">;

export type ButtonProps = Native & {
  variant?: ButtonVariant;
  size?: ButtonSize;
  /** "button" unless the button submits a form. */
  type?: "button" | "submit" | "reset";
};

/** The class list of a button of the given look, with the caller's own classes after it. */
export function buttonClass(
  variant: ButtonVariant = "outline",
  size: ButtonSize = "md",
  extra?: string,
  base = "kit-btn",
  list?: Record<string, boolean | undefined>,
): string {
  return classes([base, `${base}-${variant}`, size === "sm" && `${base}-sm`], extra, list);
}

/**
 * The "⋯" button of a menu: an icon button, borderless unless it stands among
 * outlined buttons; it keeps its hover look while its menu is open.
 */
export function menuTriggerClass(variant: "ghost" | "outline" = "ghost", size?: ButtonSize, extra?: string): string {
  return buttonClass(variant, size, extra ? `kit-menu-trigger ${extra}` : "kit-menu-trigger", "kit-icon-btn");
}

/** A text button; the caller's class only places it (margins, width). */
export function Button(props: ButtonProps) {
  const [own, rest] = splitProps(props, ["variant", "size", "type", "class", "classList"]);
  return <button {...rest} type={own.type ?? "button"} class={buttonClass(own.variant, own.size, own.class, "kit-btn", own.classList)} />;
}

export type IconButtonProps = Omit<ButtonProps, "aria-label"> & {
  /** The name a screen reader speaks; an icon alone carries none. */
  label: string;
  /** Shows the name as a tooltip too. */
  tip?: boolean;
};

/** A square button holding an icon, borderless unless a variant says otherwise. */
export function IconButton(props: IconButtonProps) {
  const [own, rest] = splitProps(props, ["variant", "size", "type", "class", "classList", "label", "tip"]);
  return (
    <button
      {...rest}
      type={own.type ?? "button"}
      aria-label={own.label}
      title={own.tip ? own.label : rest.title}
      class={buttonClass(own.variant ?? "ghost", own.size, own.class, "kit-icon-btn", own.classList)}
    />
  );
}
