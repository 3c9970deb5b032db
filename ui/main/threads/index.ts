export { ThreadSidebar } from "./ThreadSidebar";
export { ThreadTitle } from "./ThreadTitle";
export { ConversationActions } from "./ConversationActions";
export { ExternalViewBanner } from "./ExternalViewBanner";
export { ChannelBadge } from "./ExternalSection";
export * from "./threadActions";
