export { DialogHost } from "./DialogHost";
export { confirmDialog, promptDialog, type ConfirmOptions, type PromptOptions } from "./dialogState";
