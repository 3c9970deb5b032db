// The readable text and check of cron expressions, for any screen that shows
// a schedule.
export {
  checkCron,
  cronProblemText,
  describeCron,
  sortSchedules,
  weekdayName,
  type CronProblem,
} from "../tools/schedules/cron";
