// Dates and repeat rules: recognisers, next occurrences, wording, labels and the picker.
export { DatePicker, type DatePickerProps } from "./DatePicker";
export {
  formatClock,
  formatFullDate,
  formatMonthDay,
  formatMonthYear,
  formatWeekdayShort,
  quickPicks,
  type QuickPick,
} from "./labels";
export { normaliseDigits, parseDatePhrase, parseRecurrence, type RecurrenceMatch } from "./parse";
export {
  RULE_LIMITS,
  atNoon,
  describeRecurrence,
  dueOffRule,
  firstDueIso,
  isDateOnly,
  nextOccurrence,
  occurrenceAfter,
  readRule,
  type RecurrenceRule,
} from "./rule";
