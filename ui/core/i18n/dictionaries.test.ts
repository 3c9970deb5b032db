import { describe, expect, it } from "vitest";
import keyList from "./keys.txt?raw";
import { en } from "./en";
import { ja } from "./ja";

const expectedKeys = keyList.split("\n").filter((line) => line !== "");
const dictionaries = { en, ja } as Record<string, Record<string, string>>;

// The only text that is intentionally empty: the day unit after a number
// field, which English does not need.
const intentionallyEmpty = new Set(["en:schedules.day_of_month_unit"]);

describe("message dictionaries", () => {
  it("the key list holds 665 distinct keys", () => {
    expect(expectedKeys).toHaveLength(665);
    expect(new Set(expectedKeys).size).toBe(665);
  });

  it.each(["en", "ja"])("%s holds every listed key", (language) => {
    const missing = expectedKeys.filter((key) => !(key in dictionaries[language]));
    expect(missing).toEqual([]);
  });

  it("both languages hold the same keys", () => {
    expect(Object.keys(ja).sort()).toEqual(Object.keys(en).sort());
  });

  it.each(["en", "ja"])("%s texts are non-empty plain text without placeholders", (language) => {
    const faults = Object.entries(dictionaries[language]).filter(([key, text]) => {
      if (typeof text !== "string") return true;
      if (text.trim() === "") return !intentionallyEmpty.has(`${language}:${key}`);
      return /[<>{}]|%s|\$\{/.test(text);
    });
    expect(faults).toEqual([]);
  });

  it("keeps the two prefix texts ending in a space", () => {
    expect([en["progress.tool"], ja["progress.tool"]]).toEqual(["Running tool: ", "ツール実行中: "]);
    expect([en["progress.build_prefix"], ja["progress.build_prefix"]]).toEqual(["build: ", "build: "]);
  });
});

describe("shared texts", () => {
  it.each([
    ["common.click_to_open", "Click to open", "クリックで開く"],
    ["confirm.delete", "Delete", "削除"],
    ["confirm.cancel", "Cancel", "キャンセル"],
    ["confirm.ok", "OK", "OK"],
    ["status.ok", "Agent ready", "Agent 接続中"],
    ["status.down", "Agent unavailable", "Agent に接続できません"],
    ["status.connecting", "Connecting to agent…", "Agent に接続中…"],
    ["role.user", "You", "あなた"],
    ["role.assistant", "Agent", "エージェント"],
    ["role.error", "Error", "エラー"],
    ["role.system", "System", "システム"],
    ["tabs.agent", "Agents", "エージェント"],
    ["tabs.chat", "Chats", "会話"],
    ["tabs.todo", "To-do", "ToDo"],
    ["tabs.memo", "Memos", "メモ"],
    ["tabs.diary", "Log", "ログ"],
    ["tabs.projects", "Projects", "プロジェクト"],
    ["tabs.settings", "Settings", "設定"],
    ["nav.menu", "Menu", "メニュー"],
    ["nav.close_menu", "Close", "閉じる"],
    ["mode.build", "Build", "ビルド"],
    ["notify.reply_title", "Agent replied", "Agent からの返信"],
    ["notify.review_ready_title", "Ready for review", "レビュー待ちになりました"],
    ["search.empty", "No matches", "該当なし"],
    ["search.clear", "Clear search", "検索をクリア"],
    ["progress.thinking", "Thinking…", "考え中…"],
    ["progress.sending", "Sending…", "送信中…"],
    ["progress.tool", "Running tool: ", "ツール実行中: "],
    ["progress.model_failed", "Model call failed", "モデル呼び出しに失敗"],
    ["progress.build_prefix", "build: ", "build: "],
  ])("%s", (key, english, japanese) => {
    expect(dictionaries.en[key]).toBe(english);
    expect(dictionaries.ja[key]).toBe(japanese);
  });
});

describe("texts shown by the screens", () => {
  it.each([
    ["palette.placeholder", "Talk to Korvel…", "Korvel に話しかける…"],
    ["setup.title", "Welcome to Korvel", "Korvel へようこそ"],
    ["settings.service_command", "Restart: korvel service restart", "再起動: korvel service restart"],
    [
      "compose.gateway_down",
      "Cannot connect to the mac-local gateway. Check `korvel service status`.",
      "mac-local gateway につながっていません。`korvel service status` を確認してください。",
    ],
    [
      "settings.connection_how_to",
      "On the other Mac, open Settings → Remote access, start sharing under “Share this Mac,” then paste the link here.",
      "接続先のMacの「設定 → リモート接続」で「このMacを共有」を開始し、表示されたリンクをここに貼り付けてください。",
    ],
    ["settings.backup", "Backup & restore", "バックアップ / 復元"],
    ["agent.status.approval_required", "Needs approval", "承認待ち"],
    ["agent.group.attention", "Needs attention", "要対応"],
    ["pm.kind.investigation", "Investigation", "調査"],
    ["project.run.status.cancelled", "Cancelled", "取消"],
    ["project.memory.source.meeting", "Meeting", "議事録"],
    ["conn.connect_save_token", "Connect (save token)", "接続（トークンを保存）"],
    ["todo.placeholder", "Add a to-do…", "新しい ToDo…"],
    ["memo.delete_confirm", "Delete this memo?", "このメモを削除しますか？"],
    ["schedules.freq.custom", "Custom (cron)", "カスタム (cron)"],
    ["grow.starting.sub4", "Pulling up a chair…", "椅子を少し近づけています…"],
    ["date.input_both", "Type a date or repeat (e.g. every Thursday)", "日付や繰り返しを入力（例: 木曜 / 隔週金曜）"],
    ["columns.status_down", "Disconnected", "切断されました"],
    ["thread.link_not_found", "Thread not found. It may have been deleted.", "スレッドが見つかりません。削除された可能性があります。"],
    ["schedules.day_of_month_unit", "", "日"],
  ])("%s", (key, english, japanese) => {
    expect(dictionaries.en[key]).toBe(english);
    expect(dictionaries.ja[key]).toBe(japanese);
  });

  it("writes connection guides as one step per line", () => {
    for (const provider of ["gmail", "google_calendar", "notion", "slack", "github"]) {
      const key = `conn.guide.${provider}`;
      const steps = dictionaries.en[key].split("\n");
      expect(steps.length).toBeGreaterThan(1);
      expect(dictionaries.ja[key].split("\n")).toHaveLength(steps.length);
    }
  });
});
