import { createSignal } from "solid-js";

export interface ConfirmOptions {
  confirmLabel?: string;
}

export interface PromptOptions {
  placeholder?: string;
  confirmLabel?: string;
  initial?: string;
}

export interface ConfirmRequest extends ConfirmOptions {
  message: string;
  answer: (ok: boolean) => void;
}

export interface PromptRequest extends PromptOptions {
  message: string;
  answer: (text: string | null) => void;
}

const [confirmRequest, setConfirmRequest] = createSignal<ConfirmRequest | null>(null);
const [promptRequest, setPromptRequest] = createSignal<PromptRequest | null>(null);
const [promptText, setPromptText] = createSignal("");

export { confirmRequest, promptRequest, promptText, setPromptText };

/** Asks a yes/no question; a newer question answers an open one with false. */
export function confirmDialog(message: string, options: ConfirmOptions = {}): Promise<boolean> {
  confirmRequest()?.answer(false);
  return new Promise((resolve) => {
    const request: ConfirmRequest = {
      ...options,
      message,
      answer: (ok) => {
        if (confirmRequest() === request) setConfirmRequest(null);
        resolve(ok);
      },
    };
    setConfirmRequest(request);
  });
}

/** Asks for a text; resolves with it exactly as typed, or null when cancelled. */
export function promptDialog(message: string, options: PromptOptions = {}): Promise<string | null> {
  promptRequest()?.answer(null);
  return new Promise((resolve) => {
    const request: PromptRequest = {
      ...options,
      message,
      answer: (text) => {
        if (promptRequest() === request) setPromptRequest(null);
        resolve(text);
      },
    };
    setPromptText(options.initial ?? "");
    setPromptRequest(request);
  });
}
