// A very long note is laid out only near what the user sees. WebKit's cost per keystroke grows
// with the text laid out in the editable element (every key lays out, paints and measures text
// over the whole of it), so the top-level blocks far from the view and from the selection are
// drawn as empty boxes of their measured height. The document itself is untouched: only the
// drawing changes, a far block is drawn again in full before anything can reach into it (the
// blocks holding the selection are always drawn), and if the view ever reads the DOM around a
// far block back, its parse rule gives the node's own content.
import { Extension, type Editor, type Node as NodeExtension, type NodeViewRenderer } from '@tiptap/core';
import { DOMSerializer, type Node as PMNode, type NodeType, type Schema } from '@tiptap/pm/model';
import { Plugin, PluginKey, Selection, TextSelection, type EditorState, type Transaction } from '@tiptap/pm/state';
import {
  Decoration,
  DecorationSet,
  type DecorationSource,
  type EditorView,
  type NodeView,
  type NodeViewConstructor,
} from '@tiptap/pm/view';
import { isDocumentComplete, isLoaderTransaction, unfinishedText } from '../markdown/loading';
import { replacesWholeDocument } from '../wholeDocument';
import './windowing.css';

export const windowingSizes = {
  /** Documents from this size on are windowed… */
  from: 60_000,
  /** …until they shrink below this one. */
  until: 40_000,
  /** Blocks are drawn this many view heights above and below what is seen… */
  reach: 1.5,
  /** …and the window moves once what is seen comes closer than this to its edge. */
  slack: 0.5,
};

export const windowingKey = new PluginKey<WindowingState>('dravoWindowing');

interface WindowMeta {
  active: boolean;
  /** Document positions: blocks overlapping [from, to) are drawn. */
  from?: number;
  to?: number;
  /** A block drawn besides, until the window next moves (one about to be scrolled to). */
  pin?: [number, number];
}

export interface WindowingState {
  active: boolean;
  from: number;
  to: number;
  pin: [number, number] | null;
  /** Top-level indices of the blocks holding the selection's ends. */
  selection: [number, number];
  far: DecorationSet;
}

/** Heights of blocks as last laid out, by node (unchanged nodes are shared between versions). */
export type BlockHeights = WeakMap<PMNode, number>;

const FAR = 'far';

/** A block under a far range: the view hands it the range's part over its content. */
function isFar(inner: DecorationSource): boolean {
  let far = false;
  inner.forEachSet((set) => {
    if (!far && set.find(undefined, undefined, (about) => about.windowing === FAR).length) far = true;
  });
  return far;
}

/**
 * A height for a block never laid out at the current width: roughly its lines of text, and a line
 * more for each further block inside it (list items, quoted paragraphs). The pieces of text of a
 * paragraph (one per change of marks) are not lines.
 */
export function estimateHeight(node: PMNode): number {
  const blocks = node.inlineContent ? 0 : Math.max(0, node.childCount - 1);
  const lines = Math.max(1, Math.ceil(node.textContent.length / 80)) + blocks;
  return lines * 27 + 16;
}

function selectionBlocks(state: EditorState): [number, number] {
  const last = Math.max(0, state.doc.childCount - 1);
  const { $from, $to } = state.selection;
  return [Math.min($from.index(0), last), Math.min($to.index(0), last)];
}

/**
 * Each far block's own set of decorations, by node: a block far in one window and in the next
 * keeps its set, which the view then compares at once.
 */
const farSets = new WeakMap<PMNode, DecorationSet>();

function farSetOf(node: PMNode): DecorationSet {
  let set = farSets.get(node);
  if (!set) {
    set = DecorationSet.create(node, [Decoration.inline(0, node.content.size, {}, { windowing: FAR })]);
    farSets.set(node, set);
  }
  return set;
}

// The set's own constructor: decorations of the top level, then [start, end, set] for each block
// that has some. Creating the set from a list instead would match every decoration against every
// block, which for thousands of far blocks costs more than the rest of a window move.
type SetParts = new (local: Decoration[], children: (number | DecorationSet)[]) => DecorationSet;

/**
 * The far blocks for a window: every top-level block outside it but the blocks holding the
 * selection (and the pinned one). Each has one decoration over its content, kept in a set of its
 * own (one decoration over many blocks would be cut up again for every block on every update of
 * the view). A block with no content has nothing to draw and is never far.
 */
export function buildFar(doc: PMNode, from: number, to: number, selection: [number, number], pin: [number, number] | null = null): DecorationSet {
  const $start = doc.resolve(0);
  const kept: [number, number][] = [[from, to], [$start.posAtIndex(selection[0]), $start.posAtIndex(selection[1] + 1)]];
  if (pin) kept.push(pin);
  kept.sort((a, b) => a[0] - b[0]);
  const children: (number | DecorationSet)[] = [];
  let k = 0;
  doc.forEach((node, offset) => {
    const end = offset + node.nodeSize;
    while (k < kept.length && kept[k][1] <= offset) k++;
    for (let j = k; j < kept.length && kept[j][0] < end; j++) if (kept[j][1] > offset) return;
    if (node.content.size > 0) children.push(offset, end, farSetOf(node));
  });
  return children.length ? new (DecorationSet as unknown as SetParts)([], children) : DecorationSet.empty;
}

function inactive(): WindowingState {
  return { active: false, from: 0, to: 0, pin: null, selection: [0, 0], far: DecorationSet.empty };
}

/** The block types the editor draws from their schema. */
function blockTypes(schema: Schema): NodeType[] {
  return Object.values(schema.nodes).filter((type) => type.isBlock && type !== schema.topNodeType && type.spec.toDOM);
}

/**
 * The plug-in's node views stand in for the default drawing of blocks; a type with a node view of
 * its own (from the editor's extensions, or an earlier plug-in) keeps it and is never boxed.
 */
export function windowingPlugin(types: NodeType[], heights: BlockHeights, view?: (v: EditorView) => { update?: (v: EditorView, prev: EditorState) => void; destroy?: () => void }): Plugin<WindowingState> {
  return new Plugin<WindowingState>({
    key: windowingKey,
    state: {
      init: () => inactive(),
      apply(tr: Transaction, prev: WindowingState, _old: EditorState, state: EditorState): WindowingState {
        const meta = tr.getMeta(windowingKey) as WindowMeta | undefined;
        if (meta && !meta.active) return prev.active ? inactive() : prev;
        if (!prev.active && !meta) return prev;
        // Another document put in place of the whole one starts unwindowed: the old window would
        // map onto all of it. The keeper looks at the new one after it is drawn.
        if (!meta && replacesWholeDocument(tr)) return inactive();
        const from = meta?.from ?? tr.mapping.map(prev.from, -1);
        const to = meta?.to ?? tr.mapping.map(prev.to, 1);
        const pin: [number, number] | null = meta ? meta.pin ?? null : prev.pin && [tr.mapping.map(prev.pin[0], -1), tr.mapping.map(prev.pin[1], 1)];
        const selection = selectionBlocks(state);
        // Blocks a long note's reading adds after its first part go in as boxes, unless seen.
        if (meta || (tr.docChanged && isLoaderTransaction(tr))) return { active: true, from, to, pin, selection, far: buildFar(state.doc, from, to, selection, pin) };
        if (!tr.docChanged && selection[0] === prev.selection[0] && selection[1] === prev.selection[1]) return prev;
        // The blocks the selection reaches are always drawn in full.
        const $start = state.doc.resolve(0);
        const mapped = tr.docChanged ? prev.far.map(tr.mapping, tr.doc) : prev.far;
        const reached = mapped.find($start.posAtIndex(selection[0]), $start.posAtIndex(selection[1] + 1), (about) => about.windowing === FAR);
        const far = reached.length ? buildFar(state.doc, from, to, selection, pin) : mapped;
        return { active: true, from, to, pin, selection, far };
      },
    },
    props: {
      decorations: (state) => windowingKey.getState(state)?.far,
      nodeViews: windowingNodeViews(types, heights),
    },
    view,
  });
}

/** Drawn in place of a far block: an empty box of its height that nothing can edit. */
class FarBlockView implements NodeView {
  readonly dom: HTMLElement;
  constructor(private node: PMNode, height: number) {
    this.dom = document.createElement('div');
    this.dom.className = 'editor-far-block';
    this.dom.contentEditable = 'false';
    this.dom.style.height = `${height}px`;
  }
  /** A block changed while far (a replacement, say) keeps the height it is drawn with. */
  update(node: PMNode, _outer: readonly Decoration[], inner: DecorationSource): boolean {
    if (node.type !== this.node.type || !isFar(inner)) return false;
    this.node = node;
    return true;
  }
  ignoreMutation(): boolean {
    return true;
  }
}

/** A top-level block drawn as the editor draws it, which gives way to a box once it is far. */
class NearBlockView implements NodeView {
  readonly dom: HTMLElement;
  readonly contentDOM?: HTMLElement;
  constructor(private node: PMNode) {
    const drawn = DOMSerializer.renderSpec(document, node.type.spec.toDOM!(node), null);
    this.dom = drawn.dom as HTMLElement;
    this.contentDOM = (drawn.contentDOM as HTMLElement | undefined) ?? undefined;
  }
  update(node: PMNode, _outer: readonly Decoration[], inner: DecorationSource): boolean {
    if (node.type !== this.node.type || isFar(inner) || !node.sameMarkup(this.node)) return false;
    this.node = node;
    return true;
  }
}

function isTopLevel(view: EditorView, getPos: () => number | undefined): boolean {
  const pos = getPos();
  return pos !== undefined && pos <= view.state.doc.content.size && view.state.doc.resolve(pos).depth === 0;
}

/** Node views for the windowed types: top-level blocks near or far; nested ones as usual. */
export function windowingNodeViews(types: Iterable<NodeType>, heights: BlockHeights): Record<string, NodeViewConstructor> {
  const views: Record<string, NodeViewConstructor> = {};
  for (const type of types) {
    views[type.name] = (node, view, getPos, _outer, inner) => {
      if (!isTopLevel(view, getPos)) return undefined as unknown as NodeView;
      return isFar(inner) ? new FarBlockView(node, heights.get(node) ?? estimateHeight(node)) : new NearBlockView(node);
    };
  }
  return views;
}

/**
 * A view of its own (a table's, say) for a block type: drawn by that view while the block is near
 * and as a box while it is far, as the other top-level blocks are. Without this a long note's
 * tables would all stay drawn in full, whatever the window.
 */
export function windowedNodeView(render: NodeViewRenderer | null): NodeViewRenderer | null {
  if (!render) return null;
  return (props) => {
    const { node, view, getPos, innerDecorations, editor } = props;
    if (isTopLevel(view, getPos) && isFar(innerDecorations)) {
      const heights = (editor.storage as unknown as { windowing?: { heights?: BlockHeights } }).windowing?.heights;
      return new FarBlockView(node, heights?.get(node) ?? estimateHeight(node));
    }
    const near = render(props);
    // Becoming far draws the block again (as a box); the view's own update decides otherwise.
    const own = near.update?.bind(near);
    near.update = (next, outer, inner) => !isFar(inner) && !!own && own(next, outer, inner);
    return near;
  };
}

/** The node extension with its view windowed (see `windowedNodeView`). */
export function windowedNode<T extends NodeExtension>(extension: T): T {
  return extension.extend({
    addNodeView() {
      return windowedNodeView(this.parent?.() ?? null);
    },
  }) as T;
}

interface DrawnBlock {
  node: PMNode;
  dom: HTMLElement;
  offset: number;
}

/** The top-level blocks with their elements, in order (one walk over the view's own tree). */
function drawnBlocks(view: EditorView): DrawnBlock[] {
  const blocks: DrawnBlock[] = [];
  const descs = (view as unknown as { docView?: { children?: { node?: PMNode; dom?: Node }[] } }).docView?.children;
  if (descs) {
    let offset = 0;
    for (const desc of descs) {
      if (!desc.node) continue;
      if (desc.dom instanceof HTMLElement) blocks.push({ node: desc.node, dom: desc.dom, offset });
      offset += desc.node.nodeSize;
    }
    if (offset === view.state.doc.content.size) return blocks;
    blocks.length = 0;
  }
  view.state.doc.forEach((node, offset) => {
    const dom = view.nodeDOM(offset);
    if (dom instanceof HTMLElement) blocks.push({ node, dom, offset });
  });
  return blocks;
}

/** The element whose scrolling moves the editor: the nearest ancestor that scrolls. */
function scrollerOf(dom: HTMLElement): HTMLElement | null {
  for (let el = dom.parentElement; el; el = el.parentElement) {
    const overflow = getComputedStyle(el).overflowY;
    if (overflow === 'auto' || overflow === 'scroll') return el;
  }
  return null;
}

/**
 * Keeps the window around what is seen: after scrolling, resizing and the view updates that may
 * move it, it looks (once per frame) whether the drawn blocks still reach far enough, and moves
 * them if not.
 */
class WindowKeeper {
  private frame: number | null = null;
  private scroller: HTMLElement | null = null;
  private readonly onScroll = () => this.schedule();
  private readonly resize = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(() => this.schedule());

  constructor(private readonly view: EditorView, private readonly editor: Editor, private readonly heights: BlockHeights) {
    this.resize?.observe(view.dom);
    this.schedule();
  }

  /**
   * Typing inside a block leaves the window as it is; only a change of the blocks, of the block
   * the caret is in, or of the document's size class asks for a look (which measures the layout).
   */
  update(view: EditorView, prev: EditorState): void {
    const { doc, selection } = view.state;
    const windowed = isWindowed(view.state);
    if (
      doc.childCount !== prev.doc.childCount ||
      selection.$head.index(0) !== prev.selection.$head.index(0) ||
      windowed !== isWindowed(prev) ||
      (!windowed && doc.content.size >= windowingSizes.from) ||
      (windowed && doc.content.size < windowingSizes.until)
    )
      this.schedule();
  }

  destroy(): void {
    if (this.frame !== null) cancelAnimationFrame(this.frame);
    this.scroller?.removeEventListener('scroll', this.onScroll);
    this.resize?.disconnect();
  }

  private schedule(): void {
    if (this.frame !== null) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = null;
      this.refresh();
    });
  }

  private attach(): HTMLElement | null {
    if (!this.scroller || !this.scroller.contains(this.view.dom)) {
      this.scroller?.removeEventListener('scroll', this.onScroll);
      this.scroller = scrollerOf(this.view.dom);
      this.scroller?.addEventListener('scroll', this.onScroll, { passive: true });
    }
    return this.scroller;
  }

  private refresh(): void {
    const { view } = this;
    if (view.isDestroyed) return;
    const state = windowingKey.getState(view.state);
    if (!state) return;
    const docSize = view.state.doc.content.size;
    // A note still being read in is windowed from its first part on when the whole of it is long.
    const reading = isDocumentComplete(this.editor) ? null : unfinishedText(this.editor);
    const noteSize = reading === null ? docSize : reading.length;
    const wanted = noteSize >= (state.active ? windowingSizes.until : windowingSizes.from);
    if (!wanted) {
      if (state.active) view.dispatch(view.state.tr.setMeta(windowingKey, { active: false }).setMeta('addToHistory', false));
      return;
    }
    // A hidden view (the raw Markdown shown instead) has nothing to measure: it waits.
    const scroller = this.attach();
    if (!scroller || scroller.clientHeight === 0 || view.dom.getClientRects().length === 0) return;
    const blocks = drawnBlocks(view);
    if (!blocks.length) return;
    const rootTop = view.dom.getBoundingClientRect().top;
    const seenTop = scroller.getBoundingClientRect().top - rootTop;
    const height = scroller.clientHeight;
    // The block at height y of the document: the last one whose top is not below y.
    const blockAt = (y: number): number => {
      let lo = 0;
      let hi = blocks.length;
      while (lo < hi) {
        const mid = (lo + hi) >> 1;
        if (blocks[mid].dom.getBoundingClientRect().top - rootTop <= y) lo = mid + 1;
        else hi = mid;
      }
      return Math.max(0, lo - 1);
    };
    const endOf = (i: number) => (i + 1 < blocks.length ? blocks[i + 1].offset : docSize);
    const needFrom = blocks[blockAt(seenTop - height * windowingSizes.slack)].offset;
    const needTo = endOf(blockAt(seenTop + height * (1 + windowingSizes.slack)));
    if (state.active && state.from <= needFrom && state.to >= needTo) return;
    const from = blocks[blockAt(seenTop - height * windowingSizes.reach)].offset;
    const to = endOf(blockAt(seenTop + height * (1 + windowingSizes.reach)));
    this.move(blocks, from, to, seenTop, rootTop);
  }

  /** Redraws with the window [from, to), keeping what is seen where it was on the screen. */
  private move(blocks: DrawnBlock[], from: number, to: number, seenTop: number, rootTop: number): void {
    const { view } = this;
    // Measure the drawn blocks now, while they are laid out: a box takes the height its block had
    // (up to the next block's top, margins included). Boxes keep the heights they were given, so
    // only the drawn blocks are read: a long note has thousands of boxes.
    let anchor: HTMLElement | null = null;
    let anchorTop = 0;
    for (let i = blocks.length - 1; i >= 0; i--) {
      const { node, dom } = blocks[i];
      if (dom.classList.contains('editor-far-block')) continue;
      const box = dom.getBoundingClientRect();
      const slot = i + 1 < blocks.length ? blocks[i + 1].dom.getBoundingClientRect().top - box.top : box.height;
      if (slot > 0) this.heights.set(node, slot);
      if (box.bottom - rootTop > seenTop) {
        anchor = dom;
        anchorTop = box.top;
      }
    }
    view.dispatch(view.state.tr.setMeta(windowingKey, { active: true, from, to }).setMeta('addToHistory', false));
    if (anchor?.isConnected && this.scroller) {
      const shift = anchor.getBoundingClientRect().top - anchorTop;
      if (Math.abs(shift) >= 1) this.scroller.scrollTop += shift;
    }
  }
}

/** Windowing of long documents. */
export const Windowing = Extension.create({
  name: 'windowing',

  addStorage() {
    return { heights: new WeakMap<PMNode, number>() as BlockHeights };
  },

  // The browser cannot move the caret past boxes that hold no text: the ends of the document are
  // reached through the editor's own selection while it is windowed.
  addKeyboardShortcuts() {
    const to = (end: boolean, extend: boolean) => () => {
      const { state, view } = this.editor;
      if (!isWindowed(state)) return false;
      const target = end ? Selection.atEnd(state.doc) : Selection.atStart(state.doc);
      const selection = extend ? TextSelection.between(state.selection.$anchor, target.$head) : target;
      view.dispatch(state.tr.setSelection(selection).scrollIntoView());
      return true;
    };
    return {
      'Mod-End': to(true, false),
      'Mod-Home': to(false, false),
      'Shift-Mod-End': to(true, true),
      'Shift-Mod-Home': to(false, true),
    };
  },

  addProseMirrorPlugins() {
    const editor = this.editor;
    const { heights } = this.storage as { heights: BlockHeights };
    return [windowingPlugin(blockTypes(this.editor.schema), heights, (view) => new WindowKeeper(view, editor, heights))];
  },
});

/** Draws the block holding `pos` in full if it is far, so that its place can be measured. */
export function drawAround(view: EditorView, pos: number): void {
  const state = windowingKey.getState(view.state);
  if (!state?.active) return;
  const { doc } = view.state;
  const $pos = doc.resolve(Math.max(0, Math.min(pos, doc.content.size)));
  const index = Math.min($pos.index(0), doc.childCount - 1);
  const pin: [number, number] = [$pos.posAtIndex(index, 0), $pos.posAtIndex(index + 1, 0)];
  if (pin[0] >= state.from && pin[1] <= state.to) return;
  view.dispatch(view.state.tr.setMeta(windowingKey, { active: true, from: state.from, to: state.to, pin }).setMeta('addToHistory', false));
}

/** Whether the view draws some blocks as boxes at the moment. */
export function isWindowed(state: EditorState): boolean {
  return windowingKey.getState(state)?.active ?? false;
}

