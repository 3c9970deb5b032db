// Unit tests render with the page's language (English under jsdom) loaded,
// as the booted page does.
import { loadDictionary } from "../core/i18n";

await loadDictionary();
