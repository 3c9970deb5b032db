import { onCleanup, onMount } from "solid-js";
import { t } from "../../core/i18n";

function isComposing(e: KeyboardEvent): boolean {
  return e.isComposing || e.keyCode === 229;
}

/**
 * A conversation title being edited: focused with its text selected; Enter
 * commits and Escape cancels (except while an input method composes); leaving
 * the field, or the field going away, commits.
 */
export function TitleInput(props: {
  class: string;
  value: string;
  onInput: (text: string) => void;
  onCommit: () => void;
  onCancel: () => void;
  /** After Enter or Escape ended the edit (not after a blur), to put the focus back. */
  onKeyDone?: () => void;
}) {
  let input!: HTMLInputElement;
  onMount(() => {
    input.focus();
    input.select();
  });
  onCleanup(() => props.onCommit());
  return (
    <input
      ref={input}
      class={props.class}
      type="text"
      value={props.value}
      aria-label={t("thread.rename")}
      spellcheck={false}
      autocomplete="off"
      onInput={(e) => props.onInput(e.currentTarget.value)}
      onKeyDown={(e) => {
        if (isComposing(e)) return;
        if (e.key === "Enter") {
          e.preventDefault();
          props.onCommit();
          props.onKeyDone?.();
        } else if (e.key === "Escape") {
          e.preventDefault();
          e.stopPropagation();
          props.onCancel();
          props.onKeyDone?.();
        }
      }}
      onBlur={() => props.onCommit()}
    />
  );
}
