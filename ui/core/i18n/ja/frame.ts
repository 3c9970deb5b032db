// Texts the window's frame and views show beyond the shared key list.
export const frameTexts = {
  "coming.detail": "この項目はこのバージョンではまだ表示できません。",
  "columns.back": "戻る",
  // chat header menu, thread rows and history search
  "search.role_title": "タイトル",
  "thread.tag_filter_clear": "タグの絞り込みを解除",
  // chat: interrupted answers, the offline line and messages waiting for the connection
  "chat.interrupted": "回答の途中でゲートウェイとの接続が切れました。",
  "chat.retry": "再試行",
  "chat.retry_offline": "接続が戻ると再試行できます",
  "compose.offline": "ゲートウェイに接続していません。再接続を試みています。入力はそのまま続けられます。",
  "compose.waiting": "接続していません。接続が戻りしだい、このメッセージを送信します。",
  "compose.cancel_waiting": "送信しない",
  // set-up wizard: where keys are kept, the nothing-connected warning; the gateway's version update
  "setup.keys_hint_computer": "どれか1つのプロバイダのキーを入力してください。キーはこのコンピュータ内にのみ保存されます。",
  "setup.keys_hint_gateway": "どれか1つのプロバイダのキーを入力してください。キーは Korvel のゲートウェイが動いているコンピュータ内にのみ保存されます。",
  "setup.tabs_label": "AIの接続方法",
  "setup.nothing_connected": "まだ何も接続されていません（CLI 未検出・Ollama 停止中・APIキー未入力）。いずれかがないとエージェントは返答できません。ここで接続するか、このまま続けてあとから設定で追加してください。",
  "setup.continue_anyway": "このまま続ける",
  "setup.aligning": "ゲートウェイをこのアプリと同じバージョンに更新しています… 作業はそのまま続けられます（接続が一時的に切れることがあります）。",
  "setup.aligned": "ゲートウェイを更新しました。",
  "setup.align_failed": "ゲートウェイを更新できませんでした。現在のバージョンのまま動いています。",
  "setup.align_dismiss": "閉じる",
  // image lightbox and the palette's heading
  "lightbox.label": "画像",
  "lightbox.close": "画像を閉じる",
  "toast.region": "通知",
  "palette.title": "クイックパレット",
  // date picker
  "date.picker": "日付を選択",
  "date.calendar": "カレンダー",
  "date.quick_picks": "候補",
  // settings: application update
  "settings.update_check_failed": "更新を確認できませんでした。時間をおいてもう一度お試しください。",
  "settings.appearance_hint_device": "アプリの見た目を選びます。システムはこの端末の設定に合わせます。",
};
