// Gateway access: which gateway to talk to, the request primitive and the
// small helpers every screen shares.
export {
  DEFAULT_BASE_URL,
  DEFAULT_LIVE_CHANNEL_URL,
  TOKEN_HEADER,
  TOKEN_STORAGE_KEY,
  computeGatewaySetting,
  type GatewayEnv,
  type GatewaySetting,
  type RemoteConnection,
  type SettingKind,
} from "./setting";
export {
  gatewayBaseUrl,
  liveChannelUrl,
  remoteConnection,
  isRemote,
  saveRemoteConnection,
  clearRemoteConnection,
  accessRefused,
  lastKnownSince,
} from "./state";
export { accessKeyFromPaste, checkAccessKey, type KeyCheck } from "./access";
export {
  gatewayRequest,
  gatewayHealth,
  fileUrl,
  statusError,
  ensureOk,
  restartService,
  restartServiceAndReload,
  type GatewayHealth,
  type RestartResult,
} from "./request";
export { parseShareLink, testRemoteConnection, remoteHost, type RemoteTestResult } from "./remote";
export {
  isDesktop,
  isTouchDevice,
  isAndroidWebView,
  newConversationId,
  readFileAsDataUrl,
  formatByteSize,
  errorText,
} from "./helpers";
export { openExternalUrl, openLocalPath, openFile } from "./openers";
export { pickSaveFile, pickBackupArchive, pickDirectory } from "./pickers";
