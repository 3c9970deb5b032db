// Pieces both column views share: the composer, a line with its role, scrolling.
import { type JSX } from "solid-js";
import { composerKeyAction } from "../core/composerKeys";
import { isTouchDevice } from "../core/gateway";
import { t } from "../core/i18n";
import { MessageBody } from "../core/render";
import { Button } from "../core/kit/button";
import { TextArea } from "../core/kit/field";

export function ColumnLineView(props: { role: string; text: string; pending?: boolean }) {
  const label = () => t(`role.${props.role === "user" || props.role === "error" || props.role === "system" ? props.role : "assistant"}`);
  return (
    <div class={`conv-line conv-line-${props.role}`} classList={{ "conv-line-pending": props.pending === true }}>
      <div class="conv-line-role">{label()}</div>
      <MessageBody text={props.text} role={props.role} />
    </div>
  );
}

export function PendingLine(props: { text: string }) {
  return (
    <div class="conv-line conv-line-pending" role="status">
      <span class="conv-pending-dot" aria-hidden="true" />
      {props.text}
    </div>
  );
}

export function Composer(props: {
  value: string;
  placeholder: string;
  disabled: boolean;
  sendDisabled: boolean;
  onInput: (value: string) => void;
  onSend: () => void;
  label: string;
}): JSX.Element {
  return (
    <div class="conv-column-compose">
      <TextArea
        rows={2}
        value={props.value}
        placeholder={props.placeholder}
        aria-label={props.label}
        disabled={props.disabled}
        onInput={(event) => props.onInput(event.currentTarget.value)}
        onKeyDown={(event) => {
          if (composerKeyAction(event, isTouchDevice()) !== "send") return;
          event.preventDefault();
          props.onSend();
        }}
      />
      <Button class="conv-send" variant="primary" disabled={props.sendDisabled} onClick={() => props.onSend()}>
        {t("columns.send")}
      </Button>
    </div>
  );
}

/** Scrolls an element to its end on the next frame. */
export function scrollToEnd(el: HTMLElement | undefined): void {
  if (!el) return;
  requestAnimationFrame(() => {
    el.scrollTop = el.scrollHeight;
  });
}
