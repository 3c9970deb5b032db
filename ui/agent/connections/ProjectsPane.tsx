// Settings → Projects: create a local project from a name or an existing
// folder, and the list of local projects with disconnect and delete.
import { Index, Show, createSignal, onMount } from "solid-js";
import { connectLocalProject, deleteConnection, disconnectConnection, type Connection } from "../../core/api";
import { errorText, isDesktop, pickDirectory } from "../../core/gateway";
import { t } from "../../core/i18n";
import { agentStore } from "../../core/stores/agentStore";
import { confirmDialog } from "../../main/frame/facade";
import { Menu } from "../../core/kit/menu";
import { localProjectFields, localProjects } from "./rules";
import { Button } from "../../core/kit/button";
import { Problem, TextInput } from "../../core/kit/field";
import { Empty } from "../../core/kit/empty";
import { Row } from "../../core/kit/row";
import { Card } from "../../core/kit/card";

export function ProjectsPane() {
  const [name, setName] = createSignal("");
  const [folder, setFolder] = createSignal("");
  const [sending, setSending] = createSignal(false);
  const [error, setError] = createSignal("");

  onMount(() => void agentStore.refreshConnections());

  const blank = () => !name().trim() && !folder().trim();

  async function create(): Promise<void> {
    if (sending() || blank()) return;
    setSending(true);
    setError("");
    try {
      await connectLocalProject(localProjectFields(name(), folder()));
      setName("");
      setFolder("");
      await agentStore.refreshConnections();
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setSending(false);
    }
  }

  async function chooseFolder(): Promise<void> {
    const chosen = await pickDirectory();
    if (chosen) setFolder(chosen);
  }

  /** Disconnect and delete ask first: a project's runs, to-do links and page hang on it. */
  async function change(connection: Connection, action: "disconnect" | "delete"): Promise<void> {
    const question = t(action === "delete" ? "connections.delete_confirm" : "connections.disconnect_confirm");
    const label = t(action === "delete" ? "conn.delete" : "conn.disconnect");
    if (!(await confirmDialog(`${question}\n${connection.label || connection.meta?.path || ""}`, { confirmLabel: label }))) return;
    setError("");
    try {
      if (action === "delete") await deleteConnection(connection.id);
      else await disconnectConnection(connection.id);
      await agentStore.refreshConnections();
    } catch (failure) {
      setError(errorText(failure));
    }
  }

  const onEnter = (e: KeyboardEvent) => {
    if (e.key === "Enter" && !e.isComposing && e.keyCode !== 229) {
      e.preventDefault();
      void create();
    }
  };

  return (
    <div class="conn-pane conn-projects">
      <h2 class="conn-title">{t("conn.local_projects")}</h2>
      <p class="conn-lead">{t("conn.local_lead")}</p>
      <div class="conn-form">
        <div class="conn-form-row">
          <TextInput
            class="conn-input conn-project-name"
            type="text"
            value={name()}
            placeholder={t("conn.project_name")}
            aria-label={t("conn.project_name")}
            onInput={(e) => setName(e.currentTarget.value)}
            onKeyDown={onEnter}
          />
          <Button class="conn-create" variant="primary" disabled={sending() || blank()} onClick={() => void create()}>
            {sending() ? t("conn.connecting") : t("conn.create")}
          </Button>
        </div>
        <div class="conn-form-row">
          <TextInput
            class="conn-input conn-project-folder"
            type="text"
            value={folder()}
            spellcheck={false}
            autocapitalize="off"
            placeholder={t("conn.existing_folder_optional")}
            aria-label={t("conn.existing_folder_optional")}
            onInput={(e) => setFolder(e.currentTarget.value)}
            onKeyDown={onEnter}
          />
          <Show when={isDesktop()}>
            <Button class="conn-choose-folder" onClick={() => void chooseFolder()}>
              {t("conn.choose_folder")}
            </Button>
          </Show>
        </div>
      </div>
      <Problem class="conn-error" role="alert">
        {error()}
      </Problem>
      <Show when={localProjects(agentStore.connections()).length > 0} fallback={<Empty class="conn-empty">{t("conn.no_local")}</Empty>}>
        <Card as="ul" class="conn-list">
          <Index each={localProjects(agentStore.connections())}>
            {(connection) => <ProjectRow connection={connection()} change={change} />}
          </Index>
        </Card>
      </Show>
    </div>
  );
}

function ProjectRow(props: { connection: Connection; change(connection: Connection, action: "disconnect" | "delete"): unknown }) {
  return (
    <Row
      as="li"
      class="conn-project"
      data-connection={props.connection.id}
      data-status={props.connection.status}
      title={props.connection.label}
      titleClass="conn-row-label"
      detail={props.connection.meta?.path ?? ""}
      detailClass="conn-row-path"
      mono
    >
      <Menu
        label={t("conn.menu")}
        triggerClass="conn-menu-btn"
        class="conn-menu"
        items={[
          { class: "conn-menu-item conn-item-disconnect", label: t("conn.disconnect"), onSelect: () => props.change(props.connection, "disconnect") },
          { class: "conn-menu-item conn-item-delete", label: t("conn.delete"), danger: true, onSelect: () => props.change(props.connection, "delete") },
        ]}
      />
    </Row>
  );
}
