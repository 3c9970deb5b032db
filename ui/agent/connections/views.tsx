import "./connections.css";
import { ChannelsPane } from "./ChannelsPane";
import { ProjectsPane } from "./ProjectsPane";
import { ServicesPane } from "./ServicesPane";

/** Settings section "projects": local-project connections. */
export function ProjectsSection() {
  return <ProjectsPane />;
}

/** Settings section "externalServices": token providers and Google. */
export function ExternalServicesSection() {
  return <ServicesPane />;
}

/** Settings section "channels": chat channels from the environment keys. */
export function ChannelsSection() {
  return <ChannelsPane />;
}
