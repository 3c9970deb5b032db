import "./columns.css";
import { onCleanup, onMount } from "solid-js";
import { t } from "../core/i18n";

export type ColumnsRoute = "columns" | "proposal-columns";

/** Leaves the column view for the main window's chat (the same page, another fragment). */
export function backToChat(): void {
  if (location.hash !== "") location.hash = "";
}

/**
 * The side-by-side views. Until they exist the page says what will be there and
 * always offers the way back: a visible back control, and Escape.
 */
export function ColumnsView(props: { route: ColumnsRoute }) {
  let back: HTMLButtonElement | undefined;
  const onKey = (event: KeyboardEvent) => {
    if (event.key !== "Escape" || event.defaultPrevented || event.isComposing) return;
    event.preventDefault();
    backToChat();
  };
  onMount(() => {
    window.addEventListener("keydown", onKey);
    back?.focus();
  });
  onCleanup(() => window.removeEventListener("keydown", onKey));
  return (
    <main class="columns-view" data-route={props.route}>
      <header class="columns-header">
        <button ref={back} type="button" class="columns-back button-outline" onClick={backToChat}>
          <span aria-hidden="true">←</span> {t("columns.back")}
        </button>
        <h1 class="columns-title">
          {t(props.route === "columns" ? "columns.open" : "proposal_columns.title")}
        </h1>
      </header>
      <p class="columns-coming" role="status">
        {t(props.route === "columns" ? "coming.columns" : "coming.proposal_columns")}
      </p>
    </main>
  );
}
