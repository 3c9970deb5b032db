// State of the Agents tab that lives as long as the main window: the request
// form's instruction, target pick and runner selects, and whether the done
// group is open. The tasks, briefing and generation state are the agent store's.
import { createMemo, createRoot, createSignal } from "solid-js";
import { agentStore } from "../../core/stores/agentStore";
import { rememberedProject } from "../../main/frame/facade";
import { modelStore } from "../../core/stores/modelStore";
import {
  availableProviders,
  chooseEffort,
  chooseModel,
  chooseProvider,
  eligibleTargets,
  runnerFromSettings,
  settleRunner,
  targetValue,
  type RunnerPick,
} from "./rules";

function createBoardState() {
  const [instruction, setInstruction] = createSignal("");
  const [targetPick, setTargetPick] = createSignal({ value: "", picked: false });
  const [ownRunner, setOwnRunner] = createSignal<RunnerPick | null>(null);
  const [doneOpen, setDoneOpen] = createSignal(false);

  const targets = createMemo(() => eligibleTargets(agentStore.connections()));
  // Until the user picks, the target is the project they came from (else "all projects").
  const target = () => targetValue(targetPick(), rememberedProject(), targets());

  const providers = createMemo(() => availableProviders((provider) => modelStore.runnerAvailable(provider)));
  // The selects follow the agent settings until the user changes one of them.
  const runner = createMemo(() => settleRunner(ownRunner() ?? runnerFromSettings(agentStore.settings()), providers()));

  const changeRunner = (next: (pick: RunnerPick) => RunnerPick) => setOwnRunner(next(runner()));

  /**
   * Sends the instruction as a request for proposals. The field empties at
   * once; when the gateway refuses the request the text comes back, so the
   * user can fix and resend it rather than type it again.
   */
  async function generate(): Promise<void> {
    if (agentStore.morningBusy()) return;
    const text = instruction();
    setInstruction("");
    const pick = runner();
    const choice =
      providers().length > 0 ? { provider: pick.provider, model: pick.model || undefined, effort: pick.effort || undefined } : {};
    const outcome = await agentStore.generateMorning(text, target() || undefined, choice);
    if (outcome === "failed" && instruction() === "") setInstruction(text);
  }

  return {
    instruction,
    setInstruction,
    targets,
    target,
    pickTarget: (value: string) => setTargetPick({ value, picked: true }),
    providers,
    runner,
    pickProvider: (provider: string) => changeRunner((pick) => chooseProvider(pick, provider)),
    pickModel: (model: string) => changeRunner((pick) => chooseModel(pick, model)),
    pickEffort: (effort: string) => changeRunner((pick) => chooseEffort(pick, effort)),
    doneOpen,
    toggleDone: () => setDoneOpen((open) => !open),
    generate,
  };
}

export type BoardState = ReturnType<typeof createBoardState>;

let shared: BoardState | undefined;

/** The window's one board state, made on first use. */
export function boardState(): BoardState {
  shared ??= createRoot(() => createBoardState());
  return shared;
}

/** Drops the window's board state, so each test starts from a fresh window. */
export function resetBoardStateForTest(): void {
  shared = undefined;
}
