import { For, Show, createSignal, onCleanup } from "solid-js";
import { t } from "../../core/i18n";
import { AgentIcon, ChatIcon, SparkIcon } from "../../core/icons";
import { GROW_STARTING_ROTATE_MS } from "../logic/timing";
import { focusComposer, startGrowIntroWithFeedback } from "./chatActions";
import { clearDetail, closeDrawer, setTabDirect } from "./env";
import { growStarting } from "./viewState";

const GROW_SUB_KEYS = ["grow.starting.sub1", "grow.starting.sub2", "grow.starting.sub3", "grow.starting.sub4", "grow.starting.sub5"];

function GrowThinking() {
  const [step, setStep] = createSignal(0);
  const timer = setInterval(() => setStep((n) => (n + 1) % GROW_SUB_KEYS.length), GROW_STARTING_ROTATE_MS);
  onCleanup(() => clearInterval(timer));
  return (
    <div class="grow-thinking" role="status">
      <SparkIcon class="grow-thinking-icon" />
      <div class="grow-thinking-title">{t("grow.starting.title")}</div>
      <div class="grow-thinking-sub">{t(GROW_SUB_KEYS[step()])}</div>
    </div>
  );
}

const CHOICES = [
  {
    id: "chat",
    title: "chat.empty.chat_title",
    sub: "chat.empty.chat_sub",
    Icon: ChatIcon,
    run: () => {
      setTabDirect("chat");
      clearDetail();
      closeDrawer();
      focusComposer();
    },
  },
  {
    id: "proposal",
    title: "chat.empty.proposal_title",
    sub: "chat.empty.proposal_sub",
    Icon: AgentIcon,
    run: () => {
      setTabDirect("agent");
      clearDetail();
      closeDrawer();
    },
  },
  {
    id: "grow",
    title: "chat.empty.grow_title",
    sub: "chat.empty.grow_sub",
    Icon: SparkIcon,
    run: () => void startGrowIntroWithFeedback(),
  },
] as const;

/** What an empty conversation shows: the three ways to begin, or the introduction starting. */
export function EmptyState() {
  return (
    <Show when={!growStarting()} fallback={<GrowThinking />}>
      <div class="chat-empty">
        <h2 class="chat-empty-title">{t("chat.empty.title")}</h2>
        <div class="chat-empty-choices">
          <For each={CHOICES}>
            {(choice) => (
              <button type="button" class={`chat-empty-choice chat-empty-${choice.id}`} onClick={() => choice.run()}>
                <choice.Icon class="chat-empty-icon" />
                <span class="chat-empty-main">{t(choice.title)}</span>
                <span class="chat-empty-sub">{t(choice.sub)}</span>
              </button>
            )}
          </For>
        </div>
      </div>
    </Show>
  );
}
