import "./columns.css";
import { Match, Switch } from "solid-js";
import { ConversationColumns } from "./ConversationColumns";
import { ProposalColumns } from "./ProposalColumns";

export type ColumnsRoute = "columns" | "proposal-columns";

export { backToChat } from "./bar";

/** The side-by-side views: conversations ("columns") or proposals ("proposal-columns"). */
export function ColumnsView(props: { route: ColumnsRoute }) {
  return (
    <main class="columns-view" data-route={props.route}>
      <Switch>
        <Match when={props.route === "columns"}>
          <ConversationColumns />
        </Match>
        <Match when={props.route === "proposal-columns"}>
          <ProposalColumns />
        </Match>
      </Switch>
    </main>
  );
}
