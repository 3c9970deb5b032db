// Texts the window's frame and views show beyond the shared key list.
export const frameTexts = {
  "coming.agent": "エージェントが提案する作業と、実行中のタスクがここに表示されます。",
  "coming.projects": "接続したプロジェクトが、作業や履歴とともにここに表示されます。",
  "coming.todo": "ToDo リストがここに表示されます。",
  "coming.memo": "メモがここに表示されます。",
  "coming.diary": "エージェントがつける毎日のログがここに表示されます。",
  "coming.detail": "この項目はこのバージョンではまだ表示できません。",
  "coming.columns": "複数の会話を並べて表示する画面がここに表示されます。",
  "coming.proposal_columns": "複数の提案をターミナルとともに並べて表示する画面がここに表示されます。",
  "columns.back": "チャットに戻る",
  // chat header menu, thread rows and history search
  "search.role_title": "タイトル",
  "thread.tag_filter_clear": "タグの絞り込みを解除",
};
