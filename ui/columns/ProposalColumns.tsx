import { For, Index, Show, createEffect, on, onCleanup, onMount, type Accessor } from "solid-js";
import { fetchRunnerTerminal } from "../core/api";
import { liveChannelUrl } from "../core/gateway";
import { CloseIcon } from "../core/icons";
import { t } from "../core/i18n";
import { MessageBody } from "../core/render";
import { agentStore } from "../core/stores/agentStore";
import { RunnerTerminal } from "../core/terminal/RunnerTerminal";
import { parseDescription, taskSubject } from "../agent/task/rules";
import { ColumnsBar, useEscapeToLeave } from "./bar";
import { onColumnLinkClick } from "./ConversationColumns";
import { MAX_COLUMNS, MIN_COLUMNS } from "./keys";
import { ColumnLineView, Composer, PendingLine, scrollToEnd } from "./parts";
import { createProposalColumns, type ProposalColumn, type ProposalColumnsState } from "./proposalState";
import { IconButton } from "../core/kit/button";
import { Chip } from "../core/kit/chip";

export function ProposalColumns() {
  const state = createProposalColumns({
    url: () => liveChannelUrl,
    tasks: agentStore.tasks,
    refreshTasks: agentStore.refreshTasks,
    loadDiscussion: (id) => agentStore.loadDiscussion(id),
    refreshDiscussion: agentStore.refreshDiscussion,
    sendDiscussion: (id, text) => agentStore.sendDiscussion(id, text),
    discussionPending: agentStore.discussionPending,
    emitTerminalEvent: agentStore.emitTerminalEvent,
    terminalAlive: async (jobId) => (await fetchRunnerTerminal(jobId)).alive,
  });
  onMount(() => void state.open());
  onCleanup(() => state.dispose());
  useEscapeToLeave();

  return (
    <>
      <ColumnsBar
        title={t("proposal_columns.title")}
        canAdd={state.columns().length < MAX_COLUMNS}
        onAdd={state.add}
      />
      <Show when={state.proposals().length > 0} fallback={<p class="columns-none">{t("proposal_columns.none")}</p>}>
        <div class="columns-grid" style={{ "--column-count": String(state.columns().length) }}>
          <Index each={state.columns()}>{(column) => <ProposalColumnView column={column} state={state} />}</Index>
        </div>
      </Show>
    </>
  );
}

function ProposalColumnView(props: { column: Accessor<ProposalColumn>; state: ProposalColumnsState }) {
  const { state } = props;
  const col = props.column;
  const task = () => state.taskOf(col().taskId);
  const live = () => state.live(task());
  const messages = () => (col().taskId ? agentStore.discussionMessages(col().taskId!) : []);
  const pending = () => (col().taskId ? agentStore.discussionPending(col().taskId!) : false);
  let body: HTMLDivElement | undefined;
  createEffect(on([() => messages().length, pending], () => scrollToEnd(body)));
  const description = () => {
    const text = task()?.description ?? "";
    return { text, rows: text.trim() ? parseDescription(text) : null };
  };
  const label = () => task()?.title || t("proposal_columns.pick");

  return (
    <section class="conv-column prop-column" aria-label={label()}>
      <div class="conv-column-head">
        <select
          class="conv-column-pick"
          aria-label={t("proposal_columns.pick")}
          value={col().taskId ?? "__none__"}
          disabled={col().loading}
          onChange={(event) => {
            const value = event.currentTarget.value;
            void state.choose(col().key, value === "__none__" ? null : value);
          }}
        >
          <option value="__none__">{t("proposal_columns.pick")}</option>
          <For each={state.proposals()}>
            {(proposal) => (
              <option value={proposal.id}>
                {(state.live(proposal) ? "● " : "") + (proposal.title || proposal.id)}
              </option>
            )}
          </For>
        </select>
        <Show when={state.columns().length > MIN_COLUMNS}>
          <IconButton
            label={t("columns.remove")}
            tip
            class="conv-column-close"
            onClick={() => state.remove(col().key)}
          >
            <CloseIcon class="columns-icon" />
          </IconButton>
        </Show>
      </div>
      <Show
        when={task()}
        fallback={
          <>
            <div class="conv-column-thread">
              <p class="conv-column-empty">{t("proposal_columns.empty")}</p>
            </div>
            <Composer
              value=""
              placeholder={t("proposal_columns.placeholder")}
              label={t("proposal_columns.placeholder")}
              disabled
              sendDisabled
              onInput={() => {}}
              onSend={() => {}}
            />
          </>
        }
      >
        {(shown) => (
          <>
            <div class="prop-card" onClick={onColumnLinkClick}>
              <div class="prop-card-head">
                <h2 class="prop-card-title">{shown().title}</h2>
                <Show when={shown().status === "running"}>
                  <Chip tone="accent" class="prop-badge">{t("proposal_columns.running")}</Chip>
                </Show>
              </div>
              <Show when={taskSubject(shown())}>
                <div class="prop-card-subject">{taskSubject(shown())}</div>
              </Show>
              <Show when={!live() && description().text.trim()}>
                <Show when={description().rows} fallback={<MessageBody text={description().text} role="assistant" />}>
                  {(rows) => (
                    <dl class="prop-desc">
                      <For each={rows()}>
                        {(row) => (
                          <>
                            <dt>{t(row.key)}</dt>
                            <dd>
                              <MessageBody text={row.body} role="assistant" />
                            </dd>
                          </>
                        )}
                      </For>
                    </dl>
                  )}
                </Show>
              </Show>
            </div>
            <Show
              when={live() ? shown().runner_job : null}
              keyed
              fallback={
                <>
                  <div class="conv-column-thread" ref={body} onClick={onColumnLinkClick}>
                    <For each={messages()}>
                      {(message) => <ColumnLineView role={message.role === "user" ? "user" : "assistant"} text={message.content} />}
                    </For>
                    <Show when={pending()}>
                      <PendingLine text={t("progress.thinking")} />
                    </Show>
                  </div>
                  <Composer
                    value={col().draft}
                    placeholder={t("proposal_columns.placeholder")}
                    label={t("proposal_columns.placeholder")}
                    disabled={col().loading || pending()}
                    sendDisabled={pending() || col().draft.trim() === ""}
                    onInput={(value) => state.setDraft(col().key, value)}
                    onSend={() => void state.send(col().key)}
                  />
                </>
              }
            >
              {(jobId) => <RunnerTerminal jobId={jobId} class="pm-terminal-col" interactive />}
            </Show>
          </>
        )}
      </Show>
    </section>
  );
}
