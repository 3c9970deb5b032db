// A select: a button that shows the chosen option and opens a list of the
// others (Kobalte's select: arrows, type-ahead, Escape, and a hidden native
// select for forms).
import "./overlays.css";
import { Select as KSelect } from "@kobalte/core/select";
import type { JSX } from "solid-js";

export interface SelectOption<T extends string> {
  value: T;
  label: string;
}

export interface SelectProps<T extends string> {
  /** The accessible name. */
  label: string;
  options: SelectOption<T>[];
  value: T | null;
  onChange: (value: T) => void;
  /** Shown while nothing is chosen. */
  placeholder?: string;
  disabled?: boolean;
  /** Class names of the button (besides `kit-select`). */
  class?: string;
}

export function Select<T extends string>(props: SelectProps<T>): JSX.Element {
  const chosen = () => props.options.find((option) => option.value === props.value) ?? null;
  return (
    <KSelect<SelectOption<T>>
      options={props.options}
      optionValue="value"
      optionTextValue="label"
      value={chosen()}
      // A press on the chosen option again reports null: the choice stays.
      onChange={(option) => {
        if (option && option.value !== props.value) props.onChange(option.value);
      }}
      disabled={props.disabled}
      placeholder={props.placeholder}
      gutter={2}
      itemComponent={(item) => (
        <KSelect.Item item={item.item} class="kit-select-option">
          <KSelect.ItemLabel>{item.item.rawValue.label}</KSelect.ItemLabel>
        </KSelect.Item>
      )}
    >
      <KSelect.HiddenSelect />
      <KSelect.Trigger class={`kit-select ${props.class ?? ""}`} aria-label={props.label}>
        <KSelect.Value<SelectOption<T>> class="kit-select-value">{(state) => state.selectedOption()?.label}</KSelect.Value>
        <KSelect.Icon class="kit-select-icon" aria-hidden="true">
          ▾
        </KSelect.Icon>
      </KSelect.Trigger>
      <KSelect.Portal>
        <KSelect.Content class="kit-popover kit-select-list">
          <KSelect.Listbox />
        </KSelect.Content>
      </KSelect.Portal>
    </KSelect>
  );
}
