// Settings → Channels: a card each for Discord and Telegram. The bot token,
// the allowed user ids and the listen ids are environment keys of the
// service; saving a card sets or deletes only that card's keys, and the
// service picks them up after a restart.
import { For, Show, createSignal, onMount } from "solid-js";
import { deleteEnvKey, fetchChannels, saveEnvKeys, type ChannelSettings } from "../../core/api";
import { errorText, openExternalUrl, restartService } from "../../core/gateway";
import { t } from "../../core/i18n";
import { CHANNELS, channelSavePlan, storedChannel, type ChannelSpec } from "./rules";
import { Button } from "../../core/kit/button";
import { Card } from "../../core/kit/card";
import { Field, TextInput } from "../../core/kit/field";

export function ChannelsPane() {
  const [settings, setSettings] = createSignal<ChannelSettings | null>(null);
  const [restartShown, setRestartShown] = createSignal(false);
  const [restarting, setRestarting] = createSignal(false);

  async function reload(): Promise<void> {
    try {
      setSettings(await fetchChannels());
    } catch {
      // The cards stay empty and "Not set".
    }
  }

  onMount(() => void reload());

  async function restart(): Promise<void> {
    setRestarting(true);
    try {
      await restartService();
      setRestartShown(false);
    } catch {
      // the row stays so the user can try again
    } finally {
      setRestarting(false);
    }
  }

  return (
    <div class="conn-pane conn-channels">
      <p class="conn-lead">{t("settings.channels_intro")}</p>
      <For each={CHANNELS}>
        {(spec) => <ChannelCard spec={spec} settings={settings()} reload={reload} saved={() => setRestartShown(true)} />}
      </For>
      <Show when={restartShown()}>
        <Card tone="accent" class="channel-restart" role="status">
          <span class="channel-restart-hint">{t("settings.channels_restart_hint")}</span>
          <Button class="channel-restart-btn" variant="primary" disabled={restarting()} onClick={() => void restart()}>
            {restarting() ? t("settings.channels_restarting") : t("settings.channels_restart")}
          </Button>
        </Card>
      </Show>
    </div>
  );
}

function ChannelCard(props: { spec: ChannelSpec; settings: ChannelSettings | null; reload(): Promise<void>; saved(): void }) {
  const stored = () => storedChannel(props.settings, props.spec);
  const [token, setToken] = createSignal("");
  // Drafts of the id fields; null until edited, so they follow the stored values.
  const [users, setUsers] = createSignal<string | null>(null);
  const [listen, setListen] = createSignal<string | null>(null);
  const [saving, setSaving] = createSignal(false);
  const [feedback, setFeedback] = createSignal<{ text: string; error: boolean } | null>(null);

  const usersValue = () => users() ?? stored().users;
  const listenValue = () => listen() ?? stored().listen;

  async function save(): Promise<void> {
    if (saving()) return;
    setSaving(true);
    setFeedback(null);
    const plan = channelSavePlan(props.spec, stored(), { token: token(), users: usersValue(), listen: listenValue() });
    try {
      if (Object.keys(plan.set).length > 0) await saveEnvKeys(plan.set);
      for (const name of plan.remove) await deleteEnvKey(name);
      await props.reload();
      setToken("");
      setUsers(null);
      setListen(null);
      setFeedback({ text: t("settings.saved"), error: false });
      props.saved();
    } catch (failure) {
      setFeedback({ text: errorText(failure), error: true });
    } finally {
      setSaving(false);
    }
  }

  return (
    <Card as="section" class="channel-card" data-channel={props.spec.id}>
      <header class="channel-head">
        <span class="channel-dot" classList={{ on: stored().tokenSet }} aria-hidden="true" />
        <h2 class="channel-name">{props.spec.name}</h2>
        <span class="channel-status">{stored().tokenSet ? t("settings.channels_connected") : t("settings.channels_not_set")}</span>
        <button type="button" class="conn-link-btn channel-guide" onClick={() => void openExternalUrl(props.spec.guideUrl).catch(() => {})}>
          {t("settings.channels_guide")} ↗
        </button>
      </header>
      <p class="channel-hint">{t(props.spec.hintKey)}</p>
      <Field label={t(props.spec.tokenLabelKey)} class="channel-field">
        {(control) => (
          <TextInput
            {...control}
            class="conn-input channel-token"
            type="password"
            autocomplete="off"
            spellcheck={false}
            value={token()}
            placeholder={stored().tokenSet ? t("settings.channels_token_set") : t(props.spec.tokenPlaceholderKey)}
            onInput={(e) => setToken(e.currentTarget.value)}
          />
        )}
      </Field>
      <Field label={t("settings.channels_user_ids")} hint={t("settings.channels_user_ids_note")} class="channel-field">
        {(control) => (
          <TextInput
            {...control}
            class="conn-input channel-users"
            type="text"
            spellcheck={false}
            value={usersValue()}
            placeholder={t("settings.channels_user_ids_ph")}
            onInput={(e) => setUsers(e.currentTarget.value)}
          />
        )}
      </Field>
      <Field label={t(props.spec.listenLabelKey)} hint={t("settings.channels_listen_note")} class="channel-field">
        {(control) => (
          <TextInput
            {...control}
            class="conn-input channel-listen"
            type="text"
            spellcheck={false}
            value={listenValue()}
            placeholder={t("settings.channels_listen_ph")}
            onInput={(e) => setListen(e.currentTarget.value)}
          />
        )}
      </Field>
      <div class="channel-actions">
        <Button class="channel-save" variant="primary" disabled={saving()} onClick={() => void save()}>
          {saving() ? t("settings.saving") : t("settings.save")}
        </Button>
        <Show when={feedback()}>
          {(shown) => (
            <span class="channel-feedback" classList={{ error: shown().error }} role={shown().error ? "alert" : "status"}>
              {shown().text}
            </span>
          )}
        </Show>
      </div>
    </Card>
  );
}
