// The page run.mjs drives in MiniBrowser: the editor with its real extension set holding a 1 MB
// note, and the real status bar mounted under it or not. Typing comes from WebDriver as real key
// events; the page records, for each keystroke, the time from the keydown event's timeStamp to
// the first animation frame after the change it made to the editor's DOM, and the longest gap
// between animation frames while typing (a stall of the window).
import '../../../ui/src/styles/index.css';
import { Editor } from '../../../ui/node_modules/@tiptap/core/dist/index.js';
import { createElement } from '../../../ui/node_modules/react/index.js';
import { createRoot, type Root } from '../../../ui/node_modules/react-dom/client.js';
import { createEditorExtensions, setMarkdown } from '../../../ui/src/editor/index';
import { createDocumentCounter } from '../../../ui/src/shell/statusbar/counts';
import { StatusBar } from '../../../ui/src/shell/statusbar/StatusBar';
import { editorStore } from '../../../ui/src/stores/editorStore';
import { workspaceStore } from '../../../ui/src/stores/workspaceStore';
import { realisticNote } from '../../editor/corpus';

const editor = new Editor({
  element: document.getElementById('host')!,
  extensions: createEditorExtensions(),
  content: '',
  editorProps: { attributes: { class: 'editor__content' } },
});
editorStore.getState().setEditor(editor);
workspaceStore.setState({ currentFilePath: '/bench/note.md' });

const statusHost = document.getElementById('statusbar')!;
let root: Root | null = null;

let keyStamp: number | null = null;
let latencies: number[] = [];
let frames: number[] = [];
let framing = false;

document.addEventListener('keydown', (e) => {
  keyStamp = e.timeStamp;
}, true);

new MutationObserver(() => {
  const stamp = keyStamp;
  if (stamp === null) return;
  keyStamp = null;
  requestAnimationFrame(() => latencies.push(performance.now() - stamp));
}).observe(editor.view.dom, { childList: true, subtree: true, characterData: true });

function frameLoop(t: number) {
  frames.push(t);
  if (framing) requestAnimationFrame(frameLoop);
}

const bench = {
  /** Loads a note of about `kb` kilobytes and puts the caret in the middle of it. */
  load(kb: number) {
    const text = realisticNote(kb * 1024);
    setMarkdown(editor, text, { fromFile: true, emitUpdate: false });
    return { chars: text.length, blocks: editor.state.doc.childCount };
  },
  /** Shows (mounts) or hides (unmounts) the status bar. */
  statusBar(shown: boolean) {
    if (shown && !root) {
      root = createRoot(statusHost);
      root.render(createElement(StatusBar));
    } else if (!shown && root) {
      root.unmount();
      root = null;
    }
  },
  recorded: () => latencies.length,
  /**
   * The keystroke's own work without WebDriver: `n` one-letter insertions at the caret. For each,
   * milliseconds of the dispatch (ProseMirror and the editor's plug-ins), of the layout that
   * follows, and of the recount the status bar does after the paint.
   */
  async dispatchCost(n: number) {
    const count = createDocumentCounter();
    count(editor.state.doc);
    const rows: Array<{ dispatch: number; layout: number; recount: number }> = [];
    for (let i = 0; i < n; i++) {
      const t0 = performance.now();
      editor.view.dispatch(editor.state.tr.insertText('x'));
      const t1 = performance.now();
      void editor.view.dom.offsetHeight;
      const t2 = performance.now();
      count(editor.state.doc);
      rows.push({ dispatch: t1 - t0, layout: t2 - t1, recount: performance.now() - t2 });
      // Let the frame and whatever runs after it (the status bar's own count) pass.
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      await new Promise((r) => setTimeout(r, 0));
    }
    return rows;
  },
  /** Where one insertion's dispatch goes: state apply, view update, and the slowest plug-ins. */
  profile() {
    const state = editor.state;
    const tr = state.tr.insertText('y');
    const t0 = performance.now();
    const next = state.apply(tr);
    const t1 = performance.now();
    const plugins = state.plugins.map((plugin) => {
      const key = (plugin as unknown as { key: string }).key;
      const a = performance.now();
      const field = plugin.spec.state;
      if (field) field.apply(tr, plugin.getState(state), state, next);
      const b = performance.now();
      const deco = plugin.props.decorations;
      if (deco) (deco as (s: typeof next) => unknown).call(plugin, next);
      return { key, apply: b - a, decorations: performance.now() - b };
    });
    const t2 = performance.now();
    editor.view.updateState(next);
    const t3 = performance.now();
    const slowest = plugins
      .map((p) => ({ ...p, total: p.apply + p.decorations }))
      .sort((x, y) => y.total - x.total)
      .slice(0, 5)
      .map((p) => `${p.key} ${p.apply.toFixed(0)}+${p.decorations.toFixed(0)}`);
    return { apply: t1 - t0, updateState: t3 - t2, slowest };
  },
  words: () => document.querySelector('.statusbar__words')?.textContent ?? null,
  /** Focuses the editor with the caret at the end of a paragraph near the middle; starts recording. */
  start() {
    const doc = editor.state.doc;
    const middle = Math.floor(doc.content.size / 2);
    let target = -1;
    doc.nodesBetween(middle, doc.content.size, (node, pos) => {
      if (target >= 0) return false;
      if (node.type.name === 'paragraph' && pos >= middle) target = pos + node.nodeSize - 1;
      return target < 0;
    });
    editor.commands.setTextSelection(target >= 0 ? target : middle);
    editor.commands.focus(undefined, { scrollIntoView: true });
    latencies = [];
    frames = [];
    framing = true;
    requestAnimationFrame(frameLoop);
  },
  /** Stops recording; the latencies of the keystrokes and the longest frame gap, in ms. */
  stop() {
    framing = false;
    const gaps = frames.slice(1).map((t, i) => t - frames[i]);
    return { latencies, longestGap: gaps.length ? Math.max(...gaps) : 0 };
  },
};

(window as unknown as { __bench: typeof bench }).__bench = bench;
