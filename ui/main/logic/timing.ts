// Timers and intervals of the main window, chat and thread list (milliseconds).

/** Reload of the app information and forced shell update check. */
export const APP_INFO_REFRESH_MS = 3_600_000;
/** Shell update check, at most once per this period unless forced. */
export const UPDATE_CHECK_THROTTLE_MS = 300_000;
/** Reload of the threads from other channels. */
export const EXTERNAL_THREADS_REFRESH_MS = 15_000;
/** Clock that refreshes date groups and relative times of the thread list. */
export const THREAD_CLOCK_MS = 60_000;
/** Check mark after copying a line or saving it to a memo. */
export const LINE_MARK_MS = 1_500;
/** A line found by a history search stays marked this long. */
export const SEARCH_HIT_MARK_MS = 1_800;
/** Pause after the last change of the search text before searching. */
export const SEARCH_DEBOUNCE_MS = 200;
/** Rotation of the "starting the introduction" sub line. */
export const GROW_STARTING_ROTATE_MS = 2_200;
/** Largest height of the composer before it scrolls (pixels). */
export const COMPOSER_MAX_HEIGHT_PX = 200;
/** Wide layout above this viewport width (pixels). */
export const NARROW_LAYOUT_MAX_PX = 720;
