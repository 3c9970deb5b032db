// Texts of the schedules part of the tools area beyond the shared key list.
import type { schedulesTexts as english } from "../en/schedules";

export const schedulesTexts: Record<keyof typeof english, string> = {
  "schedules.day.0": "日",
  "schedules.day.1": "月",
  "schedules.day.2": "火",
  "schedules.day.3": "水",
  "schedules.day.4": "木",
  "schedules.day.5": "金",
  "schedules.day.6": "土",
  "schedules.field.minute": "分",
  "schedules.field.hour": "時",
  "schedules.field.day": "日",
  "schedules.field.month": "月",
  "schedules.field.weekday": "曜日",
  "schedules.error.fields": "cron式は「分 時 日 月 曜日」の5つの項目で書いてください。",
  "schedules.error.characters": "使えるのは数字と「*」「,」「-」「/」だけです",
  "schedules.error.range": "範囲外です",
  "schedules.error.item": "数値でも範囲でもありません",
  "schedules.error.step": "間隔が0か、項目の範囲より大きすぎます",
  "schedules.error.step_base": "間隔の前には「*」か範囲が必要です",
  "schedules.error.backwards": "範囲が逆向きです",
  "schedules.error.never": "この式に当てはまる日付がないため、一度も実行されません。",
  "schedules.days_label": "曜日",
};
