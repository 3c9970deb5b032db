// A tab list: one choice of several views. Arrow keys move between the tabs,
// Home/End jump to the ends, and a tab is chosen as the focus reaches it
// (Kobalte's tabs); the panel of the chosen tab follows.
import "./overlays.css";
import { Tabs as KTabs } from "@kobalte/core/tabs";
import { For, createComputed, onCleanup, type JSX } from "solid-js";

export interface TabOption<T extends string> {
  value: T;
  label: JSX.Element;
  /** Extra class names, for views that style or find one tab. */
  class?: string;
}

export interface TabsProps<T extends string> {
  /** The list's accessible name. */
  label: string;
  value: T;
  onChange: (value: T) => void;
  tabs: TabOption<T>[];
  /** Class names of the list (besides `kit-tabs`). */
  class?: string;
  /** The chosen tab's panel; without it the tabs only steer a view drawn elsewhere. */
  children?: JSX.Element;
  /** Class names of the panel. */
  panelClass?: string;
}

export function Tabs<T extends string>(props: TabsProps<T>) {
  // While the list is taken down, Kobalte falls back to the first tab still there
  // and reports it as a choice, which would overwrite a remembered tab on every
  // unmount. A tab marks itself gone before Kobalte forgets it (the computation
  // made after the trigger is disposed first); no choice is reported once the
  // chosen tab is gone.
  const gone = new Set<string>();
  const choose = (value: string) => {
    if (!gone.has(props.value) && value !== props.value) props.onChange(value as T);
  };
  return (
    <KTabs value={props.value} onChange={choose} class="kit-tabs-root">
      <KTabs.List class={`kit-tabs ${props.class ?? ""}`} aria-label={props.label}>
        <For each={props.tabs.map((tab) => tab.value)}>
          {(value) => {
            // Keyed by value: a new list of the same tabs keeps its buttons (and the focus and the choice).
            const tab = () => props.tabs.find((each) => each.value === value);
            gone.delete(value);
            const trigger = (
              <KTabs.Trigger
                value={value}
                class={`kit-tab ${tab()?.class ?? ""}`}
                classList={{ active: props.value === value }}
                data-value={value}
              >
                {tab()?.label}
              </KTabs.Trigger>
            );
            createComputed(() => onCleanup(() => gone.add(value)));
            return trigger;
          }}
        </For>
      </KTabs.List>
      {props.children !== undefined && (
        <KTabs.Content value={props.value} class={props.panelClass}>
          {props.children}
        </KTabs.Content>
      )}
    </KTabs>
  );
}
