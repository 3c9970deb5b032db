/*
 * Translates skill and template records into Japanese from a fixed table keyed by id. english_of
 * finds the shipped English texts of the same id (a template's first, else a built-in's).
 * translate_record replaces a field only while it still equals that English text, so user-edited
 * texts stay. It also recurses into the nested "skill" and "template" members of a detail answer.
 * Ids without a table entry or without shipped English are left untouched.
 */
#include "skills/language.h"

#include <array>
#include <string_view>
#include <vector>

#include "skills/builtins.h"
#include "skills/catalogue.h"

namespace korvel::skills {

namespace {

using Json = nlohmann::json;

// The details lines correspond one to one with the English details of the same id.
struct Japanese {
  const char* id;
  const char* name;
  const char* description;
  std::vector<const char*> details;
};

// A function-local static, built once on first use.
const std::vector<Japanese>& japanese() {
  static const std::vector<Japanese> table = {
      {"todo-add", "やることを追加", "本文・メモ・期限・繰り返しを指定してやることを追加します。",
       {"新しい項目をやることリストに入れて返します。"}},
      {"todo-edit", "やることを編集",
       "やることの本文・メモ・期限・繰り返し・状態を変更します。",
       {"指定した項目だけが変わります。"}},
      {"todo-done", "やることを完了", "やることを完了にします。繰り返しのものは次の日付に移ります。",
       {"繰り返しのやることは規則から次の期限が決まります。"}},
      {"todo-delete", "やることを削除", "やることを削除します。",
       {"項目と添付ファイルが削除されます。"}},
      {"diary-list", "日記の一覧", "日記と振り返りを一覧にします。",
       {"エージェントとユーザーが書く毎日の記録を読みます。"}},
      {"diary-read", "日記を読む", "ある日付の日記を読みます。",
       {"その日に日記がなければ何も返しません。"}},
      {"diary-write", "日記を書く", "ある日付の日記に書き足します。",
       {"その日の日記がなければ作られます。"}},
      {"memo-vector-search", "メモを探す", "問いに最も近いメモを探します。",
       {"問いとの近さでメモを並べます。"}},
      {"schedule-edit", "スケジュールを編集",
       "スケジュールの実行時刻を変更します（5 項目の cron 形式）。",
       {"変更はサービスの再起動後に有効になります。"}},
      {"schedule-remove", "スケジュールを削除", "スケジュールを削除します。",
       {"変更はサービスの再起動後に有効になります。"}},
      {"skills-enable", "スキルを有効にする", "スキルを再び有効にします。",
       {"有効なスキルは、頼まれたとき・フレーズ・コマンド・スケジュールで実行されます。"}},
      {"skills-disable", "スキルを無効にする", "再び有効にするまでスキルを止めます。",
       {"無効なスキルはスケジュールの実行も含め、すべての実行を断ります。"}},
      {"todo-weekly-review", "週の振り返り",
       "できたこと・残っていること・次にやることを書き込む週の振り返りノートを作ります。",
       {"スキルのノートに weekly-review-<date>.md を書きます。",
        "焦点を指定すると「来週」の下に書かれます。"}},
      {"memo-inbox", "メモの受け箱", "思いついたことを 1 日 1 つのノートに集めます。",
       {"実行のたびに inbox-<date>.md に時刻つきの行を足します。"}},
      {"schedule-morning-brief", "朝のブリーフ", "毎朝 8:00 に短いブリーフを用意します。",
       {"取り込むと毎日 8:00 に実行するスケジュールが加わります。",
        "スキルのノートに brief-<date>.md を書きます。"}},
      {"profile-check", "プロフィールの確認",
       "エージェントのプロフィール文書のうち、まだ空のものを知らせます。",
       {"soul・user・memory・decisions の文書を読みます。",
        "それぞれの大きさを profile-check-<date>.md に書きます。"}},
      {"diary-mood", "気分の記録", "1〜5 の気分と短いメモを記録し、ダッシュボードに表示します。",
       {"実行のたびにその日の気分（1〜5）とメモを記録します。",
        "ダッシュボードに最近の記録を描きます。"}},
      {"model-roles-report", "モデルの一覧",
       "設定されたモデルと、チャットと作成を担うモデルを一覧にします。",
       {"モデルの登録内容を models-<date>.md に書きます。"}},
      {"news-digest", "ニュースのまとめ", "フォローしている話題のまとめを書きます。",
       {"ニュースサービスのキーが必要です。", "話題ごとの節を news-<date>.md に書きます。"}},
  };
  return table;
}

// A linear search; gives nullptr for ids with no entry, such as a user's own skills.
const Japanese* japanese_of(std::string_view id) {
  for (const auto& j : japanese()) {
    if (id == j.id) return &j;
  }
  return nullptr;
}

struct English {
  std::string name, description;
  std::vector<std::string> details;
};

// The texts the gateway ships for an id: a template's, else a built-in's.
std::optional<English> english_of(const std::string& id) {
  // Templates are searched first; a built-in info with an empty description is taken to mean no
  // built-in of that id.
  if (const Template* t = find_template(id)) return English{t->name, t->description, t->details};
  const BuiltinInfo info = builtin_info(id);
  if (info.description.empty()) return std::nullopt;
  return English{info.name, info.description, info.details};
}

void replace_if_shipped(Json& record, const char* key, const std::string& shipped,
                        const char* japanese) {
  auto it = record.find(key);
  // Replaces only a string value equal to the shipped English text; edited or non-string values
  // stay as they are.
  if (it != record.end() && it->is_string() && *it == shipped) *it = japanese;
}

}  // namespace

void translate_record(Json& record, util::Lang lang) {
  // Other languages and non-object records are returned unchanged.
  if (lang != util::Lang::ja || !record.is_object()) return;
  // Nested members go first, because an outer detail answer has no "id" of its own and would stop
  // at the next check.
  for (const char* nested : {"skill", "template"}) {
    if (auto it = record.find(nested); it != record.end() && it->is_object())
      translate_record(*it, lang);
  }
  auto id_it = record.find("id");
  if (id_it == record.end() || !id_it->is_string()) return;
  const std::string id = *id_it;
  const Japanese* ja = japanese_of(id);
  auto en = english_of(id);
  if (!ja || !en) return;
  replace_if_shipped(record, "name", en->name, ja->name);
  replace_if_shipped(record, "description", en->description, ja->description);
  // The dashboard title is the skill's name, so it is matched against the English name.
  if (auto view = record.find("view"); view != record.end() && view->is_object())
    replace_if_shipped(*view, "title", en->name, ja->name);
  // Details are replaced as a whole, and only when the list equals the shipped one and both tables
  // have the same number of lines; otherwise they stay in English.
  auto details = record.find("details");
  if (details != record.end() && *details == Json(en->details) &&
      ja->details.size() == en->details.size())
    *details = ja->details;
}

}  // namespace korvel::skills
