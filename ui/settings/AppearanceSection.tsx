import { For, createSignal, onCleanup, onMount } from "solid-js";
import { fetchAgentSettings, updateAgentSettings } from "../core/api";
import { t } from "../core/i18n";
import { isMacPlatform } from "../core/platform";
import {
  applyThemeFromSettings,
  chooseTheme,
  confirmThemeSaved,
  isThemePreference,
  onThemeChange,
  themePreference,
  type ThemePreference,
} from "../core/theme";
import { platformKey } from "./logic/platformTexts";

const OPTIONS: { value: ThemePreference; key: string; hint: string }[] = [
  { value: "system", key: "settings.theme_system", hint: "settings.theme_system_hint" },
  { value: "light", key: "settings.theme_light", hint: "settings.theme_light_hint" },
  { value: "dark", key: "settings.theme_dark", hint: "settings.theme_dark_hint" },
];

type SaveState = "idle" | "saving" | "saved" | "error";

/** Light, dark or the system's look; the choice is kept by the gateway for every window and phone. */
export function AppearanceSection() {
  const [current, setCurrent] = createSignal<ThemePreference>(themePreference());
  const [state, setState] = createSignal<SaveState>("idle");
  let seq = 0;
  let idleTimer: ReturnType<typeof setTimeout> | undefined;

  onCleanup(onThemeChange(() => setCurrent(themePreference())));
  onCleanup(() => clearTimeout(idleTimer));
  onMount(() => {
    void fetchAgentSettings()
      .then((settings) => {
        if (isThemePreference(settings.theme_preference)) applyThemeFromSettings(settings.theme_preference);
        setCurrent(themePreference());
      })
      .catch(() => {});
  });

  async function pick(value: ThemePreference) {
    const mine = ++seq;
    chooseTheme(value);
    setCurrent(value);
    setState("saving");
    try {
      const saved = await updateAgentSettings({ theme_preference: value });
      if (mine !== seq) return;
      if (saved.theme_preference !== value) {
        setState("error");
        return;
      }
      confirmThemeSaved(value);
      setState("saved");
      clearTimeout(idleTimer);
      idleTimer = setTimeout(() => setState((s) => (s === "saved" ? "idle" : s)), 1500);
    } catch {
      if (mine === seq) setState("error");
    }
  }

  return (
    <div class="settings-appearance">
      <p class="settings-hint">{t(platformKey("settings.appearance_hint", isMacPlatform()))}</p>
      <div class="settings-theme-options" role="radiogroup" aria-label={t("settings.theme_title")}>
        <For each={OPTIONS}>
          {(option) => (
            <button
              type="button"
              role="radio"
              class="settings-theme-option button-outline"
              classList={{ active: current() === option.value }}
              aria-checked={current() === option.value}
              data-theme-option={option.value}
              onClick={() => void pick(option.value)}
            >
              <span class={`settings-theme-swatch settings-theme-swatch-${option.value}`} aria-hidden="true" />
              <span class="settings-theme-label">{t(option.key)}</span>
              <span class="settings-theme-hint">{t(platformKey(option.hint, isMacPlatform()))}</span>
            </button>
          )}
        </For>
      </div>
      <p
        class={`settings-feedback settings-${state()}`}
        role={state() === "error" ? "alert" : "status"}
      >
        {state() === "saving" ? t("settings.saving") : state() === "saved" ? t("settings.saved") : state() === "error" ? t("settings.save_failed") : ""}
      </p>
    </div>
  );
}
