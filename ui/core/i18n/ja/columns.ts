// Texts of the column views beyond the shared key list.
import type { columnsTexts as english } from "../en/columns";

export const columnsTexts: Record<keyof typeof english, string> = {};
