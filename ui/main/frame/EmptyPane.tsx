import { PRODUCT_NAME } from "../logic/notifications";

/** The faint product mark shown where a tab has nothing open. */
export function EmptyPane(props: { detail?: string }) {
  return (
    <div class="empty-pane" data-detail={props.detail}>
      <span class="empty-pane-mark" aria-hidden="true">
        {PRODUCT_NAME}
      </span>
    </div>
  );
}
