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
import { saveStatus } from "../core/render/saveStatus";
import { Feedback } from "./Feedback";
import { platformKey } from "./logic/platformTexts";
import { Button } from "../core/kit/button";

const OPTIONS: { value: ThemePreference; key: string; hint: string }[] = [
  { value: "system", key: "settings.theme_system", hint: "settings.theme_system_hint" },
  { value: "light", key: "settings.theme_light", hint: "settings.theme_light_hint" },
  { value: "dark", key: "settings.theme_dark", hint: "settings.theme_dark_hint" },
];

/** Light, dark or the system's look; the choice is kept by the gateway for every window and phone. */
export function AppearanceSection() {
  const [current, setCurrent] = createSignal<ThemePreference>(themePreference());
  // "Saved" stays once the status returns to idle; the next choice replaces it.
  const status = saveStatus();
  let seq = 0;

  onCleanup(onThemeChange(() => setCurrent(themePreference())));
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
    status.markSaving();
    status.setFeedback(t("settings.saving"));
    const failed = () => {
      status.setStatus("error");
      status.setFeedback(t("settings.save_failed"));
    };
    try {
      const saved = await updateAgentSettings({ theme_preference: value });
      if (mine !== seq) return;
      if (saved.theme_preference !== value) return failed();
      confirmThemeSaved(value);
      status.markSaved(t("settings.saved"));
    } catch {
      if (mine === seq) failed();
    }
  }

  return (
    <div class="settings-appearance">
      <p class="settings-hint">{t(platformKey("settings.appearance_hint", isMacPlatform()))}</p>
      <div class="settings-theme-options" role="radiogroup" aria-label={t("settings.theme_title")}>
        <For each={OPTIONS}>
          {(option) => (
            <Button
              role="radio"
              class="settings-theme-option"
              classList={{ active: current() === option.value }}
              aria-checked={current() === option.value}
              data-theme-option={option.value}
              onClick={() => void pick(option.value)}
            >
              <span class={`settings-theme-swatch settings-theme-swatch-${option.value}`} aria-hidden="true" />
              <span class="settings-theme-label">{t(option.key)}</span>
              <span class="settings-theme-hint">{t(platformKey(option.hint, isMacPlatform()))}</span>
            </Button>
          )}
        </For>
      </div>
      <Feedback status={status} />
    </div>
  );
}
