// Texts of the connection sections (projects, outside services, channels) of the settings beyond the shared key list.
export const connectionsTexts = {
  // Said wherever the credentials are not in a macOS keychain: Linux, a browser, a phone.
  "connections.external_lead":
    "The agent only reads from these services — it never writes, sends, or deletes anything. Credentials are kept by the agent service on the computer it runs on and are never shown again.",
  "connections.disconnect_confirm": "Disconnect this project? It stays listed, but runs and project lists no longer offer it.",
  "connections.delete_confirm": "Delete this project connection? The folder and its files are left as they are.",
};
