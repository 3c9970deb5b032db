export { escapeHtml } from "./escapeHtml";
export { renderMessageHtml, type MessageRole } from "./renderMessageHtml";
export { splitArtifacts, artifactDocument, type MessageSegment } from "./artifacts";
export { MessageBody } from "./MessageBody";
export { ArtifactFrame } from "./ArtifactFrame";
export { canPreviewFile, loadFilePreview, type FilePreview } from "./filePreview";
export { stripMetadata, memoNameFromText } from "./text";
export { saveStatus, type SaveStatus, type SaveState } from "./saveStatus";
export { renderedLinkAt, handleRenderedLinkClick, type RenderedLink, type RenderedLinkHandlers } from "./linkClicks";
