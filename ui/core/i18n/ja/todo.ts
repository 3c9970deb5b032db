// Texts of the todo part of the tools area beyond the shared key list.
import type { todoTexts as english } from "../en/todo";

export const todoTexts: Record<keyof typeof english, string> = {};
