import { createEffect, createRoot, createSignal, on, onCleanup } from "solid-js";
import { t } from "../../core/i18n";
import { MessageBody, splitArtifacts } from "../../core/render";
import { chatState } from "../../core/stores/chatState";
import { followToEnd, isNearBottom } from "./scrolling";
import { createStreamSplitter, rendersAlikeInBlocks } from "./streamChunks";

// The answer while it streams, built block by block: a finished block is
// rendered once and never again, only the block still growing is rendered on
// each frame. Finished blocks are kept in groups; a full group skips layout and
// painting while off screen, keeping the height it was laid out with, so a long
// answer costs the same per frame at its end as at its start. When the final reply repeats the streamed text, its line takes
// these blocks as they are instead of rendering the whole answer again.

/** A group of finished blocks ends after this many blocks or characters. */
const GROUP_BLOCKS = 32;
const GROUP_CHARS = 8_000;
const BLOCK_GAP = "0.8em";

interface Block {
  text: string;
  element: HTMLElement;
  dispose(): void;
}

interface GrowingBlock extends Block {
  show(text: string): void;
}

function growingBlock(initial: string, first: boolean): GrowingBlock {
  return createRoot((dispose) => {
    const [text, setText] = createSignal(initial);
    const element = (<MessageBody text={text()} role="assistant" />) as HTMLElement;
    if (!first) element.style.marginTop = BLOCK_GAP;
    return {
      get text() {
        return text();
      },
      element,
      dispose,
      show: (next: string) => setText(next),
    };
  });
}

function finishedBlock(text: string, first: boolean): Block {
  return createRoot((dispose) => {
    const element = (<MessageBody text={text} role="assistant" />) as HTMLElement;
    if (!first) element.style.marginTop = BLOCK_GAP;
    return { text, element, dispose };
  });
}

const artifactsOf = (text: string) =>
  splitArtifacts(text).flatMap((segment) => (segment.kind === "artifact" ? [segment.html] : []));

/** The rendered blocks of one streamed answer. */
class StreamBody {
  readonly root: HTMLDivElement;
  /** The text shown so far. */
  text = "";
  /** The blocks now belong to the finished answer's line. */
  taken = false;
  private splitter = createStreamSplitter();
  private done: Block[] = [];
  private tail: GrowingBlock | null = null;
  private groups: HTMLElement[] = [];
  private groupBlocks = 0;
  private groupChars = 0;
  /** Groups before this index skip their off-screen layout, with their laid-out height. */
  private measured = 0;

  constructor() {
    this.root = document.createElement("div");
    this.root.className = "streamed-blocks";
  }

  show(text: string): void {
    if (this.taken) return;
    const blocks = this.splitter.split(text);
    const finished = this.splitter.finished();
    // A text that does not continue the shown one (cleared, started again).
    if (finished < this.done.length || (this.done.length > 0 && blocks[0] !== this.done[0]!.text)) this.clear();
    this.text = text;
    for (let i = this.done.length; i < finished; i++) this.finish(blocks[i]!);
    const growing = finished < blocks.length ? blocks[finished]! : null;
    if (growing === null) {
      this.dropTail();
    } else if (this.tail) {
      if (this.tail.text !== growing) this.tail.show(growing);
    } else {
      this.tail = growingBlock(growing, this.done.length === 0);
      this.root.append(this.tail.element);
    }
  }

  /**
   * Lets every full group skip its layout while off screen, with the height it
   * was laid out with, so that it keeps that height wherever its blocks go (a
   * group moved elsewhere counts as off screen until the next frame). Cheap
   * only while layout is clean, as it is right after the view measured its
   * scroll position.
   */
  settleFullGroups(): void {
    if (!this.root.isConnected) return;
    const full = this.groups.length - 1;
    for (; this.measured < full; this.measured++) {
      const group = this.groups[this.measured]!;
      group.style.containIntrinsicSize = `auto ${group.offsetHeight}px`;
      group.style.contentVisibility = "auto";
    }
  }

  /**
   * The blocks as the body of the finished answer `text`, or null when they
   * cannot be: the text does not continue the streamed one, or rendering it
   * block by block would not give what rendering it whole gives.
   */
  handOver(text: string): HTMLElement | null {
    if (this.taken || !text.startsWith(this.text)) return null;
    this.settleFullGroups();
    this.show(text);
    const blocks = [...this.done.map((b) => b.text), ...(this.tail ? [this.tail.text] : [])];
    if (blocks.length > 1) {
      if (!this.splitter.exact() || !rendersAlikeInBlocks(text)) return null;
      // An artifact is framed whole only when no block boundary runs through it.
      const whole = artifactsOf(text);
      if (whole.length > 0 && whole.join("\u0000") !== blocks.flatMap(artifactsOf).join("\u0000")) return null;
    }
    this.taken = true;
    this.root.classList.add("message-body");
    return this.root;
  }

  dispose(): void {
    for (const block of this.done) block.dispose();
    this.tail?.dispose();
    this.done = [];
    this.tail = null;
  }

  private finish(text: string): void {
    let block: Block;
    if (this.tail && this.tail.text === text) {
      block = this.tail;
      this.tail = null;
    } else {
      this.dropTail();
      block = finishedBlock(text, this.done.length === 0);
    }
    if (this.groups.length === 0 || this.groupBlocks >= GROUP_BLOCKS || this.groupChars >= GROUP_CHARS) {
      const group = document.createElement("div");
      group.className = "streamed-group";
      this.root.insertBefore(group, this.tail?.element ?? null);
      this.groups.push(group);
      this.groupBlocks = 0;
      this.groupChars = 0;
    }
    this.groups[this.groups.length - 1]!.append(block.element);
    this.groupBlocks++;
    this.groupChars += text.length;
    this.done.push(block);
  }

  private dropTail(): void {
    if (!this.tail) return;
    this.tail.element.remove();
    this.tail.dispose();
    this.tail = null;
  }

  private clear(): void {
    this.dispose();
    this.root.textContent = "";
    this.groups = [];
    this.groupBlocks = 0;
    this.groupChars = 0;
    this.measured = 0;
  }
}

/** The streamed answer now shown, or just taken down in the current update. */
let handing: StreamBody | null = null;

/**
 * The streamed answer's rendered blocks as the body of the finished answer
 * `text`, when it repeats (or continues) what streamed; null otherwise. The
 * caller owns the blocks from then on and calls `dispose` when its line goes.
 */
export function takeStreamedBody(text: string): { element: HTMLElement; dispose(): void } | null {
  const body = handing;
  const element = body?.handOver(text);
  if (!body || !element) return null;
  handing = null;
  return { element, dispose: () => body.dispose() };
}

/**
 * The provisional answer while it streams. A delta only marks the text dirty;
 * the blocks are brought up to date at most once per frame.
 */
export function StreamedAnswer() {
  const body = new StreamBody();
  body.show(chatState.streamedText());
  handing = body;
  let frame: number | null = null;

  const flush = () => {
    frame = null;
    const follow = isNearBottom();
    body.settleFullGroups();
    body.show(chatState.streamedText());
    if (follow) followToEnd();
  };

  createEffect(
    on(
      chatState.streamedText,
      () => {
        if (frame !== null || body.taken) return;
        if (typeof requestAnimationFrame === "function") frame = requestAnimationFrame(flush);
        else flush();
      },
      { defer: true },
    ),
  );
  onCleanup(() => {
    if (frame !== null) cancelAnimationFrame(frame);
    frame = null;
    if (body.taken) return;
    // The final answer's line, built in this same update, may still take the blocks.
    queueMicrotask(() => {
      if (handing === body) handing = null;
      if (!body.taken) body.dispose();
    });
  });

  return (
    <div class="line line-assistant line-streaming">
      <div class="line-role">{t("role.assistant")}</div>
      {body.root}
    </div>
  );
}
