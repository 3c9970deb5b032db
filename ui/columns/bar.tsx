// The bar over both column views, and the way back to the main window.
import { onCleanup, onMount, type JSX } from "solid-js";
import { t } from "../core/i18n";
import { ArrowLeftIcon, ColumnsIcon } from "../core/icons";
import { modalOpen } from "../core/kit/layers";
import { columnsOpenedFrom } from "../core/routes";
import { escapeLeavesView } from "./keys";
import { Button } from "../core/kit/button";

/** Leaves the column view for the main window (the same page, another fragment), at the place it was opened from. */
export function backToChat(): void {
  if (location.hash !== "" && location.hash !== "#") location.hash = columnsOpenedFrom();
}

/**
 * Escape leaves the view, unless `beforeLeave` took it (an open menu closes
 * first) or the key belongs to someone else: a dialog, an input method, a terminal.
 */
export function useEscapeToLeave(beforeLeave?: () => boolean): void {
  const onKey = (event: KeyboardEvent) => {
    if (!escapeLeavesView(event, { dialogOpen: modalOpen() })) return;
    event.preventDefault();
    if (beforeLeave?.()) return;
    backToChat();
  };
  // Capture: decide before a dialog's own handler closes it and the page looks dialog-free.
  onMount(() => window.addEventListener("keydown", onKey, true));
  onCleanup(() => window.removeEventListener("keydown", onKey, true));
}

/** The bar over both views: back, title, status, and the add button. */
export function ColumnsBar(props: {
  title: string;
  status?: JSX.Element;
  canAdd: boolean;
  onAdd: () => void;
}) {
  let back: HTMLButtonElement | undefined;
  // The way back is where the keyboard starts.
  onMount(() => back?.focus());
  return (
    <header class="columns-bar">
      <Button ref={back} class="columns-back" onClick={backToChat}>
        <ArrowLeftIcon class="columns-icon" />
        <span>{t("columns.back")}</span>
      </Button>
      <h1 class="columns-title">
        <ColumnsIcon class="columns-icon" />
        <span class="columns-title-text">{props.title}</span>
      </h1>
      <div class="columns-bar-end">
        {props.status}
        <Button
          class="columns-add"
          title={t("columns.add")}
          disabled={!props.canAdd}
          onClick={() => props.onAdd()}
        >
          <span aria-hidden="true">+ </span>
          {t("columns.add")}
        </Button>
      </div>
    </header>
  );
}

