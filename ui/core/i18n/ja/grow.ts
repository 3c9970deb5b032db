// Texts of the grow part of the tools area beyond the shared key list.
import type { growTexts as english } from "../en/grow";

export const growTexts: Record<keyof typeof english, string> = {
  "grow.section.title": "育てる",
  "grow.section.lead": "エージェントがあなたについて覚えている内容です。テーマを開くと確認・修正できます。",
  "grow.section.themes": "テーマ",
  "grow.section.theme_empty": "まだありません",
  "grow.section.questions": "エージェントが尋ねる質問",
  "grow.section.import": "資料を取り込む",
  "grow.section.load_error": "テーマを読み込めませんでした。",
  "grow.theme.empty": "このテーマにはまだ何も覚えていません。",
  "grow.theme.empty_save_confirm": "内容が空です。保存すると、このテーマに覚えた内容がすべて削除されます。続けますか？",
  "grow.theme.editor_label": "テーマのメモ（Markdown）",
  "grow.import.text_label": "学習させるテキスト",
  "grow.import.use_text": "このテキストから学ぶ",
  "grow.import.nothing_found": "覚えておくべき内容は見つかりませんでした。",
  "grow.import.progress_label": "分析の進み具合",
};
