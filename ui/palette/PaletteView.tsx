import { onCleanup, onMount } from "solid-js";
import { emitEvent, focusWindow, hideWindow, onWindowFocusChange, showWindow } from "../core/bridge";
import { newConversationId } from "../core/gateway";
import { t } from "../core/i18n";
import { paletteKeyAction, paletteSubmitSteps, runPaletteSteps } from "./logic";
import "./palette.css";

/** Class on the root element while the palette is shown: its window is transparent. */
const ROUTE_CLASS = "palette-route";

function hidePalette(): void {
  hideWindow().catch(() => {});
}

/**
 * The quick palette: one line that starts a new conversation in the main window. It holds
 * no state of its own beyond the typed text, which survives hiding until a submission.
 */
export function PaletteView() {
  let input!: HTMLInputElement;

  async function submit(): Promise<void> {
    const steps = paletteSubmitSteps(input.value, newConversationId);
    if (!steps) return;
    await runPaletteSteps(steps, {
      clearInput: () => {
        input.value = "";
      },
      emit: (event, payload) => emitEvent(event, payload),
      showWindow: (label) => showWindow(label),
      focusWindow: (label) => focusWindow(label),
      hidePalette: () => hideWindow(),
    });
  }

  function onKeyDown(event: KeyboardEvent): void {
    const action = paletteKeyAction(event);
    if (action === "hide") {
      event.preventDefault();
      hidePalette();
    } else if (action === "submit" && event.target === input) {
      event.preventDefault();
      void submit();
    }
  }

  onMount(() => {
    const root = document.documentElement;
    root.classList.add(ROUTE_CLASS);
    input.focus();
    document.addEventListener("keydown", onKeyDown);
    window.addEventListener("blur", hidePalette);
    const stopFocusEvents = onWindowFocusChange((focused) => {
      if (!focused) hidePalette();
    });
    onCleanup(() => {
      document.removeEventListener("keydown", onKeyDown);
      window.removeEventListener("blur", hidePalette);
      stopFocusEvents();
      root.classList.remove(ROUTE_CLASS);
    });
  });

  return (
    <main class="palette palette-rich">
      <h1 class="visually-hidden">{t("palette.title")}</h1>
      <img class="palette-icon" src="/icon.png" alt="" width="38" height="38" draggable={false} />
      <div class="palette-main">
        <input
          ref={input}
          class="palette-input"
          type="text"
          autocomplete="off"
          spellcheck={false}
          aria-label={t("palette.placeholder")}
          placeholder={t("palette.placeholder")}
        />
        <div class="palette-hints" aria-hidden="true">
          <span>{t("palette.send")}</span>
          <span class="palette-hint-sep">·</span>
          <span>{t("palette.close")}</span>
        </div>
      </div>
    </main>
  );
}
