// 電話などのブラウザで使う Web アプリの文言: アクセスキー、届かないコンピューター、ファイルのプレビュー。
export const phoneTexts = {
  "access.refused_title": "この端末にはアクセスキーが必要です",
  "access.refused_body": "Korvel のゲートウェイは動いていますが、このページのアクセスキーを受け付けませんでした。キー付きのアドレスを開いてください。コンピューターの「設定 → リモートアクセス」でコピーするか、そこで「korvel service address」を実行すると表示されます。",
  "access.paste_label": "キー付きのアドレス、またはキーだけ",
  "access.paste_submit": "接続",
  "access.checking": "確認しています…",
  "access.err_empty": "アドレス全体（末尾が ?token=…）かキーそのものを貼り付けてください。",
  "access.err_refused": "このキーは受け付けられませんでした。コンピューターでアドレスをもう一度コピーしてください。",
  "access.err_unreachable": "コンピューターに接続できませんでした。電源が入っていて Korvel が起動しているか確認し、もう一度お試しください。",
  "offline.banner": "コンピューターに接続できません。表示中の内容は以前に読み込んだもので、接続が戻ると更新されます。",
  "offline.lists_unknown": "一覧を読み込めません。いまコンピューターに接続できません。",
  "offline.last_known": "前回読み込んだ一覧です。読み込み時刻:",
  "offline.view_failed": "この画面を読み込めませんでした。コンピューターに接続できない可能性があります。接続が戻ったらもう一度お試しください。",
  "offline.view_retry": "再試行",
  "preview.image_alt": "実行フォルダーの画像",
  "preview.open_failed": "このファイルはここでは表示できません。",
};
