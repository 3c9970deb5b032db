import { ComingSoon } from "../../main/frame/facade";

/** Settings section "projects": local-project connections. */
export function ProjectsSection() {
  return <ComingSoon textKey="coming.detail" />;
}

/** Settings section "externalServices": token providers and Google. */
export function ExternalServicesSection() {
  return <ComingSoon textKey="coming.detail" />;
}

/** Settings section "channels": chat channels from the environment keys. */
export function ChannelsSection() {
  return <ComingSoon textKey="coming.detail" />;
}
