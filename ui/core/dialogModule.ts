// Native file dialogs of the desktop shell. Loaded on demand (its own chunk)
// by the pickers in the gateway module, which hand it the bridge's command
// call; the module imports nothing so that the main script stays one file.
// Outside the desktop every operation rejects, which the pickers turn into
// "nothing chosen".

export type InvokeCommand = <T>(name: string, args?: Record<string, unknown>) => Promise<T>;

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  directory?: boolean;
  multiple?: boolean;
  title?: string;
  filters?: DialogFilter[];
}

export interface SaveDialogOptions {
  defaultPath?: string;
  title?: string;
  filters?: DialogFilter[];
}

function defined(record: Record<string, unknown>): Record<string, unknown> {
  return Object.fromEntries(Object.entries(record).filter(([, value]) => value !== undefined));
}

/** Resolves with the chosen path(s), or null when the dialog was cancelled. */
export function open(invokeCommand: InvokeCommand, options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invokeCommand<string | string[] | null>(
    "dialog:open",
    defined({ directory: options.directory, multiple: options.multiple, title: options.title, filters: options.filters }),
  );
}

/** Resolves with the chosen save location, or null when the dialog was cancelled. */
export function save(invokeCommand: InvokeCommand, options: SaveDialogOptions = {}): Promise<string | null> {
  return invokeCommand<string | null>(
    "dialog:save",
    defined({ default_path: options.defaultPath, title: options.title, filters: options.filters }),
  );
}
