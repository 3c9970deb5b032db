import { Match, Switch, createSignal, lazy, onCleanup } from "solid-js";
import { MainView } from "../main/MainView";
import { noteRouteChange, routeFromHash } from "./routes";

// The palette lives in its own small window and the column views are opened on
// purpose: their code loads only there.
const PaletteView = lazy(() => import("../palette/PaletteView").then((m) => ({ default: m.PaletteView })));
const ColumnsView = lazy(() => import("../columns/ColumnsView").then((m) => ({ default: m.ColumnsView })));

export { columnsOpenedFrom, placeBeforeColumns, routeFromHash, type Route } from "./routes";
export { requestOpenInMain, takePendingOpen, type PendingOpen } from "./pendingOpen";

/** Shows the view of the current fragment and swaps it in place when the fragment changes. */
export function Router() {
  const [route, setRoute] = createSignal(routeFromHash(location.hash));
  const follow = (event?: HashChangeEvent) => {
    const next = routeFromHash(location.hash);
    let left = "";
    try {
      left = event?.oldURL ? new URL(event.oldURL).hash : "";
    } catch {
      left = "";
    }
    noteRouteChange(left, next);
    setRoute(next);
  };
  window.addEventListener("hashchange", follow);
  onCleanup(() => window.removeEventListener("hashchange", follow));
  return (
    <Switch fallback={<MainView />}>
      <Match when={route() === "palette"}>
        <PaletteView />
      </Match>
      <Match when={route() === "columns"}>
        <ColumnsView route="columns" />
      </Match>
      <Match when={route() === "proposal-columns"}>
        <ColumnsView route="proposal-columns" />
      </Match>
    </Switch>
  );
}
