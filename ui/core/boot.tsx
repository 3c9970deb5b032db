import "./theme.css";
import { accessRefused } from "./gateway";
import "./i18n";
import "./stores/agentStore";
import { render } from "solid-js/web";
import { fetchAgentSettings } from "./api";
import { loadDictionary } from "./i18n";
import { narrowPagePolicy } from "./pagePolicy";
import { DialogHost } from "./dialogs/DialogHost";
import { Router } from "./router";
import { applyTheme, initTheme } from "./theme";
import { startThemeSync } from "./themeSync";
import { startTooltips } from "./kit/tooltip";

/**
 * Starts the interface. Importing the gateway and localisation modules has
 * already fixed the gateway address, token and language; nothing here waits
 * for the gateway.
 */
export function boot(): void {
  // Before anything can connect: from here on only this page's gateway.
  narrowPagePolicy();
  initTheme();
  applyTheme();
  // A refused access key is not asked about again every 15 s.
  startThemeSync(async () => (accessRefused() ? undefined : (await fetchAgentSettings()).theme_preference));

  const root = document.getElementById("root");
  if (!root) throw new Error("#root element not found");
  // The texts come first; without them (a chunk that cannot load) the page
  // still renders, showing message keys rather than nothing.
  mark("korvel-boot");
  void loadDictionary()
    .catch(() => {})
    .then(() => {
      mark("korvel-texts");
      show(root);
      mark("korvel-shown");
    });
}

/** A start-up step on the page's timeline, for the start-up bench. */
function mark(name: string): void {
  performance.mark?.(name);
}

function show(root: HTMLElement): void {
  render(
    () => (
      <>
        <Router />
        <DialogHost />
      </>
    ),
    root,
  );
  startTooltips();
}
