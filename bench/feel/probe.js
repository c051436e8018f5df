// Installed into the running page by run.mjs (as a WebDriver script body). Everything is timed
// inside the page with performance.now(); run.mjs only starts things and collects the figures.
//
// - keystrokes: keydown timeStamp → first animation frame after the DOM change it caused inside
//   the editor's host (the editor, or the bare contenteditable that stands in for it);
// - stalls: the longest gap between animation frames while a monitor runs;
// - opening: from the click on a file in the tree to the first frame at which the editor's first
//   block holds the note's title (first screen), and to the first frame holding its last block.
if (window.__feel) return true;
const host = () => document.querySelector('.editor__host');
const root = () => document.querySelector('.editor__host > .ProseMirror');
let keyStamp = null;
let latencies = [];
// Time spent in the editor's view update per keystroke (ProseMirror, its plug-ins and node views,
// and the layout it forces to scroll the caret into view), read through the editor the view's
// element carries.
let updates = [];
let inKey = false;
let wrapped = null;
document.addEventListener('keydown', (e) => {
  keyStamp = e.timeStamp;
  inKey = true;
}, true);
function wrapUpdate() {
  const view = root()?.editor?.view;
  if (!view || wrapped === view) return;
  wrapped = view;
  const update = view.updateState.bind(view);
  view.updateState = (state) => {
    const t = performance.now();
    update(state);
    if (inKey) updates.push(performance.now() - t);
    inKey = false;
  };
}
// Per keystroke: keydown → first DOM change, DOM change → frame (FEEL_DEBUG prints them); and the
// frames slower than 50 ms since the caret was placed (time since then, length).
let parts = [];
let slowFrames = [];
let caretAt = 0;
let lastFrame = 0;
const watchFrames = (now) => {
  if (lastFrame && now - lastFrame > 50) slowFrames.push([Math.round(lastFrame - caretAt), Math.round(now - lastFrame)]);
  lastFrame = now;
  if (now - caretAt < 5000) requestAnimationFrame(watchFrames);
};
const observer = new MutationObserver(() => {
  const stamp = keyStamp;
  if (stamp === null) return;
  keyStamp = null;
  const dom = performance.now();
  requestAnimationFrame(() => {
    const now = performance.now();
    latencies.push(now - stamp);
    parts.push([Math.round(stamp - caretAt), Math.round(dom - stamp), Math.round(now - dom)]);
  });
});
let observed = null;
let bare = null;

const feel = {
  /** Clicks the file in the tree; resolves with the time to the first frame showing `title`. */
  open(path, title, done) {
    const row = document.querySelector(`.sidebar__file[title="${CSS.escape(path)}"]`);
    if (!row) return done({ error: `no tree row for ${path}` });
    const t0 = performance.now();
    row.click();
    let first = null;
    const tick = () => {
      const now = performance.now() - t0;
      if (first === null && root()?.firstElementChild?.textContent === title) first = now;
      if (first !== null && feel.whole(title)) done({ ms: first, whole: now });
      else if (now > 120000) done({ error: 'note not shown whole after 120 s' });
      else requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  },

  /**
   * The note's last paragraph is in the editor's document (a long note may be read in by parts;
   * a long note's far blocks are drawn as empty boxes, so the document is asked, not the page).
   */
  whole(title) {
    const end = `End of ${title}.`;
    const doc = root()?.editor?.state.doc;
    if (!doc) return false;
    for (let i = doc.childCount - 1; i >= Math.max(0, doc.childCount - 3); i--) if (doc.child(i).textContent === end) return true;
    return false;
  },

  /** Whether the shown document has unsaved changes (the status bar's mark). */
  dirty: () => (document.querySelector('.statusbar__document')?.textContent ?? '').startsWith('●'),

  /**
   * Puts the caret at the end of a paragraph near the middle of the note (of the bare copy when
   * there is one), scrolled into the middle of the view, and starts recording keystrokes.
   */
  caret() {
    const el = bare ?? root();
    const blocks = [...el.children];
    if (bare) {
      const p = blocks.slice(Math.floor(blocks.length / 2)).find((b) => b.tagName === 'P' && b.textContent.length > 20);
      el.focus();
      const range = document.createRange();
      range.selectNodeContents(p);
      range.collapse(false);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
      p.scrollIntoView({ block: 'center' });
    } else {
      // Through the editor: the block may be drawn only once the selection is in it.
      const editor = el.editor;
      const doc = editor.state.doc;
      let end = null;
      doc.forEach((node, offset, index) => {
        if (end === null && index >= doc.childCount / 2 && node.type.name === 'paragraph' && node.textContent.length > 20) end = offset + node.nodeSize - 1;
      });
      editor.chain().focus().setTextSelection(end).run();
      editor.view.nodeDOM(doc.resolve(end).before(1)).scrollIntoView({ block: 'center' });
    }
    if (observed !== host()) {
      observer.disconnect();
      observer.observe(host(), { childList: true, subtree: true, characterData: true });
      observed = host();
    }
    latencies = [];
    updates = [];
    parts = [];
    slowFrames = [];
    caretAt = performance.now();
    lastFrame = 0;
    requestAnimationFrame(watchFrames);
    keyStamp = null;
    inKey = false;
    wrapUpdate();
    return feel.drawn();
  },

  /** How many top-level blocks the editor (or the bare copy) has, and how many are drawn as boxes. */
  drawn() {
    const el = bare ?? root();
    return { blocks: el.childElementCount, boxes: el.querySelectorAll(':scope > .editor-far-block').length };
  },

  /** Resolves once `count` keystrokes have reached the screen. */
  recorded(count, done) {
    const t0 = performance.now();
    const check = () => {
      if (latencies.length >= count || performance.now() - t0 > 60000) done(latencies.length);
      else setTimeout(check, 5);
    };
    check();
  },
  latencies: () => latencies,
  /** [ms since the caret was placed, keydown → DOM change, DOM change → frame] per keystroke; frames over 50 ms. */
  detail: () => ({ parts, slowFrames }),
  updates: () => updates,

  /**
   * Watches the frames until `until()` holds and `tail` ms more have passed; resolves with the
   * longest gap between two frames and the time at which the condition first held.
   */
  monitor(untilName, tail, limit, done) {
    const until = feel[untilName];
    const t0 = performance.now();
    let last = t0;
    let longest = 0;
    let heldAt = null;
    const tick = (now) => {
      longest = Math.max(longest, now - last);
      last = now;
      if (heldAt === null && until()) heldAt = now - t0;
      if ((heldAt !== null && now - t0 > heldAt + tail) || now - t0 > limit) done({ longest, heldAt });
      else requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  },
  clean: () => !feel.dirty(),

  /** Resolves once frames have come at most `gap` ms apart for `span` ms (or after `limit` ms). */
  quiet(span, gap, limit, done) {
    const t0 = performance.now();
    let last = t0;
    let since = t0;
    const tick = (now) => {
      if (now - last > gap) since = now;
      last = now;
      if (now - since >= span || now - t0 > limit) done(now - t0);
      else requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  },

  /** Replaces the editor on screen by a plain contenteditable holding the whole note's HTML. */
  bare() {
    const pm = root();
    bare = document.createElement('div');
    bare.className = pm.className;
    bare.contentEditable = 'true';
    bare.spellcheck = pm.spellcheck;
    // The whole note as the editor draws it (the editor itself may draw far blocks as boxes).
    bare.innerHTML = pm.editor.getHTML();
    pm.style.display = 'none';
    host().appendChild(bare);
    return bare.childElementCount;
  },
  unbare() {
    bare?.remove();
    bare = null;
    root().style.display = '';
  },
  supports: () => CSS.supports('content-visibility', 'auto'),
  /** Adds a style sheet to the page (FEEL_CSS: to try a rule without rebuilding). */
  style(css) {
    const el = document.createElement('style');
    el.textContent = css;
    document.head.appendChild(el);
  },
};
window.__feel = feel;
return true;
