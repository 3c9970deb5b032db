// The introduction conversation, started once per page for a new user.
import { completeOnboarding } from "../core/api";
import { shouldStartOnboarding, type StageInputs } from "./logic/stages";

export interface OnboardingInputs extends StageInputs {
  /** Starts the introduction conversation in the chat; false or a rejection means it did not start. */
  startIntro(): Promise<unknown>;
  /** Clears the needs-onboarding flag held by the window. */
  clearNeedsOnboarding(): void;
}

export interface OnboardingDeps {
  completeOnboarding(): Promise<unknown>;
}

/** Returns `runOnboardingIfDue` with its own once-only mark (one per page in the app). */
export function createOnboarding(deps: OnboardingDeps = { completeOnboarding }) {
  let started = false;
  return async function runOnboardingIfDue(inputs: OnboardingInputs): Promise<boolean> {
    if (!shouldStartOnboarding(inputs, started)) return false;
    started = true;
    inputs.clearNeedsOnboarding();
    let began: boolean;
    try {
      began = (await inputs.startIntro()) !== false;
    } catch {
      began = false;
    }
    if (!began) return false;
    try {
      await deps.completeOnboarding();
    } catch {
      // the gateway asks again after the next reload
    }
    return true;
  };
}

/**
 * Starts the introduction conversation when the window's flags say it is due: the gateway
 * asks for it, set-up is done and the live channel is up. Runs at most once per page.
 */
export const runOnboardingIfDue = createOnboarding();
