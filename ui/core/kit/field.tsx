import { Show, createUniqueId, splitProps, type JSX } from "solid-js";
import { classes } from "./classes";
import "./parts.css";

/** What a control inside a field takes to be named and described by it. */
export type FieldControl = {
  id: string;
  "aria-describedby": string | undefined;
  "aria-invalid": true | undefined;
};

export type FieldProps = {
  label: JSX.Element;
  /** A line of help under the control. */
  hint?: JSX.Element;
  /** The reason the value is refused; empty or missing while it is fine. */
  error?: string | null;
  class?: string;
  /** Renders the control with the attributes that tie it to the label, the hint and the error. */
  children: (control: FieldControl) => JSX.Element;
};

/** A label, its control, and the hint and error lines the control is described by. */
export function Field(props: FieldProps) {
  const id = createUniqueId();
  const controlId = `field-${id}`;
  const hintId = `field-${id}-hint`;
  const errorId = `field-${id}-error`;
  const describedBy = () => [props.hint ? hintId : "", props.error ? errorId : ""].filter(Boolean).join(" ") || undefined;
  const control: FieldControl = {
    id: controlId,
    get "aria-describedby"() {
      return describedBy();
    },
    get "aria-invalid"() {
      return props.error ? (true as const) : undefined;
    },
  };
  return (
    <div class={props.class ? `kit-field ${props.class}` : "kit-field"}>
      <label class="kit-field-label" for={controlId}>
        {props.label}
      </label>
      {props.children(control)}
      <Show when={props.hint}>
        <p class="kit-field-hint" id={hintId}>
          {props.hint}
        </p>
      </Show>
      <Show when={props.error}>
        <p class="kit-field-error" id={errorId}>
          {props.error}
        </p>
      </Show>
    </div>
  );
}

export type ProblemProps = JSX.HTMLAttributes<HTMLParagraphElement> & {
  /** "alert" where the problem appears after an action and must be spoken at once. */
  role?: "alert" | "status";
};

/** A boxed error that belongs to a whole form or view rather than to one control. */
export function Problem(props: ProblemProps) {
  const [own, rest] = splitProps(props, ["class", "classList"]);
  return <p {...rest} class={classes(["kit-problem"], own.class, own.classList)} />;
}

/** A one-line text box in the shared look. */
export function TextInput(props: JSX.InputHTMLAttributes<HTMLInputElement>) {
  const [own, rest] = splitProps(props, ["class", "classList"]);
  return <input {...rest} class={classes(["kit-input"], own.class, own.classList)} />;
}

export type TextAreaProps = JSX.TextareaHTMLAttributes<HTMLTextAreaElement> & {
  /** Mono-spaced, for files shown as they are stored (profiles, notes in Markdown). */
  code?: boolean;
};

/** A text area in the shared look; it grows only downwards when dragged. */
export function TextArea(props: TextAreaProps) {
  const [own, rest] = splitProps(props, ["class", "classList", "code"]);
  return <textarea {...rest} class={classes(["kit-input", "kit-textarea", own.code && "kit-input-code"], own.class, own.classList)} />;
}
