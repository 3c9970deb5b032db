// Texts of the connection sections (projects, outside services, channels) of the settings beyond the shared key list.
import type { connectionsTexts as english } from "../en/connections";

export const connectionsTexts: Record<keyof typeof english, string> = {
  "connections.external_lead":
    "エージェントは読み取りだけ行います。書き込み・送信・削除は一切しません。認証情報はエージェントが動いているコンピューター上のサービスに保存され、あとから表示されることはありません。",
  "connections.disconnect_confirm": "このプロジェクトの接続を解除しますか？一覧には残りますが、実行先やプロジェクトの候補には出なくなります。",
  "connections.delete_confirm": "このプロジェクトの接続を削除しますか？フォルダとファイルはそのまま残ります。",
};
