import { Match, Switch, createSignal, lazy, onCleanup } from "solid-js";
import { MainView } from "../main/MainView";

// The palette lives in its own small window and the column views are opened on
// purpose: their code loads only there.
const PaletteView = lazy(() => import("../palette/PaletteView").then((m) => ({ default: m.PaletteView })));
const ColumnsView = lazy(() => import("../columns/ColumnsView").then((m) => ({ default: m.ColumnsView })));

export type Route = "main" | "palette" | "columns" | "proposal-columns";

export { requestOpenInMain, takePendingOpen, type PendingOpen } from "./pendingOpen";

/** The view named by an address fragment ("#palette" or "palette"); anything unknown is the main window. */
export function routeFromHash(hash: string): Route {
  const route = hash.replace(/^#/, "");
  return route === "palette" || route === "columns" || route === "proposal-columns" ? route : "main";
}

/** Shows the view of the current fragment and swaps it in place when the fragment changes. */
export function Router() {
  const [route, setRoute] = createSignal(routeFromHash(location.hash));
  const follow = () => setRoute(routeFromHash(location.hash));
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
