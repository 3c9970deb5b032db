// A tab list: one choice of several views. Arrow keys move between the tabs,
// Home/End jump to the ends, and a tab is chosen as the focus reaches it
// (Kobalte's tabs); the panel of the chosen tab follows.
import "./overlays.css";
import { Tabs as KTabs } from "@kobalte/core/tabs";
import { For, type JSX } from "solid-js";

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
  return (
    <KTabs value={props.value} onChange={(value) => props.onChange(value as T)} class="kit-tabs-root">
      <KTabs.List class={`kit-tabs ${props.class ?? ""}`} aria-label={props.label}>
        <For each={props.tabs}>
          {(tab) => (
            <KTabs.Trigger value={tab.value} class={`kit-tab ${tab.class ?? ""}`} classList={{ active: props.value === tab.value }}>
              {tab.label}
            </KTabs.Trigger>
          )}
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
