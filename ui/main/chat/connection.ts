// Whether the chat says that the live channel is away: from the moment it
// goes down until it is open again, also while it tries to reconnect.

import { createComputed, createRoot, createSignal } from "solid-js";
import { nextOffline } from "../logic/chatTurns";
import { liveStatus } from "./env";

const [offline, setOffline] = createSignal(false);

createRoot(() => {
  createComputed(() => {
    const status = liveStatus();
    setOffline((shown) => nextOffline(shown, status));
  });
});

/** True while the offline line is shown. */
export { offline };
